// The first generation against the virtual first-generation pad: 41-byte
// commands with the marker, the key exchanges confirmed by a press, and
// report 02 built in the test (AES from libcrypto) through the driver's
// by-name decryption and the candidate keys.
#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <thread>

#include "LogRecorder.h"
#include "base/PvPadFileLog.h"
#include "PadComApi.h"
#include "PadComFixture.h"
#include "capture/FrameFilter.h"
#include "devices/hid/HidInputVGV1.h"
#include "devices/hid/HidOpenHelperVGV1.h"
#include "driver/HidV1Keys.h"
#include "driver/LibraryRoot.h"
#include "driver/SyncPidTF.h"
#include "security/keys/HidKeys.h"
#include "record/BioData.h"
#include "state/DriverGlobals.h"

namespace pvpad::test {
namespace {

// Tests THidInputVGV1 against two virtual pads: V1PAD0001 at release 0x01FF with no key, and
// V1PAD0002 at release 0x0200 holding a pad key. The tests cover its 41-byte commands, the parsing
// of answers, the masking of keys in logs, sign-mode key candidates and report-02 frames. Report02
// and V1Answer build input reports byte by byte, and the fixture's RetrieveKeys hands out keys_
// and records each serial asked. The key-exchange tests run a modal sync form while a thread
// presses the pad's button once a given command has been recorded.
constexpr const char* kV1Pads =
    "[hid old]\nkind = vireoGlyph V1\nserial = V1PAD0001\nrelease = 0x01FF\n\n"
    "[hid plain]\nkind = vireoGlyph V1\nserial = V1PAD0002\nrelease = 0x0200\n"
    "aeskey = 0fabf4db4fc9e28984e52b5d08b5f9df\n";
// The second pad's key.
const std::string kPadKey("\x0f\x1e\x2d\x3c\x4b\x5a\x69\x78\x87\x96\xa5\xb4\xc3\xd2\xe1\xf0", 16);

// Byte i is seed + 13*i mod 256; for example, seed 0x30 gives 0x30, 0x3D, 0x4A and so on.
// Different seeds give different keys.
std::string Key16(uint8_t seed) {
  std::string key(16, '\0');
  for (int i = 0; i < 16; ++i) key[i] = static_cast<char>(seed + 13 * i);
  return key;
}

// One pen sample: line number, x, y and pressure z, each written as two little-endian bytes.
struct TPoint {
  uint16_t line, x, y, z;
};

// A report 02 as the pad sends it: ID 1 plain, ID 2 with bytes 2-17 AES-ECB
// under `key` through libcrypto.
std::vector<uint8_t> Report02(uint8_t counter, TPoint a, TPoint b, const std::string& key = {},
                              uint16_t marker = 0xA5F0) {
  // Byte 0 is the ID, byte 1 the counter, point a is in bytes 2-9, point b in bytes 10-17, and the
  // marker low byte first in bytes 18-19 (0xA5F0 becomes F0 A5).
  std::vector<uint8_t> r(20, 0);
  r[0] = key.empty() ? 1 : 2;
  r[1] = counter;
  auto put = [&](std::size_t at, uint16_t v) {
    r[at] = static_cast<uint8_t>(v);
    r[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  for (int p = 0; p < 2; ++p) {
    const TPoint& q = p == 0 ? a : b;
    put(2 + 8 * p, q.line);
    put(4 + 8 * p, q.x);
    put(6 + 8 * p, q.y);
    put(8 + 8 * p, q.z);
  }
  put(18, marker);
  if (!key.empty()) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, reinterpret_cast<const unsigned char*>(key.data()), nullptr);
    // With padding off, exactly 16 bytes go in and come out, so the counter and marker stay in
    // plain text.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    uint8_t out[16];
    EVP_EncryptUpdate(ctx, out, &n, r.data() + 2, 16);
    EVP_CIPHER_CTX_free(ctx);
    std::copy(out, out + 16, r.begin() + 2);
  }
  return r;
}

// The marker goes into bytes 39-40, low byte first, after the payload area.
THIDInReport V1Answer(uint8_t command, uint8_t param, uint16_t length = 0, uint16_t marker = 0xA5F0,
                    const std::string& payload = {}) {
  THIDInReport r;
  r.Command() = command;
  r.CmdParam() = param;
  r.SetLength(length);
  std::copy(payload.begin(), payload.end(), r.Payload());
  r.Bytes[39] = static_cast<uint8_t>(marker);
  r.Bytes[40] = static_cast<uint8_t>(marker >> 8);
  return r;
}

// Widens MaskSecrets to public and takes over the constructors, so the test can mask a copied
// answer directly.
class TExposedV1 final : public THidInputVGV1 {
 public:
  using THidInputVGV1::MaskSecrets;
  using THidInputVGV1::THidInputVGV1;
};

class HidInputVGV1 : public PadComFixture {
 protected:
  void SetUp() override {
    LoadWith(kV1Pads);
    g_.BioDataLock = std::make_unique<std::mutex>();
    g_.globBioData = std::make_unique<TBioData>();
    g_.globFrameFilter = std::make_shared<TFrameFilterTransparent>(TDeviceParams{});
    // The driver's own key services are kept, except that key retrieval records the serial and
    // returns whatever keys_ holds at that moment.
    services_ = DriverHidV1KeyServices();
    services_.RetrieveKeys = [this](const std::string& serial) {
      asked_.push_back(serial);
      return keys_;
    };
  }
  // The default is the older pad, which has no key.
  std::unique_ptr<TExposedV1> Pad(const std::string& serial = "V1PAD0001") {
    auto pad = std::make_unique<TExposedV1>(serial, services_, *padCom_, g_);
    EXPECT_TRUE(pad->Open());
    return pad;
  }
  // Passes the bytes straight to the input path, as if the device had sent them.
  void Feed(THidInputVGV1& pad, const std::vector<uint8_t>& report) { pad.OnInputReport(report.data(), report.size()); }
  // Copies the frames under the bio-data lock.
  std::vector<TDataFrameEx> Frames() {
    std::scoped_lock hold(*g_.BioDataLock);
    return g_.globBioData->InputFrames;
  }
  // The user presses the pad's button once the pad got `command` (within 5 s).
  std::thread PressAfter(uint32_t device, uint8_t command) {
    const auto press = Fn<uint32_t (*)(uint32_t, uint32_t, int64_t)>("PvVirtualSetValue");
    return std::thread([this, device, command, press] {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (std::chrono::steady_clock::now() < until) {
        // Scans the whole log every 5 ms and presses once, at the first match. After 5 s without a
        // match it returns without pressing.
        for (const auto& c : Commands(device)) {
          if (c.size() > 1 && c[1] == command) {
            press(device, PVV_VALUE_PRESS, 0);
            return;
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  // Every command the pad got, as recorded.
  std::vector<std::vector<uint8_t>> Commands(uint32_t device) {
    std::vector<std::vector<uint8_t>> out;
    uint32_t count = 0;
    EXPECT_EQ(commandCount(device, &count), 0u);
    for (uint32_t i = 0; i < count; ++i) {
      std::vector<uint8_t> data(65);
      uint32_t length = 0;
      uint64_t stamp = 0;
      EXPECT_EQ(getCommand(device, i, data.data(), 65, &length, &stamp), 0u);
      // Trimmed to the recorded length, so a 41-byte command reads as 41 bytes.
      data.resize(length);
      out.push_back(data);
    }
    return out;
  }

  DriverGlobals g_;
  THidV1KeyServices services_;
  std::vector<std::string> keys_;
  std::vector<std::string> asked_;
  // The pad data log registers itself when first used: made before the recorder.
  const bool padLogMade_ = (GetPadFileLog(), true);
  // Records the log lines that the tests count and search.
  ScopedLogRecorder log_;
};

TEST_F(HidInputVGV1, EveryCommandCarriesTheMarkerBehindA32BytePayload) {
  auto pad = Pad();
  const std::string key = Key16(0x30);
  TSystemTime t;
  t.wYear = 2026, t.wMonth = 12, t.wDay = 16, t.wDayOfWeek = 3, t.wHour = 14, t.wMinute = 5, t.wSecond = 59;
  ASSERT_TRUE(pad->SetMode(hmStandBy));
  ASSERT_TRUE(pad->SetMode(hmSync));
  ASSERT_TRUE(pad->StartSetAESKey(reinterpret_cast<const uint8_t*>(key.data()), 16));
  // A 20-byte key is refused without sending, which is why five commands follow from six calls.
  EXPECT_FALSE(pad->StartSetAESKey(reinterpret_cast<const uint8_t*>(key.data()), 20));
  ASSERT_TRUE(pad->WriteTime(t));
  ASSERT_TRUE(pad->Calibrate());
  const auto sent = Commands(pad->Device());
  ASSERT_EQ(sent.size(), 5u) << "the 20-byte key sends nothing";
  for (const auto& c : sent) {
    ASSERT_EQ(c.size(), 41u);
    // Every command ends with the marker 0xA5F0, low byte first, at bytes 39-40.
    EXPECT_EQ(c[39], 0xF0);
    EXPECT_EQ(c[40], 0xA5);
  }
  // Stand-by is command 1 with param 1; sync is command 7 with param 0.
  EXPECT_EQ(std::make_pair(sent[0][1], sent[0][2]), std::make_pair(uint8_t(1), uint8_t(1)));
  EXPECT_EQ(std::make_pair(sent[1][1], sent[1][2]), std::make_pair(uint8_t(7), uint8_t(0)));
  EXPECT_EQ(sent[2][1], 6);
  // The length sits in bytes 5-6, low byte first, and the 16 key bytes follow from byte 7.
  EXPECT_EQ(sent[2][5] | (sent[2][6] << 8), 16);
  EXPECT_EQ(std::string(sent[2].begin() + 7, sent[2].begin() + 23), key);
  EXPECT_EQ(sent[3][1], 11);
  // The time command is 11, with a 7-byte payload taken from the given time.
  EXPECT_EQ(sent[3][5] | (sent[3][6] << 8), 7);
  EXPECT_EQ(std::vector<uint8_t>(sent[3].begin() + 7, sent[3].begin() + 14),
            (std::vector<uint8_t>{0x59, 0x05, 0x14, 0x03, 0x16, 0x12, 0x26}));
}

TEST_F(HidInputVGV1, KeyAnswersAndTheirChecks) {
  auto pad = Pad();
  const std::string key = Key16(0x51);
  // Each row gives an answer, the kind ParseReport should return, and an optional log line that
  // must appear exactly once. For example, answer 6 with param 2 is a written key, while param 1
  // is still pending and returns none.
  const struct {
    const char* what;
    THIDInReport answer;
    THidInReportKind kind;
    const char* line;
  } cases[] = {
      {"key written", V1Answer(6, 2), horkAESWritten, nullptr},
      {"key write pending", V1Answer(6, 1), horkNone, nullptr},
      {"not confirmed", V1Answer(7, 0), horkAESNotConfirmed, nullptr},
      {"confirmed", V1Answer(7, 1, 16, 0xA5F0, key), horkAESConfirmed,
       "THidInputVGV1.ParseReport: AES key received. Length = 16"},
      {"key too long", V1Answer(7, 1, 40), horkNone, "THidInputVGV1.ParseReport: Incorrect key length (40)"},
      {"wrong marker", V1Answer(7, 0, 0, 0x1234), horkNone, "THidInputVGV1.ParseReport: Incorrect checksum (0x1234)"},
      {"unknown state", V1Answer(7, 5), horkNone, nullptr},
      {"clock without Length 7", V1Answer(12, 0, 6, 0xA5F0, std::string("\x01\x02\x03\x01\x01\x01\x26", 7)), horkNone,
       nullptr},
      {"clock", V1Answer(12, 0, 7, 0xA5F0, std::string("\x01\x02\x03\x01\x01\x01\x26", 7)), horkClockReceived, nullptr},
      {"clock without marker", V1Answer(12, 0, 7, 0, std::string("\x01\x02\x03\x01\x01\x01\x26", 7)), horkNone, nullptr},
      {"serial", V1Answer(16, 0, 0, 0xA5F0, "V1PAD0001"), horkSerialReceived, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pad->ParseReport(c.answer), c.kind) << c.what;
    if (c.line) {
      EXPECT_EQ(log_.Count(c.line), 1) << c.what;
    }
  }
  // The later 40-byte answer was refused, so the key from the confirmed answer stays.
  EXPECT_EQ(pad->ConfirmedKey(), key) << "the refused 40-byte answer kept the key";
  // The key bytes of answer 7 are blanked in a logged copy; the marker stays.
  THIDInReport copy = V1Answer(7, 1, 16, 0xA5F0, key);
  pad->MaskSecrets(copy.Bytes.data(), 41);
  // All 32 payload bytes are zeroed.
  EXPECT_TRUE(std::all_of(copy.Payload(), copy.Payload() + 32, [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(copy.Checksum(), 0xA5F0);
  // Logs hold hex text: the key is looked for in its hex forms, spaced or not, either case.
  std::vector<std::string> forms;
  // Builds the first four key bytes in hex, packed and spaced, in both cases. For Key16(0x51)
  // these are "515E6B78", "51 5E 6B 78" and their lower-case forms.
  for (const char* digits : {"%02X", "%02x"}) {
    std::string packed, spaced;
    for (int i = 0; i < 4; ++i) {
      char hex[4];
      std::snprintf(hex, sizeof hex, digits, static_cast<uint8_t>(key[std::size_t(i)]));
      packed += hex;
      spaced += (i ? " " : "") + std::string(hex);
    }
    forms.push_back(packed);
    forms.push_back(spaced);
  }
  for (const std::string& line : log_.Lines())
    for (const std::string& form : forms) EXPECT_EQ(line.find(form), std::string::npos) << line;
}

TEST_F(HidInputVGV1, SignModeNeedsAKeyBeforeRelease200) {
  auto old = Pad("V1PAD0001");
  // The old pad with no keys cannot sign, and the key service is asked once for its serial.
  EXPECT_FALSE(old->SetMode(hmSign));
  EXPECT_EQ(log_.Count("THidInputVGV1.SetMode: encryption key not defined."), 1);
  EXPECT_EQ(asked_, std::vector<std::string>{"V1PAD0001"});
  auto plain = Pad("V1PAD0002");
  ASSERT_TRUE(plain->SetMode(hmSign));
  // The newer pad may sign with zero keys, and its plain reports become two frames each.
  EXPECT_EQ(log_.Count("THidInputVGV1.SetMode: encryption keys count = 0"), 1);
  Feed(*plain, Report02(1, {1, 100, 200, 30}, {1, 102, 201, 31}));
  EXPECT_EQ(Frames().size(), 2u);
  // Empty keys are no candidates; equal keys are one.
  keys_ = {"", Key16(1), Key16(1), Key16(2)};
  ASSERT_TRUE(old->SetMode(hmSign));
  // The empty key is dropped and the two equal keys count once, leaving 2 candidates.
  EXPECT_EQ(old->CandidateCount(), 2u);
  EXPECT_EQ(log_.Count("THidInputVGV1.SetMode: trying 2 encryption keys."), 1);
  const auto sent = Commands(old->Device());
  ASSERT_FALSE(sent.empty());
  // Entering sign mode ends with command 1 param 0, unlike stand-by's 1,1.
  EXPECT_EQ(std::make_pair(sent.back()[1], sent.back()[2]), std::make_pair(uint8_t(1), uint8_t(0)));
}

TEST_F(HidInputVGV1, PlainReportsBecomeFramesInTheFilter) {
  auto pad = Pad("V1PAD0002");
  ASSERT_TRUE(pad->SetMode(hmSign));
  Feed(*pad, Report02(200, {3, 100, 200, 30}, {3, 110, 210, 40}));
  Feed(*pad, Report02(201, {3, 0, 0, 0}, {3, 0, 0, 0}));  // both pens up: the stroke ends, no frame
  Feed(*pad, Report02(202, {4, 120, 220, 50}, {4, 0, 0, 0}));
  const std::vector<uint8_t> small = Report02(203, {4, 1, 1, 1}, {4, 1, 1, 1});
  // Only 18 of the 20 bytes are passed, so the report is logged and dropped.
  pad->OnInputReport(small.data(), 18);
  EXPECT_EQ(log_.Count("THidInputVGV1.ParseReport02: Data block size is too small (18)"), 1);
  const auto frames = Frames();
  ASSERT_EQ(frames.size(), 3u);
  // Each row is x, y, z, frame number, line number and time code, in the order the checks below
  // read them.
  const TDataFrameEx expected[] = {{100, 200, 30, 144, 3, 0}, {110, 210, 40, 145, 3, 2}, {120, 220, 50, 148, 4, 8}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(frames[i].x, expected[i].x) << i;
    EXPECT_EQ(frames[i].y, expected[i].y) << i;
    EXPECT_EQ(frames[i].z, expected[i].z) << i;
    EXPECT_EQ(frames[i].FrameNumber, expected[i].FrameNumber) << i;
    EXPECT_EQ(frames[i].LineNumber, expected[i].LineNumber) << i;
    EXPECT_EQ(frames[i].timeCode, expected[i].timeCode) << i;
  }
  // Counts both points of each of the three full reports (6), though only 3 became frames.
  EXPECT_EQ(pad->TotalFrames(), 6u);
}

TEST_F(HidInputVGV1, OneKnownKeyDecryptsAndAWrongOneDropsWithTheErrorLine) {
  const std::string key = Key16(0x42);
  keys_ = {key};
  auto pad = Pad();
  ASSERT_TRUE(pad->SetMode(hmSign));
  Feed(*pad, Report02(7, {1, 1500, 400, 200}, {1, 1510, 405, 210}, key));
  ASSERT_EQ(Frames().size(), 2u);
  EXPECT_EQ(Frames()[1].x, 1510u);
  EXPECT_EQ(Frames()[1].z, 210u);
  // Under another key the points fall outside the sensor: dropped, logged.
  Feed(*pad, Report02(8, {1, 1520, 410, 220}, {1, 1530, 415, 230}, Key16(0x43)));
  EXPECT_EQ(Frames().size(), 2u);
  EXPECT_EQ(log_.Count("THidInputVGV1.ParseReport02: Data decryption error."), 1);
  // Without SetMode(hmSign) no key list exists.
  keys_.clear();
  auto fresh = Pad("V1PAD0002");
  Feed(*fresh, Report02(1, {1, 1, 1, 1}, {1, 1, 1, 1}, key));
  // An encrypted report before SetMode(hmSign) finds no key store.
  EXPECT_EQ(log_.Count("THidInputVGV1.ParseReport02: encryption keys storage not initialized."), 1);
  ASSERT_TRUE(fresh->SetMode(hmSign));
  Feed(*fresh, Report02(2, {1, 1, 1, 1}, {1, 1, 1, 1}, key));
  // After SetMode with keys_ empty, the store exists but holds no key.
  EXPECT_EQ(log_.Count("THidInputVGV1.ParseReport02: no encryption keys provided."), 1);
}

// The candidates' choice with a decryption the test dictates: key A's third
// report has x = 4000, so B's stored reports become frames, in order.
TEST_F(HidInputVGV1, TheCandidateLeftDeliversItsStoredReportsInOrder) {
  const std::string a = Key16(0xA0), b = Key16(0xB0);
  // Plain reports keyed by (key, counter); key a's third report carries x = 4000.
  std::map<std::pair<std::string, uint8_t>, std::vector<uint8_t>> plain;
  auto point = [](uint16_t x) { return TPoint{2, x, 300, 100}; };
  for (uint8_t n = 1; n <= 4; ++n) {
    plain[{a, n}] = Report02(n, point(n == 3 ? 4000 : 500), point(501));
    plain[{b, n}] = Report02(n, point(uint16_t(1000 + 10 * n)), point(uint16_t(1001 + 10 * n)));
  }
  // Each block decrypts only for a (key, first byte) pair in the map; any other pair fails.
  services_.DecryptBlock = [&](const std::string& key, uint8_t* block) {
    // The report's counter rides in the block's first byte here.
    auto it = plain.find({key, block[0]});
    if (it == plain.end()) return false;
    std::copy(it->second.begin() + 2, it->second.begin() + 18, block);
    return true;
  };
  keys_ = {a, b};
  auto pad = Pad();
  ASSERT_TRUE(pad->SetMode(hmSign));
  for (uint8_t n = 1; n <= 4; ++n) {
    std::vector<uint8_t> report(20, 0);
    report[0] = 2;
    report[1] = n;
    // Byte 2, the block's first byte, carries the counter so the decryptor can find the plain
    // report.
    report[2] = n;
    Feed(*pad, report);
    // Both keys give valid points for reports 1 and 2, so nothing is delivered yet.
    if (n < 3) {
      EXPECT_TRUE(Frames().empty());
      EXPECT_EQ(pad->CandidateCount(), 2u);
    }
  }
  // At report 3, key a's x = 4000 lies outside the sensor, so a is dropped and b delivers the
  // three stored reports plus the fourth.
  EXPECT_EQ(pad->CandidateCount(), 1u);
  const auto frames = Frames();
  ASSERT_EQ(frames.size(), 8u);
  for (int n = 1; n <= 4; ++n) {
    // For n=1 the frames hold x 1010 and 1011.
    EXPECT_EQ(frames[2 * (n - 1)].x, uint32_t(1000 + 10 * n)) << n;
    EXPECT_EQ(frames[2 * (n - 1) + 1].x, uint32_t(1001 + 10 * n)) << n;
  }
}

TEST_F(HidInputVGV1, AConfirmedKeyIsStoredForThePadAndTheCaptureStopped) {
  TLibraryRoot root;
  InstallLibraryRoot(&root);
  root.Globals.DriverOptions = 0x14;  // a beep, no message
  THidInputFactory factory;
  // The previous creator is returned and put back at the end, so other tests get the real one.
  const auto previous = THidInputFactory::RegisterClass(dkVireoGlyphV1, [&](uint32_t, const std::string& serial) {
    return std::make_unique<THidInputVGV1>(serial, services_, *padCom_, g_);
  });
  TDeviceParams params;
  params.Kind = dkVireoGlyphV1;
  params.UniqueID = "V1PAD0002";
  auto use = GetVGV1(factory, params);
  ASSERT_NE(use.get(), nullptr);
  int starts = 0, stops = 0;
  bool signModeAtStart = true;
  TPidCaptureOps ops;
  ops.StartRead = [&] {
    ++starts;
    // Records the sign-mode flag as it is when the capture starts.
    signModeAtStart = root.Globals.SetSignModeOnStart;
    return use->Open();
  };
  ops.StopRead = [&](TPadId&, GMTStampType&) { ++stops; };
  // The press comes once the second enumerated device has received command 7.
  std::thread user = PressAfter(Enumerate().at(1), 7);
  {
    TSyncPidTF form(std::make_unique<TPIDTakerHID>(params, ops, factory, use), 5000);
    // 1 is the successful end of the form.
    EXPECT_EQ(form.ShowModal(), 1);
  }
  user.join();
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(stops, 1);
  EXPECT_FALSE(signModeAtStart) << "the pad opens without sign mode";
  // The sign-mode flag is false during the capture and true again afterwards.
  EXPECT_TRUE(root.Globals.SetSignModeOnStart);
  EXPECT_EQ(RetrieveHidKeys("V1PAD0002"), std::vector<std::string>{kPadKey});
  EXPECT_EQ(log_.Count("THidInputVGV1.ParseReport: AES key received. Length = 16"), 1);
  for (const std::string& line : log_.Lines()) {
    // A run of the pad key's bytes in spaced hex must appear in no log line.
    EXPECT_EQ(line.find("1E 2D 3C 4B"), std::string::npos) << line;
  }
  EXPECT_FALSE(factory.InstanceCreated()) << "the worker gave its use back";
  THidInputFactory::RegisterClass(dkVireoGlyphV1, previous);
  InstallLibraryRoot(nullptr);
}

TEST_F(HidInputVGV1, AWrittenKeyEndsInStandByWithOk) {
  TLibraryRoot root;
  InstallLibraryRoot(&root);
  root.Globals.DriverOptions = 0x14;
  auto pad = Pad("V1PAD0001");
  const std::string key = Key16(0x77);
  // The press comes once the key write (command 6) is recorded.
  std::thread user = PressAfter(pad->Device(), 6);
  {
    TSyncPidTF form(
        std::make_unique<TSyncPidThreadHidWrite>(pad.get(), reinterpret_cast<const uint8_t*>(key.data()), 16), 5000);
    EXPECT_EQ(form.ShowModal(), 1);
  }
  user.join();
  const auto sent = Commands(pad->Device());
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0][1], 6);
  // The write is followed by stand-by (1,1).
  EXPECT_EQ(std::make_pair(sent[1][1], sent[1][2]), std::make_pair(uint8_t(1), uint8_t(1)));
  // The pad holds the key now.
  const auto getData = Fn<uint32_t (*)(uint32_t, uint32_t, uint8_t*, uint32_t, uint32_t*)>("PvVirtualGetData");
  uint8_t held[32] = {};
  uint32_t length = 0;
  // The virtual pad reports the key it now holds.
  ASSERT_EQ(getData(pad->Device(), PVV_DATA_AES_KEY, held, sizeof held, &length), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(held), length), key);
  InstallLibraryRoot(nullptr);
}

// A key the pad refuses at once ends the writer with Cancel and sends no stand-by.
TEST_F(HidInputVGV1, ARefusedKeyWriteEndsAtOnceWithoutStandBy) {
  TLibraryRoot root;
  InstallLibraryRoot(&root);
  auto pad = Pad();
  const std::string key(20, 'k');
  {
    TSyncPidTF form(std::make_unique<TSyncPidThreadHidWrite>(pad.get(), reinterpret_cast<const uint8_t*>(key.data()),
                                                             20),
                    5000);
    // 2 is Cancel; the 20-byte key sends no write and no stand-by.
    EXPECT_EQ(form.ShowModal(), 2);
  }
  EXPECT_TRUE(Commands(pad->Device()).empty());
  InstallLibraryRoot(nullptr);
}

TEST(HidReport02Holder, ValidWhileTheLastReportStaysInTheSensorArea) {
  TPadDimension d;
  GetPadDimensions(dkVireoGlyphV1, 1, d);
  // The sensor spans x 0-3098 and y 0-825.
  EXPECT_EQ(d.Size[2], 3098);
  EXPECT_EQ(d.Size[3], 825);
  const struct {
    TPoint a, b;
    bool valid;
  } cases[] = {
      {{1, 3098, 825, 256}, {1, 0, 0, 0}, true},  {{1, 3099, 0, 1}, {1, 0, 0, 0}, false},
      {{1, 0, 826, 1}, {1, 0, 0, 0}, false},      {{1, 0, 0, 257}, {1, 0, 0, 0}, false},
      {{1, 0, 0, 0}, {1, 4000, 0, 0}, false},
  };
  for (const auto& c : cases) {
    THIDReport02Holder holder(&d);
    // A new holder is valid before any report.
    EXPECT_TRUE(holder.IsValid());
    THIDReport02 r;
    const auto bytes = Report02(0, c.a, c.b);
    std::copy(bytes.begin(), bytes.end(), r.Bytes.begin());
    holder.AddReport(r);
    EXPECT_EQ(holder.IsValid(), c.valid) << c.a.x << " " << c.a.y << " " << c.a.z << " " << c.b.x;
  }
}

TEST_F(HidInputVGV1, TheOpenerAndGetterServeKindSixOnly) {
  TLibraryRoot root;  // closing publishes the frame statistics
  InstallLibraryRoot(&root);
  THidInputFactory factory;
  const auto previous = THidInputFactory::RegisterClass(dkVireoGlyphV1, [this](uint32_t, const std::string& serial) {
    return std::make_unique<THidInputVGV1>(serial, services_, *padCom_, g_);
  });
  TDeviceParams params;
  params.Kind = dkVireoGlyphV1;
  params.UniqueID = "V1PAD0002";
  {
    THidOpenHelperVGV1 opener(factory, params);
    ASSERT_NE(opener.Instance(), nullptr);
    EXPECT_TRUE(opener.NeedClose());
    // The opener holds one use of kind V1 while it lives and gives it back when it leaves scope.
    EXPECT_EQ(factory.UsageCount(dkVireoGlyphV1), 1);
  }
  EXPECT_FALSE(factory.InstanceCreated());
  params.Kind = dkVireoGlyphV3;
  // A V3 request gets no instance and takes no use.
  EXPECT_EQ(GetVGV1(factory, params).get(), nullptr);
  EXPECT_EQ(factory.UsageCount(dkVireoGlyphV3), 0);
  THidInputFactory::RegisterClass(dkVireoGlyphV1, previous);
  InstallLibraryRoot(nullptr);
}

}  // namespace
}  // namespace pvpad::test
