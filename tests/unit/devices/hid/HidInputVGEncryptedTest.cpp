// The encrypted generation's commands, answers and transfers against the
// virtual pads of the built pad-communication library.
#include <cstddef>
#include <cstdio>
// After the two above, which it needs.
#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <set>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>

#include "PadComApi.h"
#include "LogRecorder.h"
#include "PadComFixture.h"
#include "base/FileLog.h"
#include "base/PvPadFileLog.h"
#include "devices/hid/HidInputVGEncryptedM.h"
#include "devices/hid/HidInputVGV3.h"
#include "driver/LibraryRoot.h"
#include "model/ModelTable.h"
#include "platform/testing/ManualClock.h"
#include "record/BioData.h"
#include "record/SmoothData.h"
#include "state/DriverGlobals.h"

namespace pvpad::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kEncryptedPads =
    "[hid v3]\n"
    "kind = vireoGlyph V3\n"
    "serial = 123456789\n"
    "\n"
    "[hid roamix]\n"
    "kind = vireoGlyph Roamix\n"
    "serial = RX0000042\n";

// One answer report built by hand.
THIDInReport Answer(uint8_t command, uint16_t address, uint16_t length, std::vector<uint8_t> payload = {}) {
  THIDInReport r;
  r.Command() = command;
  r.SetAddress(address);
  r.SetLength(length);
  std::copy(payload.begin(), payload.end(), r.Bytes.begin() + 7);
  return r;
}

class HidEncrypted : public PadComFixture {
 protected:
  void SetUp() override {
    InstallLibraryRoot(&root_);
    DriverGlobals& g = Globals();
    g.BioDataLock = std::make_unique<std::mutex>();
    g.globBioData = std::make_unique<TBioData>();
    LoadWith(kEncryptedPads);
    findDevice_ = Fn<decltype(&PvVirtualFindDevice)>("PvVirtualFindDevice");
    setValue_ = Fn<decltype(&PvVirtualSetValue)>("PvVirtualSetValue");
    setData_ = Fn<decltype(&PvVirtualSetData)>("PvVirtualSetData");
    getData_ = Fn<decltype(&PvVirtualGetData)>("PvVirtualGetData");
    route_ = Fn<decltype(&PvVirtualGetCommandRoute)>("PvVirtualGetCommandRoute");
    stick_ = Fn<decltype(&PvVirtualStickInterface)>("PvVirtualStickInterface");
    raw_ = Fn<decltype(&PvVirtualQueueAnswer)>("PvVirtualQueueAnswer");
    wait_ = Fn<decltype(&PvVirtualWaitPlayback)>("PvVirtualWaitPlayback");
  }
  void TearDown() override {
    PadComFixture::TearDown();
    InstallLibraryRoot(nullptr);
  }
  uint32_t Handle(const char* serial) {
    uint32_t handle = 0;
    EXPECT_EQ(findDevice_(serial, &handle), 0u);
    return handle;
  }
  std::unique_ptr<THidInputVGV3> V3() {
    auto pad = std::make_unique<THidInputVGV3>("123456789", *padCom_);
    EXPECT_TRUE(pad->Open());
    return pad;
  }
  std::unique_ptr<THidInputVGRoamix> Roamix() {
    auto pad = std::make_unique<THidInputVGRoamix>(kSharedVid, "RX0000042", *padCom_);
    EXPECT_TRUE(pad->Open());
    return pad;
  }
  struct TSent {
    std::vector<uint8_t> Bytes;
    uint32_t EndPoint, Route;
    uint64_t StampMicros;  // steady clock
  };
  std::vector<TSent> Sent(uint32_t device) {
    uint32_t count = 0;
    EXPECT_EQ(commandCount(device, &count), 0u);
    std::vector<TSent> sent;
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t data[65];
      uint32_t length = 0, endPoint = 0, route = 0;
      uint64_t stamp = 0;
      EXPECT_EQ(getCommand(device, i, data, sizeof data, &length, &stamp), 0u);
      EXPECT_EQ(route_(device, i, &endPoint, &route), 0u);
      sent.push_back({std::vector<uint8_t>(data, data + std::min<uint32_t>(length, 65)), endPoint, route, stamp});
    }
    return sent;
  }
  std::vector<std::pair<int, int>> Commands(uint32_t device) {
    std::vector<std::pair<int, int>> out;
    for (const TSent& s : Sent(device))
      if (s.Route == PVV_ROUTE_FEATURE) out.emplace_back(s.Bytes[1], s.Bytes[2]);
    return out;
  }
  std::vector<uint8_t> Data(uint32_t device, uint32_t key) {
    uint32_t length = 0;
    EXPECT_EQ(getData_(device, key, nullptr, 0, &length), 0u);
    std::vector<uint8_t> data(length);
    EXPECT_EQ(getData_(device, key, data.data(), length, &length), 0u);
    return data;
  }

  TLibraryRoot root_;
  decltype(&PvVirtualFindDevice) findDevice_ = nullptr;
  decltype(&PvVirtualSetValue) setValue_ = nullptr;
  decltype(&PvVirtualSetData) setData_ = nullptr;
  decltype(&PvVirtualGetData) getData_ = nullptr;
  decltype(&PvVirtualGetCommandRoute) route_ = nullptr;
  decltype(&PvVirtualStickInterface) stick_ = nullptr;
  decltype(&PvVirtualQueueAnswer) raw_ = nullptr;
  decltype(&PvVirtualWaitPlayback) wait_ = nullptr;
};

// The answers as the pad gives them, parsed without a pad: kinds, and what
// lands where; lengths never reach past the 58 payload bytes.
TEST_F(HidEncrypted, AnswersAreParsedByTheirTable) {
  THidInputVGV3 v3("123456789", *padCom_);
  THidInputVGRoamix bw(kSharedVid, "RX0000042", *padCom_);
  const struct {
    uint8_t command;
    THidInReportKind kind;
  } always[] = {{20, horkPreliminaryDocumentHashSet}, {21, horkFinalDocumentHashSet}, {25, horkTransferRamSent},
                {36, horkTransferRamCleared}, {40, horkDeviceUnlocked}, {56, horkCopyDataToRamReceived},
                {211, horkFramebufDataSent}, {1, horkModeSet}, {11, horkClockSent}, {101, horkNone},
                {120, horkBrightnessSet}};
  for (const auto& c : always) EXPECT_EQ(v3.ParseReport(Answer(c.command, 0, 0)), c.kind) << int(c.command);
  EXPECT_EQ(bw.ParseReport(Answer(54, 0, 0)), horkRamToBufferCopied);
  EXPECT_EQ(bw.ParseReport(Answer(101, 0, 0)), horkSignatureRectangleCreated);

  // Firmware: four 32-bit numbers from byte 5, the maker's text up to its first zero.
  THIDInReport firmware = Answer(17, 0, 0);
  const uint8_t record[20] = {2, 0, 0, 0, 5, 0, 0, 0, 3, 0, 0, 0, 0x78, 0x05, 0, 0, 'P', 'V', 0, 'Q'};
  std::memcpy(firmware.Bytes.data() + 5, record, sizeof record);
  EXPECT_EQ(v3.ParseReport(firmware), horkFirmwareVersionReceived);
  ASSERT_TRUE(v3.Open());
  EXPECT_EQ(v3.QueryFirmwareVersionString(), "2.5 PVX.3.1400");  // the virtual pad's own

  // Bitmap parameters: payload layout on the third generation, Address/Length on the models.
  EXPECT_EQ(v3.ParseReport(Answer(18, 0, 0, {0xB2, 0x02, 0xB8, 0x00, 0x10, 0x00})), horkBitmapParamReceived);
  EXPECT_EQ(v3.ReceivedBitmapParam().Width, 690);
  EXPECT_EQ(v3.ReceivedBitmapParam().Height, 184);
  EXPECT_EQ(v3.ReceivedBitmapParam().Databytes, 16);
  EXPECT_EQ(bw.ParseReport(Answer(18, 320, 160)), horkBitmapParamReceived);
  EXPECT_EQ(bw.ReceivedBitmapParam().Width, 320);
  EXPECT_EQ(bw.ReceivedBitmapParam().Height, 160);

  // Transfer RAM: data answers append Length bytes (at most 58) at the next
  // address only; a repeat is dropped; Length 0 ends.
  EXPECT_EQ(v3.ParseReport(Answer(24, 0, 3, {'a', 'b', 'c'})), horkNone);
  EXPECT_EQ(v3.ParseReport(Answer(24, 0, 3, {'a', 'b', 'c'})), horkNone);
  EXPECT_EQ(v3.ParseReport(Answer(24, 3, 0xFFFF, std::vector<uint8_t>(58, 'x'))), horkNone);
  EXPECT_EQ(v3.ParseReport(Answer(24, 0, 0)), horkTransferRamReceived);
  EXPECT_EQ(v3.TransferRam(), "abc" + std::string(58, 'x'));

  // Chunks 48-50 land at their address, lengthening the text.
  EXPECT_EQ(v3.ParseReport(Answer(49, 4, 2, {'y', 'z'})), horkNone);
  EXPECT_EQ(v3.ParseReport(Answer(49, 0, 0)), horkSignedDocHashReceived);
  EXPECT_EQ(v3.SignedDocHashChunks(), std::string("\0\0\0\0yz", 6));
  EXPECT_EQ(v3.ParseReport(Answer(48, 65535, 0xFFFF, std::vector<uint8_t>(58, 'k'))), horkNone);
  EXPECT_EQ(v3.EncryptedAesKeyChunks().size(), 65535u + 58u);
  EXPECT_EQ(v3.ParseReport(Answer(50, 0, 0)), horkCryptographicInfoReceived);
}

TEST_F(HidEncrypted, StatusWordOnlyFromAFourByteAnswerAndDroppedAnswersTimeOut) {
  const uint32_t device = Handle("123456789");
  auto pad = V3();
  EXPECT_EQ(pad->GetStatus(), 0u);  // Length 14: no status word
  ASSERT_NE(pad->GetStatusNew(), nullptr);
  EXPECT_EQ(pad->GetStatusNew()->Mode, 1);
  ASSERT_EQ(setValue_(device, PVV_VALUE_STATUS_LENGTH, 4), 0u);
  ASSERT_EQ(setValue_(device, PVV_VALUE_STATUS_WORD, 0xA1B2C3D4), 0u);
  EXPECT_EQ(pad->GetStatus(), 0xA1B2C3D4u);
  ASSERT_EQ(setValue_(device, PVV_VALUE_STATUS_LENGTH, 14), 0u);
  EXPECT_EQ(pad->GetStatus(), 0u) << "a stale word is not reported";

  ASSERT_EQ(fault(device, PVV_DROP_ANSWER, 3), 0u);
  EXPECT_EQ(pad->GetUserInput(), 255);
  EXPECT_FALSE(pad->Unlock("key"));
  EXPECT_EQ(pad->GetStatusNew(), nullptr);
  ASSERT_EQ(setValue_(device, PVV_VALUE_USER_INPUT, 7), 0u);
  EXPECT_EQ(pad->GetUserInput(), 7);

  // The unlock key is cut to 32 bytes, the hash must be 32 bytes.
  EXPECT_TRUE(pad->Unlock(std::string(40, 'u')));
  EXPECT_EQ(Data(device, PVV_DATA_UNLOCK_KEY), std::vector<uint8_t>(32, 'u'));
  const size_t before = Commands(device).size();
  const uint8_t hash20[20] = {};
  EXPECT_FALSE(pad->SetPreliminaryDocumentHash(hash20, 20));
  EXPECT_EQ(Commands(device).size(), before);
  uint8_t hash32[32];
  for (int i = 0; i < 32; ++i) hash32[i] = uint8_t(i);
  EXPECT_TRUE(pad->SetPreliminaryDocumentHash(hash32, 32));
  EXPECT_EQ(Data(device, PVV_DATA_PRE_HASH), std::vector<uint8_t>(hash32, hash32 + 32));

  // A raw answer of another kind is skipped; the wanted one still counts.
  uint8_t stray[65] = {0, 99, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  ASSERT_EQ(raw_(device, stray, sizeof stray), 0u);
  EXPECT_EQ(pad->GetUserInput(), 7);
}

TEST_F(HidEncrypted, TransferRamReadsResumeAfterAStallAndGiveUpAfterThreeRestarts) {
  const uint32_t device = Handle("123456789");
  auto pad = V3();
  std::vector<uint8_t> key(300);
  for (size_t i = 0; i < key.size(); ++i) key[i] = uint8_t(i * 3 + 1);
  ASSERT_EQ(setData_(device, PVV_DATA_RAM_ID + 2, key.data(), uint32_t(key.size())), 0u);
  ASSERT_EQ(fault(device, PVV_STALL_RAM, 100), 0u);
  EXPECT_EQ(pad->ReadPublicKey(), std::string(key.begin(), key.end()));
  const auto sent = Commands(device);
  std::vector<int> reads;
  for (size_t i = 0; i < sent.size(); ++i) {
    if (sent[i].first != 24) continue;
    std::vector<uint8_t> bytes = Sent(device)[i].Bytes;
    reads.push_back(bytes[2] | (bytes[3] << 8));
  }
  EXPECT_EQ(reads, (std::vector<int>{0, 100}));

  // With every answer gone the read gives up after the fourth try.
  platform::ManualClock clock;
  platform::ScopedClock use(clock);
  ASSERT_TRUE(pad->CopyDataToRam(2));
  ASSERT_EQ(fault(device, PVV_DROP_ANSWER, 100000), 0u);
  EXPECT_EQ(pad->ReadTransferRam(0), "");
  int tries = 0;
  for (const auto& c : Commands(device)) tries += c.first == 24 ? 1 : 0;
  EXPECT_EQ(tries, 2 + 4);
}

TEST_F(HidEncrypted, EncryptedAesKeyClearsCopiesAndReads) {
  const uint32_t device = Handle("123456789");
  auto pad = V3();
  EXPECT_EQ(pad->GetEncryptedAesKey().size(), Data(device, PVV_DATA_RAM_ID + 0).size());
  EXPECT_EQ(Commands(device), (std::vector<std::pair<int, int>>{{36, 0}, {56, 0}, {24, 0}}));
  ASSERT_EQ(fault(device, PVV_DROP_ANSWER, 1), 0u);
  EXPECT_EQ(pad->GetEncryptedAesKey(), "");
}

// 10 000 bytes over the two interfaces not named "Interface 2": RAM blocks of
// 4096, 4096 and 1808 bytes, each copied with the stream's size.
TEST_F(HidEncrypted, StreamsGoToTheRamOverEveryUsableInterface) {
  const uint32_t device = Handle("RX0000042");
  auto pad = Roamix();
  ASSERT_EQ(pad->SiblingCount(), 2u);
  std::string stream(10000, '\0');
  for (size_t i = 0; i < stream.size(); ++i) stream[i] = char(i * 7 + i / 251);
  ASSERT_TRUE(pad->SendToRamBuffer(stream));
  const std::vector<uint8_t> buffer = Data(device, PVV_DATA_BUFFER);
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), stream);

  std::vector<size_t> blocks;
  size_t block = 0;
  std::set<uint32_t> interfaces;
  for (const TSent& s : Sent(device)) {
    if (s.Route == PVV_ROUTE_WRITE) {
      EXPECT_EQ(s.Bytes.size(), 65u);
      EXPECT_EQ(s.Bytes[1], 25);
      block += size_t(s.Bytes[5] | (s.Bytes[6] << 8));
      interfaces.insert(s.EndPoint);
    } else if (s.Bytes[1] == 54) {
      EXPECT_EQ(s.Bytes[3] | (s.Bytes[4] << 8) | (s.Bytes[5] << 16), 10000);
      blocks.push_back(block);
      block = 0;
    }
  }
  EXPECT_EQ(blocks, (std::vector<size_t>{4096, 4096, 1808}));
  EXPECT_EQ(interfaces, (std::set<uint32_t>{0, 2}));
  EXPECT_FALSE(pad->WriteTransferRam(0, reinterpret_cast<const uint8_t*>(stream.data()), 59, 0));
}

TEST_F(HidEncrypted, RefusedAndStuckWritesFailTheTransferAndCloseStillJoins) {
  const uint32_t device = Handle("RX0000042");
  auto pad = Roamix();
  const std::string stream(500, 'w');
  ASSERT_EQ(fault(device, PVV_REFUSE_WRITES, 1), 0u);
  EXPECT_FALSE(pad->SendToRamBuffer(stream));
  EXPECT_TRUE(pad->SendToRamBuffer(stream));

  // A stuck interface: its writer is still busy, so the next hand-over to
  // it is refused at once (997), and Close still joins the blocked writer.
  ASSERT_EQ(stick_(device, 0, 1500), 0u);
  const auto* data = reinterpret_cast<const uint8_t*>(stream.data());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(pad->WriteTransferRam(0, data, 10, 0));
  EXPECT_FALSE(pad->WriteTransferRam(0, data, 10, 0));
  EXPECT_EQ(pad->GetSibling(0)->LastError(), THidInputVGTinzelM_DeviceData::kErrorBusy);
  EXPECT_TRUE(pad->WriteTransferRam(1, data, 10, 0)) << "the other interface is free";
  pad->Close();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST_F(HidEncrypted, SignModeWaitsForThePadsStatus) {
  const uint32_t device = Handle("RX0000042");
  {
    auto pad = Roamix();
    ASSERT_EQ(setValue_(device, PVV_VALUE_MODE_DELAY, 1200), 0u);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(pad->SetMode(hmSign));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1200ms);
    ASSERT_EQ(setValue_(device, PVV_VALUE_MODE_DELAY, 0), 0u);
    EXPECT_TRUE(pad->SetMode(hmStandBy));
  }
  // A pad that never shows the mode: given up after 30 s of the driver's clock.
  platform::ManualClock clock;
  platform::ScopedClock use(clock);
  auto pad = Roamix();
  ASSERT_EQ(setValue_(device, PVV_VALUE_MODE_DELAY, 600000), 0u);
  const uint32_t before = clock.TickCount();
  EXPECT_FALSE(pad->SetMode(hmSign));
  EXPECT_GE(clock.TickCount() - before, 30000u);
  EXPECT_LT(clock.TickCount() - before, 32000u);
}

// A TBitmap from a 1-bit Windows BMP file, read here (bottom-up rows, black 0).
std::vector<uint8_t> PixelsOfBmp(const std::string& file, int& width, int& height) {
  auto le32 = [&](size_t at) {
    return uint32_t(uint8_t(file[at])) | uint32_t(uint8_t(file[at + 1])) << 8 |
           uint32_t(uint8_t(file[at + 2])) << 16 | uint32_t(uint8_t(file[at + 3])) << 24;
  };
  if (file.size() < 62 || file[0] != 'B' || file[1] != 'M') return {};
  const uint32_t offset = le32(10);
  width = int(le32(18));
  height = int(le32(22));
  const size_t stride = (size_t(width) + 31) / 32 * 4;
  std::vector<uint8_t> pixels(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t b = uint8_t(file[offset + size_t(height - 1 - y) * stride + size_t(x) / 8]);
      pixels[size_t(y) * size_t(width) + size_t(x)] = ((b >> (7 - x % 8)) & 1) ? 0 : 1;  // palette: 0 black
    }
  return pixels;
}

std::vector<uint8_t> InkOfJpeg(const std::string& file, int& width, int& height) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(file.data()), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_GRAYSCALE;
  jpeg_start_decompress(&info);
  width = int(info.output_width);
  height = int(info.output_height);
  std::vector<uint8_t> ink(size_t(width) * size_t(height));
  std::vector<uint8_t> row(static_cast<size_t>(width));
  while (info.output_scanline < info.output_height) {
    const int y = int(info.output_scanline);
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&info, rows, 1);
    for (int x = 0; x < width; ++x) ink[size_t(y) * size_t(width) + size_t(x)] = row[size_t(x)] < 128 ? 1 : 0;
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return ink;
}

TEST_F(HidEncrypted, HighResolutionBitmapDecodesToThePadsInk) {
  const uint32_t device = Handle("123456789");
  const std::string script =
      "units device\npen down\nmove 100 100 500 0\nmove 3000 1500 500 40\nmove 6000 200 500 40\npen up\n";
  ASSERT_EQ(setData_(device, PVV_DATA_SCRIPT, reinterpret_cast<const uint8_t*>(script.data()),
                     uint32_t(script.size())),
            0u);
  auto pad = V3();
  ASSERT_TRUE(pad->SetMode(hmSign));
  uint32_t idle = 0;
  ASSERT_EQ(wait_(device, 10000, &idle), 0u);
  ASSERT_EQ(idle, 1u);
  const std::vector<uint8_t> raster = Data(device, PVV_DATA_RASTER);
  ASSERT_EQ(raster.size(), 690u * 184u);
  EXPECT_GT(std::count(raster.begin(), raster.end(), 1), 100);

  uint32_t length = 0;
  const uint8_t* bmp = pad->ReadHighResBitmap(5000, 1, length);
  ASSERT_NE(bmp, nullptr);
  int w = 0, h = 0;
  EXPECT_EQ(PixelsOfBmp(std::string(reinterpret_cast<const char*>(bmp), length), w, h), raster);
  EXPECT_EQ(w, 690);
  EXPECT_EQ(h, 184);

  const uint8_t* jpeg = pad->ReadHighResBitmap(5000, 0, length);
  ASSERT_NE(jpeg, nullptr);
  const std::vector<uint8_t> ink = InkOfJpeg(std::string(reinterpret_cast<const char*>(jpeg), length), w, h);
  ASSERT_EQ(ink.size(), raster.size());
  size_t differ = 0;
  for (size_t i = 0; i < ink.size(); ++i) differ += ink[i] != raster[i] ? 1 : 0;
  EXPECT_LT(differ, raster.size() / 100) << "JPEG keeps the ink where it was";

  EXPECT_EQ(pad->ReadHighResBitmap(5000, 2, length), nullptr);
  EXPECT_EQ(length, 0u);

  // A width or height of 0 or above 4096 gives no bitmap and asks for no raster.
  ASSERT_EQ(setValue_(device, PVV_VALUE_COMMAND_DELAY + 18, 60000), 0u);
  const struct {
    uint16_t width, height;
  } bad[] = {{0, 184}, {690, 0}, {4097, 8}, {8, 4097}};
  for (const auto& b : bad) {
    uint8_t answer[65] = {0, 18, 0, 0, 0, 0, 0, uint8_t(b.width), uint8_t(b.width >> 8), uint8_t(b.height),
                          uint8_t(b.height >> 8)};
    ASSERT_EQ(raw_(device, answer, sizeof answer), 0u);
    EXPECT_EQ(pad->ReadHighResBitmap(5000, 1, length), nullptr) << b.width << "x" << b.height;
    EXPECT_EQ(Commands(device).back().first, 18);
  }
}

// A report with one fragment byte at a stream position and no pen data.
std::array<uint8_t, 64> FragmentReport(uint16_t address, uint8_t column) {
  std::array<uint8_t, 64> r{3};
  r[18] = uint8_t(address), r[19] = uint8_t(address >> 8);
  r[20] = 1;
  r[21] = column;
  return r;
}

std::set<std::pair<int, int>> InkOf(const TSmoothData& data) {
  std::set<std::pair<int, int>> set;
  const std::vector<uint8_t> raw = data.RawPixels();
  for (size_t i = 0; i < raw.size(); ++i)
    if (raw[i]) set.insert({int(i % size_t(data.Width())), int(i / size_t(data.Width()))});
  return set;
}

// The switch to sign mode makes the smoothing data ready at the pad's raster
// (the third generation's fixed one, the models' answer to command 18), and
// every report's fragment is decoded into it.
TEST_F(HidEncrypted, SignModePreparesTheSmoothingThatReportsFill) {
  DriverGlobals& g = Globals();
  {
    auto pad = V3();
    ASSERT_TRUE(pad->SetMode(hmSign));
    const std::shared_ptr<TSmoothData> data = g.SignatureSmoothData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Width(), 690);
    EXPECT_EQ(data->Height(), 184);
    auto report = FragmentReport(0, 0x81);
    pad->OnHIDData(pad->Device(), 0, report.data(), 64);
    EXPECT_EQ(InkOf(*data), (std::set<std::pair<int, int>>{{0, 0}, {0, 7}}));
    // The next capture on the same raster starts from a clear one.
    ASSERT_TRUE(pad->SetMode(hmSign));
    EXPECT_EQ(g.SignatureSmoothData(), data);
    EXPECT_TRUE(InkOf(*data).empty());
  }
  const uint32_t device = Handle("RX0000042");
  auto pad = Roamix();
  ASSERT_TRUE(pad->SetMode(hmSign));
  const std::shared_ptr<TSmoothData> data = g.SignatureSmoothData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->Width(), 320);
  EXPECT_EQ(data->Height(), 160);
  auto report = FragmentReport(321, 0x02);
  pad->OnHIDData(pad->Device(), 0, report.data(), 64);
  EXPECT_EQ(InkOf(*data), (std::set<std::pair<int, int>>{{1, 9}}));

  // No raster answer: the reports feed nothing, the last signature stays for the read-out.
  ASSERT_EQ(setValue_(device, PVV_VALUE_COMMAND_DELAY + 18, 60000), 0u);
  ASSERT_TRUE(pad->SetMode(hmSign));
  report = FragmentReport(0, 0x01);
  pad->OnHIDData(pad->Device(), 0, report.data(), 64);
  EXPECT_EQ(g.SignatureSmoothData(), data);
  EXPECT_EQ(InkOf(*data), (std::set<std::pair<int, int>>{{1, 9}}));
}

// Firmware before revision 1311 streams rows of even length for an odd
// raster; the version is asked once a pad object, and no answer means the fix.
TEST_F(HidEncrypted, OddWidthFixFollowsTheFirmwareRevision) {
  const uint32_t device = Handle("RX0000042");
  const struct {
    uint32_t revision;
    bool answered, fix;
  } cases[] = {{1310, true, true}, {1311, true, false}, {0x80000000u, true, false}, {1311, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.revision) + (c.answered ? "" : " unanswered"));
    std::vector<uint8_t> firmware(20, 0);
    for (int i = 0; i < 4; ++i) firmware[size_t(12 + i)] = uint8_t(c.revision >> (8 * i));
    ASSERT_EQ(setData_(device, PVV_DATA_FIRMWARE, firmware.data(), uint32_t(firmware.size())), 0u);
    ASSERT_EQ(setValue_(device, PVV_VALUE_COMMAND_DELAY + 17, c.answered ? 0 : 60000), 0u);
    auto pad = Roamix();
    const size_t before = Commands(device).size();
    for (int asked = 0; asked < 2; ++asked) {
      THidInputVGEncryptedFirmwareVersion version{};
      const bool known = pad->OddFixFirmware(version);
      EXPECT_EQ(known, c.answered);
      EXPECT_EQ(!known || version.Revision < TSignaturePreviewVGRoamix::kOddWidthFixedRevision, c.fix);
    }
    const auto sent = Commands(device);
    EXPECT_EQ(std::count(sent.begin() + std::ptrdiff_t(before), sent.end(), std::make_pair(17, 0)), 1);
  }
}

// Pen reports straight into the record: two frames a report with pen data,
// frame numbers from the counter, the time code +2 a point and +4 an empty report.
TEST_F(HidEncrypted, PenReportsBecomeFrames) {
  THidInputVGV3 pad("123456789", *padCom_);
  ASSERT_TRUE(pad.Open());
  uint8_t report[64] = {3, 200, 1, 0, 10, 0, 20, 0, 30, 0, 1, 0, 11, 0, 21, 0, 31, 0};
  uint8_t empty[64] = {3, 201};
  pad.OnHIDData(pad.Device(), 0, empty, 64);
  pad.OnHIDData(pad.Device(), 0, report, 64);
  pad.OnHIDData(pad.Device(), 0, report, 63);      // too short
  pad.OnHIDData(pad.Device() + 1, 0, report, 64);  // another device
  const TFramesEx& frames = Globals().globBioData->InputFrames;
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0], (TDataFrameEx{10, 20, 30, 144, 1, 4}));
  EXPECT_EQ(frames[1], (TDataFrameEx{11, 21, 31, 145, 1, 6}));
  EXPECT_EQ(pad.FrameTime(), 8u);
}

// A close keeps the third generation's handle, so a use begun while another
// user holds the pad reopens nothing: the capture's sign mode still records.
TEST_F(HidEncrypted, AV3CaptureRecordsWhateverUsesCameBefore) {
  const uint32_t device = Handle("123456789");
  const std::string script =
      "units device\npen down\nmove 100 100 500 0\nmove 1500 400 500 40\nmove 3000 200 500 40\nsleep 40\npen up\n";
  struct Case {
    const char* name;
    bool closedBefore;   // opened and closed once before
    bool openerHolds;    // an opener's use runs across the capture's start
  };
  for (const Case c : {Case{"first use", false, false}, Case{"after a close", true, false},
                       Case{"an opener's use across the start", true, true}}) {
    SCOPED_TRACE(c.name);
    Globals().globBioData->InputFrames.clear();
    ASSERT_EQ(setData_(device, PVV_DATA_SCRIPT, reinterpret_cast<const uint8_t*>(script.data()),
                       uint32_t(script.size())),
              0u);
    THidInputVGV3 pad("123456789", *padCom_);
    if (c.closedBefore) {
      ASSERT_TRUE(pad.OpenUse(true));
      pad.CloseUse();
    }
    if (c.openerHolds) {
      ASSERT_TRUE(pad.OpenUse(false));
    }
    ASSERT_TRUE(pad.OpenUse(true));
    if (c.openerHolds) pad.CloseUse();
    ASSERT_TRUE(pad.SetMode(hmSign));
    uint32_t idle = 0;
    ASSERT_EQ(wait_(device, 10000, &idle), 0u);
    ASSERT_EQ(idle, 1u);
    std::vector<uint32_t> xs;
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < until) {
      {
        std::scoped_lock hold(*Globals().BioDataLock);
        xs.clear();
        // The pad repeats a point until the next one is due: each once.
        for (const TDataFrameEx& f : Globals().globBioData->InputFrames)
          if (f.z > 0 && (xs.empty() || xs.back() != f.x)) xs.push_back(f.x);
      }
      if (!xs.empty() && xs.back() == 3000) break;
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(xs, (std::vector<uint32_t>{100, 1500, 3000}));
    EXPECT_TRUE(pad.SetMode(hmStandBy));
    pad.CloseUse();
  }
}

// A decryption the test steers: "decrypts" by XOR with 0x5A, answers the
// action it is set to.
class TXorPenDecryption final : public THidPenDecryption {
 public:
  std::atomic<THidPenAction> Action{THidPenAction::Pass};
  void Reset() override { Action = THidPenAction::Pass; }
  void MarkPending() override { Action = THidPenAction::Hold; }
  bool PrepareDecryption(THidInputVGEncrypted&, const std::string&) override { return false; }
  THidPenAction PenReportAction() const noexcept override { return Action; }
  bool DecryptPenReport(const uint8_t* report, uint8_t* decrypted) noexcept override {
    std::memcpy(decrypted, report, 64);
    if (Action != THidPenAction::Decrypt) return false;
    for (int i = 2; i < 18; ++i) decrypted[i] ^= 0x5A;
    return true;
  }
};

std::array<uint8_t, 64> XorReport(uint8_t counter, uint16_t x) {
  std::array<uint8_t, 64> r{};
  r[0] = 3;
  r[1] = counter;
  const uint8_t plain[16] = {1, 0, uint8_t(x), uint8_t(x >> 8), 5, 0, 7, 0, 1, 0, uint8_t(x + 1), uint8_t((x + 1) >> 8), 5, 0, 7, 0};
  for (int i = 0; i < 16; ++i) r[size_t(2 + i)] = plain[i] ^ 0x5A;
  return r;
}

// Reports held while the key is fetched keep their order and time codes
// (empty reports between them advance the time as they come); once the key
// is in place they are recorded decrypted, before any later report.
TEST_F(HidEncrypted, PenReportsHeldForTheKeyAreRecordedInOrderWithTheirTimes) {
  THidInputVGV3 pad("123456789", *padCom_);
  ASSERT_TRUE(pad.Open());
  TXorPenDecryption decryption;
  pad.SetPenDecryption(&decryption);
  const TFramesEx& frames = Globals().globBioData->InputFrames;
  uint8_t empty[64] = {3, 9};
  decryption.Action = THidPenAction::Hold;
  pad.OnHIDData(pad.Device(), 0, XorReport(0, 100).data(), 64);
  pad.OnHIDData(pad.Device(), 0, empty, 64);
  pad.OnHIDData(pad.Device(), 0, XorReport(2, 200).data(), 64);
  EXPECT_TRUE(frames.empty());
  EXPECT_EQ(pad.HeldPenReports(), 2u);
  EXPECT_EQ(pad.FrameTime(), 12u) << "the held reports' times are taken";
  // The key is in place; a report that comes before the start releases the
  // held ones is recorded after them.
  decryption.Action = THidPenAction::Decrypt;
  pad.OnHIDData(pad.Device(), 0, XorReport(3, 300).data(), 64);
  pad.ReleaseHeldPenReports();
  ASSERT_EQ(frames.size(), 6u);
  const std::vector<TDataFrameEx> expected = {{100, 5, 7, 0, 1, 0},   {101, 5, 7, 1, 1, 2},   {200, 5, 7, 4, 1, 8},
                                              {201, 5, 7, 5, 1, 10}, {300, 5, 7, 6, 1, 12}, {301, 5, 7, 7, 1, 14}};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(frames[i], expected[i]) << i;
  EXPECT_EQ(pad.HeldPenReports(), 0u);
}

// No key came: what was held is dropped with a log line, never recorded
// encrypted; beyond 9000 held reports the rest go, logged once, and the
// release tells the start they went.
TEST_F(HidEncrypted, HeldPenReportsAreDroppedWithoutAKeyAndBounded) {
  THidInputVGV3 pad("123456789", *padCom_);
  ASSERT_TRUE(pad.Open());
  TXorPenDecryption decryption;
  pad.SetPenDecryption(&decryption);
  const TFramesEx& frames = Globals().globBioData->InputFrames;
  // The pad-data log registers itself when first used: before the recorder.
  GetPadFileLog();
  test::ScopedLogRecorder log;
  decryption.Action = THidPenAction::Hold;
  for (int k = 0; k < 9005; ++k) pad.OnHIDData(pad.Device(), 0, XorReport(uint8_t(k), uint16_t(k)).data(), 64);
  EXPECT_EQ(pad.HeldPenReports(), 9000u);
  EXPECT_EQ(pad.FrameTime(), 9005u * 4u);
  EXPECT_EQ(log.Count("THidInputVGEncrypted.OnHIDData: more than 9000 pen reports came before the data key; the "
                      "later ones are dropped."),
            1);
  decryption.Action = THidPenAction::Pass;
  const THidInputVGEncrypted::THeldPenRelease released = pad.ReleaseHeldPenReports();
  EXPECT_EQ(released.Recorded, 0u);
  EXPECT_EQ(released.Dropped, 5u) << "past the bound: the start fails";
  EXPECT_EQ(pad.HeldPenReports(), 0u);
  EXPECT_TRUE(frames.empty());
  EXPECT_EQ(log.Count("THidInputVGEncrypted.OnHIDData: 9000 pen reports held for the data key are dropped."), 1);
  // Passing from now on: the reports as received.
  pad.OnHIDData(pad.Device(), 0, XorReport(7, 70).data(), 64);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_NE(frames[0].x, 70u);
  // Without a decryption set, nothing is held.
  pad.SetPenDecryption(nullptr);
  decryption.Action = THidPenAction::Hold;
  pad.OnHIDData(pad.Device(), 0, XorReport(8, 80).data(), 64);
  EXPECT_EQ(frames.size(), 4u);
}

// A full-speed pad's reports for the longest key fetch fit: held up to the
// bound, all recorded once the key came, and the release says how many; one
// more is lost and the release says so.
TEST_F(HidEncrypted, TheHoldKeepsTheLongestFetchAtAReportAMillisecond) {
  const struct {
    int reports;
    size_t recorded, dropped;
  } cases[] = {{9000, 9000, 0}, {9001, 9000, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reports);
    THidInputVGV3 pad("123456789", *padCom_);
    ASSERT_TRUE(pad.Open());
    TXorPenDecryption decryption;
    pad.SetPenDecryption(&decryption);
    Globals().globBioData->ClearFrames();
    GetPadFileLog();
    test::ScopedLogRecorder log;
    decryption.Action = THidPenAction::Hold;
    for (int k = 0; k < c.reports; ++k) pad.OnHIDData(pad.Device(), 0, XorReport(uint8_t(k), uint16_t(k)).data(), 64);
    decryption.Action = THidPenAction::Decrypt;
    const THidInputVGEncrypted::THeldPenRelease released = pad.ReleaseHeldPenReports();
    EXPECT_EQ(released.Recorded, c.recorded);
    EXPECT_EQ(released.Dropped, c.dropped);
    EXPECT_EQ(Globals().globBioData->InputFrames.size(), 2 * c.recorded);
    EXPECT_EQ(log.Count("THidInputVGEncrypted.ReleaseHeldPenReports: " + std::to_string(c.recorded) +
                        " held pen reports recorded."),
              1);
    pad.SetPenDecryption(nullptr);
  }
}

TEST_F(HidEncrypted, BrightnessIsAnsweredAndRepeatedRamChunksAreDropped) {
  const uint32_t device = Handle("123456789");
  auto pad = V3();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(pad->SetBrightness(7));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms) << "the answer was taken, not waited out";
  EXPECT_EQ(pad->GetStatusNew()->Brightness, 7);

  // Every answer of the read twice: the key still comes out once, in order.
  std::string key(150, '\0');
  for (size_t i = 0; i < key.size(); ++i) key[i] = char(i * 7 + 3);
  ASSERT_EQ(setData_(device, PVV_DATA_RAM_ID + 2, reinterpret_cast<const uint8_t*>(key.data()),
                     uint32_t(key.size())),
            0u);
  auto inject = Fn<decltype(&PvVirtualInjectFault)>("PvVirtualInjectFault");
  ASSERT_EQ(inject(device, PVV_DUPLICATE_ANSWER, 10), 0u);
  EXPECT_EQ(pad->ReadPublicKey(), key);
  // A chunk beyond the next address ends the attempt: the read resumes where it stood.
  THIDInReport gap = Answer(24, 1000, 2, {'g', 'h'});
  EXPECT_EQ(pad->ParseReport(gap), horkTransferRamReceived);
}

// A pad that goes away while its status is polled: the invalid handle ends
// every wait at once and later commands fail without a line each.
TEST_F(HidEncrypted, APadThatVanishesDuringTheSignSwitchFailsAtOnce) {
  GetPadFileLog();  // registers itself when first used: made before the recorder
  ScopedLogRecorder log;
  const uint32_t device = Handle("RX0000042");
  auto pad = Roamix();
  ASSERT_EQ(setValue_(device, PVV_VALUE_MODE_DELAY, 600000), 0u);
  const std::string others = folder_ + "/others.ini";
  std::ofstream(others) << "[hid v3]\nkind = vireoGlyph V3\nserial = 123456789\n";
  std::chrono::steady_clock::time_point unplugged{};
  std::thread user([&] {
    // Once the status is being polled, the pad goes.
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until) {
      const auto sent = Commands(device);
      if (std::count(sent.begin(), sent.end(), std::make_pair(39, 0)) >= 2) break;
      std::this_thread::sleep_for(5ms);
    }
    unplugged = std::chrono::steady_clock::now();
    EXPECT_EQ(load(others.c_str()), 0u);
  });
  EXPECT_FALSE(pad->SetMode(hmSign));
  const auto ended = std::chrono::steady_clock::now();
  user.join();
  EXPECT_LT(ended - unplugged, 1s);
  EXPECT_TRUE(pad->Gone());
  int exceptions = 0;
  for (const std::string& line : log.Lines()) exceptions += line.find("exception") != std::string::npos ? 1 : 0;
  EXPECT_LE(exceptions, 1);
  EXPECT_EQ(log.Count("THidInputVGEncryptedM.SetMode: pad failed to switch to sign mode."), 1);
  // Later commands fail as quickly, and quietly.
  EXPECT_EQ(pad->GetStatusNew(), nullptr);
  EXPECT_FALSE(pad->SetMode(hmStandBy));
  int after = 0;
  for (const std::string& line : log.Lines()) after += line.find("exception") != std::string::npos ? 1 : 0;
  EXPECT_EQ(after, exceptions);
}

// The Roamix asks its firmware before it takes the preview's lock, which
// the pen-data handler takes for every report.
TEST_F(HidEncrypted, ReportsAreDeliveredWhileTheRoamixFirmwareAnswerIsAwaited) {
  const uint32_t device = Handle("RX0000042");
  std::string script = "units device\npen down\nmove 100 100 500 0\n";
  for (int i = 0; i < 150; ++i) script += "move " + std::to_string(200 + i) + " 300 500 10\n";
  script += "pen up\n";
  ASSERT_EQ(setData_(device, PVV_DATA_SCRIPT, reinterpret_cast<const uint8_t*>(script.data()),
                     uint32_t(script.size())),
            0u);
  ASSERT_EQ(setValue_(device, PVV_VALUE_SPEED, 1), 0u);
  ASSERT_EQ(setValue_(device, PVV_VALUE_COMMAND_DELAY + 17, 60000), 0u);  // never answered: 250 ms waited
  auto pad = Roamix();
  auto micros = [] {
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
  };
  EXPECT_TRUE(pad->SetMode(hmSign));
  const uint64_t returnedAt = micros();
  std::optional<uint64_t> askedAt;
  for (const TSent& c : Sent(device))
    if (c.Route == PVV_ROUTE_FEATURE && c.Bytes[1] == 17) askedAt = c.StampMicros;
  ASSERT_TRUE(askedAt.has_value()) << "the firmware was not asked";
  EXPECT_GE(returnedAt - *askedAt, 200000u) << "the firmware answer is awaited for 250 ms";
  // The channel hands one report at a time and stamps each as it reaches the
  // handler: a handler held up by the wait is entered once in its first 200 ms.
  const std::vector<uint8_t> stamps = Data(device, PVV_DATA_REPORT_TIMES);
  size_t entered = 0;
  for (size_t i = 0; i + 8 <= stamps.size(); i += 8) {
    uint64_t at = 0;
    std::memcpy(&at, stamps.data() + i, 8);
    entered += at > *askedAt && at < *askedAt + 200000u ? 1 : 0;
  }
  EXPECT_GE(entered, 2u) << "the handler was held up while the firmware answer was awaited";
  pad->SetMode(hmStandBy);
}

}  // namespace
}  // namespace pvpad::test
