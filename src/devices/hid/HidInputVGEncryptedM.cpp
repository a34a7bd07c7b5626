/*
 * Drives the later multi-interface encrypted pads: entering sign mode with status polling and
 * preview set-up, and bulk transfers into the pad's RAM. THidInputVGEncryptedM keeps one sibling
 * writer object per usable interface. EnsureSiblings creates them lazily, and FreeSiblings tears
 * them down on Close or destruction. SendToRamBuffer splits a stream into RAM-sized blocks and
 * small pieces, hands each piece to whichever sibling signals ready, then asks the pad to copy the
 * filled RAM into its buffer with command 54. The _BW branch ties the pen handlers to sign mode
 * and sends a one-shot sign parameter; the model classes only fix product ids and preview classes.
 */
#include "devices/hid/HidInputVGEncryptedM.h"

#include "devices/hid/HidClassTable.h"
#include <algorithm>
#include <cstdio>
#include <utility>

#include "base/Log.h"
#include "base/FileLog.h"
#include "model/ModelTable.h"
#include "platform/Codepage.h"
#include "platform/Time.h"
#include "state/DriverGlobals.h"

namespace pvpad {

namespace {

// Formats into a 200-byte buffer, so snprintf cuts longer lines; the result goes to the file log
// rather than through Log.
template <class... A>
void LogF(const char* format, A... args) {
  char line[200];
  std::snprintf(line, sizeof line, format, args...);
  GetFileLog().AddLine(line);
}

// Looks the product id up in the model table; a kind with no row yields 0.
uint32_t ProductIdOf(TDeviceKind kind) {
  const auto row = FindModelByKind(kind);
  return row ? row->ProductId : 0;
}

}  // namespace

// Only logs; the siblings and pen handlers are set up later, on first use.
THidInputVGEncryptedM::THidInputVGEncryptedM(uint32_t VID, uint32_t PID, std::string Serial)
    : THidInputVGEncrypted(VID, PID, std::move(Serial)) {
  Log("THidInputVGEncryptedM.Create: entering.");
  Log("THidInputVGEncryptedM.Create: step 1.");
  Log("THidInputVGEncryptedM.Create: exiting.");
}

THidInputVGEncryptedM::THidInputVGEncryptedM(uint32_t VID, uint32_t PID, std::string Serial, TPvPadCom& padCom)
    : THidInputVGEncrypted(VID, PID, std::move(Serial), padCom) {
  Log("THidInputVGEncryptedM.Create: entering.");
  Log("THidInputVGEncryptedM.Create: step 1.");
  Log("THidInputVGEncryptedM.Create: exiting.");
}

// Stops the writer siblings and pen handlers while the members they use still exist.
THidInputVGEncryptedM::~THidInputVGEncryptedM() {
  FreeSiblings();
  RemovePenDataHandlers();
}

// The siblings and pen handlers are released before THidInputBase::Close runs, so none of them is
// left using the device being closed.
void THidInputVGEncryptedM::Close() {
  FreeSiblings();
  RemovePenDataHandlers();
  THidInputBase::Close();
}

THidInReportKind THidInputVGEncryptedM::ParseReport(const THIDInReport& Report) {
  // Command 54 answers CopyRamToBuffer, which waits up to 250 ms for horkRamToBufferCopied.
  if (Report.Command() == 54) return horkRamToBufferCopied;
  // The sign page's rectangle (PrepareSignPage) is confirmed, so the sign start need not wait it out.
  if (Report.Command() == 101) return horkSignatureRectangleCreated;
  // Every other command goes to the parent's parser.
  return THidInputVGEncrypted::ParseReport(Report);
}

// Returns the indices of all endpoints whose product name does not compare equal to "Interface 2"
// under AnsiSameText; endpoints 0, 1, 2 named A, B, Interface 2 give {0, 1}. An unopened or gone
// pad gives an empty list, and an exception from the pad layer keeps the indices gathered before
// it instead of throwing.
std::vector<uint32_t> THidInputVGEncryptedM::UsableInterfaces() {
  std::vector<uint32_t> usable;
  if (!IsOpened() || Gone()) return usable;
  // A pad that went away has no interfaces; the mode change goes on to fail by its result.
  try {
    const uint32_t count = PadCom().GetEndPointCount(FDevice);
    for (uint32_t i = 0; i < count; ++i) {
      const std::string name = platform::Utf16ToAnsi(PadCom().GetProductName(FDevice, i));
      if (!platform::AnsiSameText(name, "Interface 2")) usable.push_back(i);
    }
  } catch (const EPvException& e) {
    NoteFailure(e);
    Log(std::string("THidInputVGEncryptedM.UsableInterfaces: exception. ") + e.what());
  }
  return usable;
}

// Builds the sibling list once and answers from it afterwards: FSiblingsAllocated stays true after
// the first run, so an empty list keeps returning false until FreeSiblings clears the flag. The
// count read here is only logged; the siblings follow UsableInterfaces, which reads the count
// again.
bool THidInputVGEncryptedM::EnsureSiblings() {
  if (FSiblingsAllocated) return !FSiblings.empty();
  FreeSiblings();
  if (!IsOpened() || Gone()) return false;
  uint32_t count = 0;
  try {
    count = PadCom().GetEndPointCount(FDevice);
  } catch (const EPvException& e) {
    NoteFailure(e);
    Log(std::string("THidInputVGEncryptedM.FindSiblings: exception. ") + e.what());
    return false;
  }
  LogF("THidInputVGEncryptedM.FindSiblings: HID reports %u devices.", count);
  for (uint32_t i : UsableInterfaces())
    FSiblings.push_back(
        std::make_unique<THidInputVGTinzelM_DeviceData>(PadCom(), FDevice, i, GetFeatureReportSize()));
  // Set before the empty check, so a pad with no usable interface is not asked again on each call.
  FSiblingsAllocated = true;
  if (FSiblings.empty()) {
    LogF("THidInputVGEncryptedM.FindSiblings: only %u siblings found.", 0u);
    return false;
  }
  return true;
}

// Works in two passes: every sibling is told to terminate first so they can wind down together,
// then each is destroyed, which joins its thread. It is noexcept because the destructor calls it;
// on any exception the list and flag are reset anyway, so the next EnsureSiblings starts over.
void THidInputVGEncryptedM::FreeSiblings() noexcept {
  try {
    if (FSiblings.empty() && !FSiblingsAllocated) return;
    for (auto& sibling : FSiblings) {
      LogF("THidInputVGEncryptedM.FreeSiblings: terminating sibling %d.", int(sibling->EndPoint()));
      sibling->Terminate();
    }
    for (auto& sibling : FSiblings) {
      LogF("THidInputVGEncryptedM.FreeSiblings: waiting for sibling %d.", int(sibling->EndPoint()));
      sibling.reset();  // joins
    }
    FSiblings.clear();
    FSiblingsAllocated = false;
    Log("THidInputVGEncryptedM.FreeSiblings: exiting.");
  } catch (...) {
    FSiblings.clear();
    FSiblingsAllocated = false;
  }
}

// Builds the siblings if needed; an index past the list, or any index when none could be made,
// gives nullptr.
THidInputVGTinzelM_DeviceData* THidInputVGEncryptedM::GetSibling(std::size_t Index) {
  EnsureSiblings();
  return Index < FSiblings.size() ? FSiblings[Index].get() : nullptr;
}

std::size_t THidInputVGEncryptedM::SiblingCount() {
  EnsureSiblings();
  return FSiblings.size();
}

// Enabling resets the frame statistics and installs one pen handler per usable interface;
// disabling removes the handlers and publishes the statistics gathered since. A handler that
// throws is logged, and the other interfaces still get theirs.
void THidInputVGEncryptedM::SetDataHandler(bool Enable) {
  if (Enable) {
    ResetFrameStatistics();
  } else {
    RemovePenDataHandlers();
    PublishFrameStatistics();
    return;
  }
  for (uint32_t i : UsableInterfaces()) {
    try {
      // Interface 0 starts receiving with the sign mode.
      InstallPenDataHandler(i, i != 0);
    } catch (const std::exception& e) {
      LogF("THidInputVGEncryptedM.SetDataHandler(%d, 0x%08X): exception. %s", int(i),
           unsigned(reinterpret_cast<uintptr_t>(this)), e.what());
    }
  }
}

// Index must name an existing sibling (SiblingCount builds them first) and Size must be at most
// kPieceSize, 58, or nothing is written. Time spent in Write adds to tt, and the sibling's Time
// records the tick of the hand-over.
bool THidInputVGEncryptedM::WriteTransferRam(std::size_t Index, const uint8_t* Data, uint32_t Size,
                                             uint16_t Address) {
  if (Index >= SiblingCount() || Size > kPieceSize) return false;
  THidInputVGTinzelM_DeviceData& sibling = *FSiblings[Index];
  const int64_t start = platform::PerformanceCounter();
  const bool ok = sibling.Write(Address, Data, Size);
  tt += platform::PerformanceCounter() - start;
  sibling.Time = platform::TickCount();
  // A refused hand-over (997, the thread still busy) is a failure too:
  // the piece was not written.
  if (!ok) LogF("THidInputVGEncryptedM.WriteTransferRam: WriteFile failed for device %u.", unsigned(Index));
  return ok;
}

bool THidInputVGEncryptedM::CopyRamToBuffer(uint8_t Param, uint32_t Value) {
  std::scoped_lock step(FCommandLock);
  if (!IsOpened()) return false;
  PrepareCommand();
  cmd.Command() = 54;
  cmd.CmdParam() = Param;
  // Value goes little-endian into bytes 3 to 6: 0x00012345 gives 45 23 01 00.
  for (int i = 0; i < 4; ++i) cmd.Bytes[3 + i] = static_cast<uint8_t>(Value >> (8 * i));
  return SendFeatureCmd() && WaitForReport(horkRamToBufferCopied, 250);
}

// Sends Stream in blocks of kRamSize bytes, each in pieces of at most kPieceSize, at RAM addresses
// counting up from 0. Each piece goes to the first sibling whose CTS event is set. Before the pad
// copies a block to its buffer, every sibling must be ready again with no failed write. For
// example, 9000 bytes make blocks of 4096, 4096 and 808; the first block takes 70 pieces of 58 and
// one of 36, at addresses 0, 58, ..., 4060. An empty stream makes no block and returns false.
bool THidInputVGEncryptedM::SendToRamBuffer(std::string_view Stream) {
  std::scoped_lock step(FCommandLock);
  // tt, wt and ct sum the write, wait and copy times of this transfer only.
  tt = wt = ct = 0;
  if (!EnsureSiblings()) return false;
  const std::size_t total = Stream.size();
  const std::size_t blocks = (total + kRamSize - 1) / kRamSize;
  std::vector<platform::Event*> cts;
  // The events are kept in sibling order, so the index WaitAny returns is also the sibling's index
  // in FSiblings.
  for (auto& sibling : FSiblings) {
    cts.push_back(&sibling->CtsEvent());
    // UsageCount counts the pieces each sibling takes in this transfer; the write results start
    // clean so that a failure in an earlier transfer does not stop this one.
    sibling->UsageCount = 0;
    sibling->ResetWriteResult();
  }
  const auto* data = reinterpret_cast<const uint8_t*>(Stream.data());
  bool copied = false;
  for (std::size_t k = 0; k < blocks; ++k) {
    copied = false;
    const std::size_t blockSize = std::min<std::size_t>(total - k * kRamSize, kRamSize);
    uint16_t ramAddress = 0;
    std::size_t remaining = blockSize;
    while (remaining > 0) {
      const uint32_t piece = static_cast<uint32_t>(std::min<std::size_t>(remaining, kPieceSize));
      const int64_t waitStart = platform::PerformanceCounter();
      const int free = platform::Event::WaitAny(cts, kHandOverTimeoutMs);
      wt += platform::PerformanceCounter() - waitStart;
      // If no sibling becomes ready within kHandOverTimeoutMs (5000 ms), the whole transfer fails.
      if (free == platform::kWaitTimeout) {
        Log("THidInputVGEncryptedM.SendToRamBuffer: WaitForMultipleObjects(1) timed out.");
        return false;
      }
      // WaitAny took nothing away: the events are manual reset.
      ++FSiblings[std::size_t(free)]->UsageCount;
      // A sibling whose earlier write failed stops the transfer before it is handed another piece.
      if (!FSiblings[std::size_t(free)]->WriteResult() ||
          !WriteTransferRam(std::size_t(free), data, piece, ramAddress)) {
        Log("THidInputVGEncryptedM.SendToRamBuffer: WriteTransferRam failed.");
        return false;
      }
      ramAddress = static_cast<uint16_t>(ramAddress + piece);
      data += piece;
      remaining -= piece;
    }
    // Waits until every sibling has finished its pieces, so the pad's RAM holds the whole block
    // before the copy.
    if (!platform::Event::WaitAll(cts, kHandOverTimeoutMs)) {
      Log("THidInputVGEncryptedM.SendToRamBuffer: WaitForMultipleObjects(2) timed out.");
      return false;
    }
    // A write that failed after its hand-over leaves a hole in the RAM.
    for (auto& sibling : FSiblings) {
      if (!sibling->WriteResult()) {
        Log("THidInputVGEncryptedM.SendToRamBuffer: WriteTransferRam failed.");
        return false;
      }
    }
    const int64_t copyStart = platform::PerformanceCounter();
    // The copy runs after each block; the next block then writes RAM from address 0 again.
    copied = CopyRamToBuffer(0, static_cast<uint32_t>(total));
    ct += platform::PerformanceCounter() - copyStart;
    if (!copied) {
      Log("THidInputVGEncryptedM.SendToRamBuffer: CopyRamToBuffer failed.");
      return false;
    }
  }
  return copied;
}

// Reads the signature rectangle under ValueLock and sends it; without installed globals a
// default-constructed rectangle is sent. It returns true whatever the pad answers.
bool THidInputVGEncryptedM::PrepareSignPage() {
  TSignatureRectangle rect;
  if (DriverGlobals* g = InstalledGlobals()) {
    std::scoped_lock hold(g->ValueLock);
    rect = g->SignatureRectangle;
  }
  CreateSignatureRectangle(rect.X, rect.Y, rect.Width, rect.Height, rect.Color);  // result not needed
  return true;
}

// Non-sign modes go to the parent unchanged. For sign mode the method enables data receiving,
// prepares the sign page, sends command 1 with GetSignModeParam, then polls the status every 100
// ms until it shows that parameter, for at most kSignModeTimeoutMs (30000 ms, about 300 polls).
// After that the preview is matched to the pad's bitmap size; a failed bitmap read drops the
// preview but the call still returns true.
bool THidInputVGEncryptedM::SetMode(THidMode Mode) {
  if (Mode != hmSign) return THidInputVGEncrypted::SetMode(Mode);
  std::scoped_lock step(FCommandLock);
  EnableDataReceiving(Mode);
  if (!IsOpened()) return false;
  if (!PrepareSignPage()) {
    Log("THidInputVGEncryptedM.SetMode: PrepareSignPage failed.");
    return false;
  }
  const uint8_t param = GetSignModeParam();
  if (!SendCmd(1, param) || !WaitForReport(horkModeSet, 250)) {
    Log("THidInputVGEncryptedM.SetMode: HID_CMD_SET_PAD_MODE (signature) failed.");
    return false;
  }
  const uint32_t start = platform::TickCount();
  for (;;) {
    const TPadStatus* status = GetStatusNew();
    if (status != nullptr && status->Mode == param) {
      LogF("THidInputVGEncryptedM.SetMode: pad changed mode in %u millisecond(s).",
           unsigned(platform::TickCount() - start));
      break;
    }
    // A pad that went away never switches: no use polling it for the rest of the time.
    if (Gone() || platform::TickCount() - start >= kSignModeTimeoutMs) {
      Log("THidInputVGEncryptedM.SetMode: pad failed to switch to sign mode.");
      return false;
    }
    platform::Sleep(100);
  }
  TBitmapParam bitmap;
  if (ReadBitmapParam(1000, bitmap)) {
    LogF("THidInputVGEncryptedM.SetMode: preview bitmap size = %ux%u", unsigned(bitmap.Width),
         unsigned(bitmap.Height));
    const TPreviewClass kind = GetSignaturePreviewClass();
    // Asked before SPCS is taken: the pen handler waits on SPCS.
    THidInputVGEncryptedFirmwareVersion firmware{};
    // Only the Roamix class queries the firmware; other classes leave firmwareKnown false without
    // asking.
    const bool firmwareKnown = kind == pcVGRoamix && OddFixFirmware(firmware);
    // A new preview is made only when both sides lie in 1..kMaxBitmapSide; a kept preview does not
    // depend on this check.
    const bool sized = bitmap.Width > 0 && bitmap.Height > 0 && bitmap.Width <= kMaxBitmapSide &&
                       bitmap.Height <= kMaxBitmapSide;
    std::unique_ptr<TSignaturePreviewVGEncrypted> replaced;
    {
      std::scoped_lock hold(SPCS);
      // A preview of another class or size is terminated under SPCS and moved out, to be freed
      // once the lock is released.
      if (SignaturePreview && (SignaturePreview->PreviewClass() != kind || SignaturePreview->Width() != bitmap.Width ||
                               SignaturePreview->Height() != bitmap.Height)) {
        SignaturePreview->Terminate();
        replaced = std::move(SignaturePreview);
      }
      // A matching preview is reinitialised in place. Otherwise a new one is made only when
      // globals are installed and the size is usable; failing that, SignaturePreview stays empty.
      if (SignaturePreview)
        SignaturePreview->Reinitialize();
      else if (DriverGlobals* g = InstalledGlobals(); g && sized)
        SignaturePreview = TSignaturePreviewVGEncrypted::MakeOfClass(kind, *g, bitmap.Width, bitmap.Height);
      // A kept preview's data was reinitialised, which drops the fix: it is applied to both.
      if (SignaturePreview && kind == pcVGRoamix)
        static_cast<TSignaturePreviewVGRoamix&>(*SignaturePreview).ApplyOddFix(firmwareKnown ? &firmware : nullptr);
    }
    // Freed outside SPCS, so the lock is held only for the swap; when nothing was replaced this
    // passes a null pointer.
    FreePreview(std::move(replaced), false);
  } else {
    Log("THidInputVGEncryptedM.SetMode: ReadBitmapParam failed.");
    std::unique_ptr<TSignaturePreviewVGEncrypted> dropped;
    {
      std::scoped_lock hold(SPCS);
      // Without bitmap parameters no preview is kept; it is freed after SPCS is released.
      dropped = std::move(SignaturePreview);
    }
    FreePreview(std::move(dropped), false);
  }
  return true;
}

// Installs the pen handlers when entering sign mode and removes them for every other mode, before
// the parent changes the mode.
bool THidInputVGEncryptedM_BW::SetMode(THidMode Mode) {
  std::scoped_lock step(FCommandLock);
  if (!IsOpened()) return false;
  SetDataHandler(Mode == hmSign);
  return THidInputVGEncryptedM::SetMode(Mode);
}

bool THidInputVGEncryptedM_BW::ParseBitmapParamReport(const THIDInReport& Report) {
  if (Report.Command() != 18) return false;
  // Width and height come from the report's address and length fields; the third member is zeroed.
  FReceivedBitmapParam = {Report.Address(), Report.Length(), 0};
  return true;
}

// std::exchange reads FShowBitmapOnSign and clears it, so 4 goes out at most once per setting and
// 0 after that.
uint8_t THidInputVGEncryptedM_BW::GetSignModeParam() { return std::exchange(FShowBitmapOnSign, false) ? 4 : 0; }

// The answer is cached even when the query fails, since FFirmwareAsked is set either way, so the
// pad is asked at most once; version is written only when the firmware is known.
bool THidInputVGRoamix::OddFixFirmware(THidInputVGEncryptedFirmwareVersion& version) {
  // Asked once a pad object, also when two threads get here together.
  std::scoped_lock step(FCommandLock);
  if (!FFirmwareAsked) {
    FFirmwareKnown = QueryFirmwareVersion(FOddFixFirmware);
    FFirmwareAsked = true;
  }
  if (FFirmwareKnown) version = FOddFixFirmware;
  return FFirmwareKnown;
}

// The product id comes from the model table by kind; VID and serial pass through.
THidInputVGRoamix::THidInputVGRoamix(uint32_t VID, std::string Serial)
    : THidInputVGEncryptedM_BW(VID, ProductIdOf(dkVireoGlyphRoamix), std::move(Serial)) {}
THidInputVGRoamix::THidInputVGRoamix(uint32_t VID, std::string Serial, TPvPadCom& padCom)
    : THidInputVGEncryptedM_BW(VID, ProductIdOf(dkVireoGlyphRoamix), std::move(Serial), padCom) {}
THidInputVGVintor::THidInputVGVintor(uint32_t VID, std::string Serial)
    : THidInputVGEncryptedM_BW(VID, ProductIdOf(dkVireoGlyphVintor), std::move(Serial)) {}
THidInputVGVintor::THidInputVGVintor(uint32_t VID, std::string Serial, TPvPadCom& padCom)
    : THidInputVGEncryptedM_BW(VID, ProductIdOf(dkVireoGlyphVintor), std::move(Serial), padCom) {}
THidInputVGVitalix::THidInputVGVitalix(uint32_t VID, std::string Serial)
    : THidInputVGEncryptedM_BW(VID, ProductIdOf(dkVireoGlyphVitalix), std::move(Serial)) {}
THidInputVGVitalix::THidInputVGVitalix(uint32_t VID, std::string Serial, TPvPadCom& padCom)
    : THidInputVGEncryptedM_BW(VID, ProductIdOf(dkVireoGlyphVitalix), std::move(Serial), padCom) {}

// The key services are not used; each factory builds its pad with the constructor that takes no
// TPvPadCom.
std::unique_ptr<THidInputBase> MakeHidInputVGRoamix(uint32_t Vid, const std::string& Serial,
                                                    const THidV1KeyServices&) {
  return std::make_unique<THidInputVGRoamix>(Vid, Serial);
}

std::unique_ptr<THidInputBase> MakeHidInputVGVintor(uint32_t Vid, const std::string& Serial,
                                                    const THidV1KeyServices&) {
  return std::make_unique<THidInputVGVintor>(Vid, Serial);
}

std::unique_ptr<THidInputBase> MakeHidInputVGVitalix(uint32_t Vid, const std::string& Serial,
                                                     const THidV1KeyServices&) {
  return std::make_unique<THidInputVGVitalix>(Vid, Serial);
}

}  // namespace pvpad
