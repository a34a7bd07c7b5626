/*
 * Drives the first-generation pad: feature commands carry the marker at bytes 39-40, and input
 * reports 1 and 2 arrive on the pad library's thread through DataThunk. Those reports are
 * decrypted with candidate keys where needed and turned into frames for the global frame filter,
 * bio data and line preview. StartSignMode (through SetMode) loads and deduplicates the candidate
 * keys, then makes or resets the preview before the pad starts signing. With several candidates,
 * each report is decrypted with every key, and keys whose newest points fail the holder's check
 * are dropped. Once one key is left, its stored reports are replayed in order. AKCS guards the
 * candidates, the frame timing and the preview across both threads.
 */
#include "devices/hid/HidInputVGV1.h"

#include "base/ShortString.h"
#include "devices/hid/HidClassTable.h"
#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "base/Log.h"
#include "base/FileLog.h"
#include "capture/FrameFilter.h"
#include "devices/hid/HidInputFactory.h"
#include "model/ModelTable.h"
#include "platform/Codepage.h"
#include "record/BioData.h"
#include "record/SignFinishedHandler.h"
#include "state/DriverGlobals.h"

namespace pvpad {
namespace {

// Picks the model row's ProductId when product is true, else its DefaultVid; with no row for this
// kind it throws instead of returning an id.
uint32_t V1Id(bool product) {
  const auto row = FindModelByKind(dkVireoGlyphV1);
  if (!row) throw std::logic_error("THidInputVGV1: no model row for kind 6");
  return product ? row->ProductId : row->DefaultVid;
}

// Packs two decimal digits into one byte, e.g. 59 gives (5 << 4) | 9 = 0x59; callers reduce each
// value to below 100 first.
uint8_t ToBcd(int value) { return static_cast<uint8_t>(((value / 10) << 4) | (value % 10)); }

}  // namespace

THidInputVGV1::THidInputVGV1(std::string Serial, THidV1KeyServices keys)
    : THidInputVG(V1Id(false), V1Id(true), std::move(Serial)), G(Globals()), FKeys(std::move(keys)) {
  // Sensor bounds for this kind; THIDReport02Holder::IsValid later checks decrypted points against
  // them.
  GetPadDimensions(dkVireoGlyphV1, 1, DeviceDimensions);
}

// Same as above but with the pad library and driver globals given by the caller instead of
// Globals().
THidInputVGV1::THidInputVGV1(std::string Serial, THidV1KeyServices keys, TPvPadCom& padCom, DriverGlobals& globals)
    : THidInputVG(V1Id(false), V1Id(true), std::move(Serial), padCom), G(globals), FKeys(std::move(keys)) {
  GetPadDimensions(dkVireoGlyphV1, 1, DeviceDimensions);
}

THidInputVGV1::~THidInputVGV1() {
  // No handler call may run once the candidates and the preview go.
  RemoveDataHandler(0);
  Log("THIDInputVGV1.DestroySignaturePreview: entering.");
  std::unique_ptr<TSignaturePreviewVGV1> preview;
  {
    std::scoped_lock guard(AKCS);
    // The preview is taken out under AKCS, then stopped with the lock released, since the data
    // thread takes AKCS while it draws.
    preview = std::move(SignaturePreview);
  }
  if (preview) preview->Stop();
  preview.reset();
  Log("THIDInputVGV1.DestroySignaturePreview: exiting.");
}

void THidInputVGV1::DataThunk(void* object, uint32_t, uint32_t, const uint8_t* data, uint32_t length) {
  // Exceptions are swallowed here so none unwinds into the pad library's thread.
  try {
    static_cast<THidInputVGV1*>(object)->OnInputReport(data, length);
  } catch (...) {
    // Logged by the parser; nothing crosses the library's thread.
  }
}

bool THidInputVGV1::Open() {
  if (!THidInputVG::Open()) return false;
  {
    std::scoped_lock guard(AKCS);
    // A fresh capture: the first frame starts a new stroke in the preview and frame times restart
    // at 0.
    FirstPacket = true;
    FrameTime = 0;
  }
  LNIncreased = true;
  ResetFrameStatistics();
  // The handler goes in only after the base open succeeded, so no report arrives for an unopened
  // device.
  PadCom().SetOnDataReceivedHandler(FDevice, 0, TExternalOnDataReceivedHandler{&DataThunk, this});
  return true;
}

void THidInputVGV1::Close() {
  // The handle stays: the object still counts as open and takes commands.
  if (!IsOpened()) return;
  // The handler goes before the statistics are published, so no later report changes them.
  RemoveDataHandler(0);
  PublishFrameStatistics();
  // The preview ends with the capture (its thread uses the driver's canvas and record).
  std::unique_ptr<TSignaturePreviewVGV1> preview;
  {
    std::scoped_lock guard(AKCS);
    preview = std::move(SignaturePreview);
  }
  if (preview) preview->Stop();
}

void THidInputVGV1::PrepareCommand() {
  THidInputVG::PrepareCommand();
  // The marker goes in low byte first: 0xF0 at byte 39, 0xA5 at byte 40.
  cmd.Bytes[THIDInReport::kChecksumOffset] = static_cast<uint8_t>(kMarker & 0xFF);
  cmd.Bytes[THIDInReport::kChecksumOffset + 1] = static_cast<uint8_t>(kMarker >> 8);
}

bool THidInputVGV1::IsReportValid(const THIDInReport& Report) { return Report.Checksum() == kMarker; }

bool THidInputVGV1::ParseClockReport(const THIDInReport& Report) {
  // Only answer 12 with Length 7 and the marker is parsed; anything else returns false without
  // touching the clock.
  return Report.Command() == 12 && Report.Length() == 7 && IsReportValid(Report) && ParseClockReportNoCheck(Report);
}

bool THidInputVGV1::WriteTime(const TSystemTime& Time) {
  std::scoped_lock step(FCommandLock);
  if (!IsOpened()) return false;
  PrepareCommand();
  cmd.Command() = 11;
  cmd.SetLength(7);
  uint8_t* b = cmd.Payload();
  // Each field is reduced by a modulus before packing, so it always fits two decimal digits; e.g.
  // a second of 75 is sent as 15 (0x15).
  b[0] = ToBcd(Time.wSecond % 60);
  b[1] = ToBcd(Time.wMinute % 60);
  b[2] = ToBcd(Time.wHour % 24);
  b[3] = ToBcd(Time.wDayOfWeek % 7);
  b[4] = ToBcd(Time.wDay % 32);
  b[5] = ToBcd(Time.wMonth % 13);
  b[6] = ToBcd(Time.wYear % 100);
  return SendFeatureCmd();
}

bool THidInputVGV1::StartSetAESKey(const uint8_t* Key, uint32_t Size) {
  std::scoped_lock step(FCommandLock);
  // AES accepts only 16-, 24- or 32-byte keys; a null key, any other size or a closed pad fails
  // before anything is sent.
  if (Key == nullptr || (Size != 16 && Size != 24 && Size != 32) || !IsOpened()) return false;
  PrepareCommand();
  cmd.Command() = 6;
  cmd.SetLength(static_cast<uint16_t>(Size));
  std::copy(Key, Key + Size, cmd.Payload());
  const bool sent = SendFeatureCmd();
  // The command buffer holds no key longer than needed.
  std::fill(cmd.Payload(), cmd.Payload() + Size, 0);
  return sent;
}

std::string THidInputVGV1::ConfirmedKey() const {
  std::scoped_lock guard(AKCS);
  // Before any answer 7/1, AESKeyLength is 0 and this returns an empty string.
  return std::string(reinterpret_cast<const char*>(AESKey.data()), AESKeyLength);
}

THidInReportKind THidInputVGV1::ParseReport(const THIDInReport& Report) {
  switch (Report.Command()) {
    // Answer 6 only counts as written when CmdParam is 2; any other value is ignored.
    case 6: return Report.CmdParam() == 2 ? horkAESWritten : horkNone;
    case 7: {
      if (!IsReportValid(Report)) {
        Log("THidInputVGV1.ParseReport: Incorrect checksum (0x" + HexText(Report.Checksum(), 4) + ")");
        return horkNone;
      }
      if (Report.CmdParam() == 0) return horkAESNotConfirmed;
      if (Report.CmdParam() != 1) return horkNone;
      const uint16_t length = Report.Length();
      // More than 32 bytes would overrun AESKey, so such an answer is logged and dropped.
      if (length > 32) {
        Log("THidInputVGV1.ParseReport: Incorrect key length (" + std::to_string(length) + ")");
        return horkNone;
      }
      {
        std::scoped_lock guard(AKCS);
        AESKeyLength = length;
        // Zeroing first clears the tail of any longer key kept before.
        AESKey.fill(0);
        std::copy(Report.Payload(), Report.Payload() + length, AESKey.begin());
      }
      Log("THidInputVGV1.ParseReport: AES key received. Length = " + std::to_string(length));
      return horkAESConfirmed;
    }
    default: return THidInputVG::ParseReport(Report);
  }
}

void THidInputVGV1::MaskSecrets(uint8_t* copy, std::size_t length) const {
  // Answer 7 carries the pad's key in bytes 7 on; the marker stays readable.
  if (length > THIDInReport::kPayloadOffset && copy[0] == 0 && copy[1] == 7) {
    const std::size_t end = std::min<std::size_t>(length, THIDInReport::kChecksumOffset);
    std::fill(copy + THIDInReport::kPayloadOffset, copy + end, 0);
  }
}

bool THidInputVGV1::SetMode(THidMode Mode) {
  std::scoped_lock step(FCommandLock);
  // Sign mode runs entirely in StartSignMode, still under FCommandLock.
  if (Mode == hmSign) return StartSignMode();
  EnableDataReceiving(Mode);
  // Sync asks the pad for its key (command 7, param 0); the reply is handled by ParseReport case
  // 7.
  if (Mode == hmSync) return SendCmd(7, 0);
  return THidInputVG::SetMode(Mode);
}

bool THidInputVGV1::StartSignMode() {
  EnableDataReceiving(hmSign);
  if (!IsOpened()) return false;
  LNIncreased = true;
  std::vector<std::string> keys;
  if (FKeys.RetrieveKeys) {
    // The pad's own serial number; the configured one when it cannot be read (the pad went away).
    std::string reported = FSerial;
    try {
      // If reading the serial throws, reported keeps the configured serial, so the key lookup
      // still runs.
      reported = platform::Utf16ToAnsi(PadCom().GetSerialNumber(FDevice));
    } catch (const EPvException& e) {
      NoteFailure(e);
      Log(std::string("THidInputVGV1.SetMode: exception. ") + e.what());
    }
    keys = FKeys.RetrieveKeys(reported);
    // Falls back to the configured serial only when the pad's own serial yielded nothing and the
    // two differ.
    if (keys.empty() && reported != FSerial) keys = FKeys.RetrieveKeys(FSerial);
  }
  std::size_t count = 0;
  {
    std::scoped_lock guard(AKCS);
    FrameTime = 0;
    FirstFrameTime = 0;
    FCandidates.clear();
    for (std::string& key : keys) {
      // Empty keys (odd-length values) are no candidates; every comparison is by bytes.
      if (key.empty()) continue;
      const bool known = std::any_of(FCandidates.begin(), FCandidates.end(),
                                     [&](const TCandidate& c) { return c.Key == key; });
      // Each distinct key gets its own holder, bound to this pad's dimensions, for its trial
      // decryptions.
      if (!known) FCandidates.push_back(TCandidate{std::move(key), THIDReport02Holder(&DeviceDimensions)});
    }
    FKeysInitialized = true;
    count = FCandidates.size();
  }
  // With no candidate, sign mode fails only when FReportedProductVersion is below 0x0200;
  // otherwise it goes on without keys.
  if (count == 0 && FReportedProductVersion < 0x0200) {
    Log("THidInputVGV1.SetMode: encryption key not defined.");
    return false;
  }
  Log("THidInputVGV1.SetMode: encryption keys count = " + std::to_string(count));
  Log("THidInputVGV1.SetMode: trying " + std::to_string(count) + " encryption keys.");
  {
    std::scoped_lock guard(AKCS);
    if (SignaturePreview)
      SignaturePreview->Reinitialize();
    else
      SignaturePreview = TSignaturePreviewVGV1::Make(G);
    // The next frame drawn starts with a MoveTo rather than a line from an old point.
    FirstPacket = true;
  }
  if (!IsOpened()) return false;
  PrepareCommand();
  cmd.Command() = 1;
  cmd.CmdParam() = 0;
  return SendFeatureCmd();
}

std::size_t THidInputVGV1::CandidateCount() const {
  std::scoped_lock guard(AKCS);
  return FCandidates.size();
}

void THidInputVGV1::OnInputReport(const uint8_t* data, std::size_t length) {
  LogInputReport(data, length);
  // Report ids other than 1 (plain) and 2 (encrypted) are ignored, as are empty buffers.
  if (data == nullptr || length == 0 || (data[0] != 1 && data[0] != 2)) return;
  ParseReport02(data, length);
}

bool THidInputVGV1::Decrypt(const std::string& key, THIDReport02& report) const {
  if (!FKeys.DecryptBlock) return false;
  uint8_t block[THIDReport02::kCipherSize];
  // Only the 16-byte block from byte 2 is deciphered; it is written back only when DecryptBlock
  // succeeds, so a failed call leaves the report as it was.
  std::copy_n(report.Bytes.begin() + THIDReport02::kCipherOffset, sizeof block, block);
  if (!FKeys.DecryptBlock(key, block)) return false;
  std::copy_n(block, sizeof block, report.Bytes.begin() + THIDReport02::kCipherOffset);
  return true;
}

void THidInputVGV1::ParseReport02(const uint8_t* data, std::size_t length) {
  if (length < THIDReport02::kSize) {
    Log("THidInputVGV1.ParseReport02: Data block size is too small (" + std::to_string(length) + ")");
    return;
  }
  THIDReport02 report;
  std::copy_n(data, THIDReport02::kSize, report.Bytes.begin());
  try {
    // Two points per report, counted even if the report is later dropped.
    FTotalFrames += 2;
    CountFrameNumber(report.PacketCounter());
    std::scoped_lock guard(AKCS);
    // Plain reports bypass every key check.
    if (report.ID() == 1) {
      ParseDecryptedReport02(report);
      return;
    }
    if (!FKeysInitialized) {
      Log("THidInputVGV1.ParseReport02: encryption keys storage not initialized.");
    } else if (FCandidates.empty()) {
      Log("THidInputVGV1.ParseReport02: no encryption keys provided.");
    } else if (FCandidates.size() == 1) {
      // The marker lies outside the AES block: only the holders' rule shows a wrong key.
      TCandidate& only = FCandidates.front();
      THIDReport02 copy = report;
      const bool ok = Decrypt(only.Key, copy);
      THIDReport02Holder check(&DeviceDimensions);
      check.AddReport(copy);
      // A failed decryption and points outside the sensor are both treated as a wrong key; such a
      // report is only logged.
      if (ok && check.IsValid())
        ParseDecryptedReport02(copy);
      else
        Log("THidInputVGV1.ParseReport02: Data decryption error.");
    } else {
      for (TCandidate& candidate : FCandidates) {
        THIDReport02 copy = report;
        if (Decrypt(candidate.Key, copy))
          candidate.Holder.AddReport(copy);
        else
          Log("THidInputVGV1.ParseReport02: Data decryption error.");
      }
      // Reports stay in the holders until this check leaves a single key.
      CheckReportsValidity();
    }
  } catch (...) {
    Log("THidInputVGV1.ParseReport02: exception.");
    throw;
  }
}

void THidInputVGV1::CheckReportsValidity() {
  // IsValid looks only at each holder's newest report, so a key survives as long as every report
  // so far passed at its turn.
  std::erase_if(FCandidates, [](const TCandidate& c) { return !c.Holder.IsValid(); });
  // With no candidate left, later encrypted reports are only logged as having no keys; with
  // several left, they keep being collected.
  if (FCandidates.size() != 1) return;
  // The pad's key: what it decrypted so far becomes frames, in order.
  std::vector<THIDReport02> stored = std::move(FCandidates.front().Holder.Reports);
  // Clearing the moved-from vector leaves it in a defined, empty state.
  FCandidates.front().Holder.Reports.clear();
  for (const THIDReport02& r : stored) ParseDecryptedReport02(r);
}

void THidInputVGV1::AddPoint(const THIDReport02& report, int point, bool& ended) {
  std::shared_ptr<TFrameFilterBase> filter;
  // The filter pointer is copied under BioDataLock and used after the lock is released.
  if (G.BioDataLock) {
    std::scoped_lock hold(*G.BioDataLock);
    filter = G.globFrameFilter;
  }
  if (report.ZPressure(point) != 0) {
    const TDataFrameEx frame{report.XPos(point),
                             report.YPos(point),
                             report.ZPressure(point),
                             static_cast<uint32_t>((2 * report.PacketCounter() + point) % 256),
                             report.LineNum(point),
                             FrameTime};
    if (filter) {
      filter->AddFrame(frame);
      MoveFramesOn();
    }
  } else {
    // Zero pressure means the pen is up: the filter closes the stroke and the caller flushes
    // frames afterwards.
    if (filter) filter->OnEndOfLine();
    ended = true;
  }
  // Each point advances the time by 2, pen up or down.
  FrameTime += 2;
}

void THidInputVGV1::ParseDecryptedReport02(const THIDReport02& report) {
  // A wrong marker is only logged; the points are still used.
  if (report.Checksum() != kMarker)
    Log("THidInputVGV1.ParseDecryptedReport02: Incorrect checksum (0x" + HexText(report.Checksum(), 4) + ")");
  bool ended = false;
  AddPoint(report, 0, ended);
  AddPoint(report, 1, ended);
  // An end of line may free frames the filter still held, so they are pulled out after both
  // points.
  if (ended) MoveFramesOn();
}

void THidInputVGV1::MoveFramesOn() {
  std::shared_ptr<TFrameFilterBase> filter;
  if (G.BioDataLock) {
    std::scoped_lock hold(*G.BioDataLock);
    filter = G.globFrameFilter;
  }
  if (!filter) return;
  TDataFrameEx frame;
  while (filter->ExtractFrame(frame)) {
    TOutputBioDataItem transformed;
    if (G.BioDataLock && G.globBioData) {
      std::scoped_lock hold(*G.BioDataLock);
      // transformed stays default-constructed when there is no bio data; the preview then draws
      // that value.
      G.globBioData->AddInputFrame(frame, &transformed);
    }
    if (G.globSignFinishedHandler) G.globSignFinishedHandler->DataReceived(24);
    if (!SignaturePreview) continue;  // AKCS is held by the caller
    // A new stroke moves the preview's pen to its first point.
    if (frame.LineNumber != SavedLineNumber || FirstPacket) {
      FirstPacket = false;
      SavedLineNumber = frame.LineNumber;
      SignaturePreview->MoveTo(transformed.x, transformed.y);
    }
    SignaturePreview->DrawLine(transformed.x, transformed.y, int32_t(frame.z));
  }
}

std::unique_ptr<THidInputBase> MakeHidInputVGV1(uint32_t, const std::string& Serial, const THidV1KeyServices& keys) {
  // The first argument is not used; each call builds a new object.
  return std::make_unique<THidInputVGV1>(Serial, keys);
}

}  // namespace pvpad
