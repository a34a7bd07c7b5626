// Real-time decryption end to end: the host gives its private key 1, the
// virtual pad sends its pen samples AES-encrypted under a data key it wraps
// for the host's public key 1, and the frames are the script's. The pad
// streams at full speed from the switch to sign mode, so its reports arrive
// while the driver still fetches the key. Keys come from the openssl command.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "HidPadHost.h"
#include "WaitUntil.h"

namespace pvpad::e2e {
namespace {

using namespace std::chrono_literals;

bool DecOpenSsl(const std::string& arguments) {
  return std::system(("openssl " + arguments + " </dev/null >/dev/null 2>&1").c_str()) == 0;
}

std::vector<uint8_t> DecReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void DecWriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string DecHex(const std::vector<uint8_t>& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (uint8_t b : bytes) {
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return hex;
}

// The host's two RSA keys (`openssl genrsa 2048`), made once.
struct TDecHostKeys {
  std::string Folder;
  std::vector<uint8_t> Private, Public, OtherPrivate;
};

const TDecHostKeys& HostKeys() {
  static const TDecHostKeys keys = [] {
    TDecHostKeys k;
    k.Folder = test::MakeTempFolder("rtkeys");
    const std::string f = k.Folder + "/";
    EXPECT_TRUE(DecOpenSsl("genrsa -out " + f + "host.pem 2048"));
    EXPECT_TRUE(DecOpenSsl("rsa -in " + f + "host.pem -pubout -out " + f + "host.pub"));
    EXPECT_TRUE(DecOpenSsl("genrsa -out " + f + "other.pem 2048"));
    k.Private = DecReadFile(f + "host.pem");
    k.Public = DecReadFile(f + "host.pub");
    k.OtherPrivate = DecReadFile(f + "other.pem");
    return k;
  }();
  return keys;
}

std::vector<uint8_t> RandomDataKey() {
  std::random_device random;
  std::vector<uint8_t> key(32);
  for (uint8_t& b : key) b = uint8_t(random());
  return key;
}

// The frames as they come without the key: each report's two points
// (stroke, x, y, pressure, 16-bit) through `openssl enc -aes-256-ecb`.
std::vector<TDataFrameEx> EncryptedFrames(const std::vector<TDataFrameEx>& plain, const std::vector<uint8_t>& key) {
  std::vector<uint8_t> blocks;
  for (const TDataFrameEx& f : plain)
    for (uint32_t v : {f.LineNumber, f.x, f.y, f.z}) {
      blocks.push_back(uint8_t(v));
      blocks.push_back(uint8_t(v >> 8));
    }
  const std::string folder = test::MakeTempFolder("rtenc");
  DecWriteFile(folder + "/plain.bin", blocks);
  EXPECT_TRUE(DecOpenSsl("enc -aes-256-ecb -nopad -K " + DecHex(key) + " -in " + folder + "/plain.bin -out " +
                         folder + "/cipher.bin"));
  const std::vector<uint8_t> cipher = DecReadFile(folder + "/cipher.bin");
  EXPECT_EQ(cipher.size(), blocks.size());
  std::vector<TDataFrameEx> frames = plain;
  for (size_t i = 0; i < frames.size() && 8 * i + 8 <= cipher.size(); ++i) {
    auto at = [&](size_t k) { return uint32_t(cipher[8 * i + k] | cipher[8 * i + k + 1] << 8); };
    frames[i].LineNumber = at(0);
    frames[i].x = at(2);
    frames[i].y = at(4);
    frames[i].z = at(6);
  }
  return frames;
}

class HidDecryption : public ::testing::TestWithParam<THidKind> {
 protected:
  void SetUp() override { ASSERT_FALSE(HostKeys().Private.empty()); }

  // The frames once the pad has played its script and they all came.
  static std::vector<TDataFrameEx> CapturedFrames(THidPadHost& host, size_t expected) {
    EXPECT_TRUE(host.WaitPlayback(host.Pad()));
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (host.FramesEx().size() < expected && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(20ms);
    return host.FramesEx();
  }
  static void ExpectFrames(const std::vector<TDataFrameEx>& frames, const std::vector<TDataFrameEx>& expected) {
    ASSERT_EQ(frames.size(), expected.size());
    for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(Text(frames[i]), Text(expected[i])) << "frame " << i;
  }
  static void GiveKey(THidPadHost& host, const std::vector<uint8_t>& key) {
    host.SetDriverBin(PVPAD_BIN_DECRYPTION_KEY, key.data(), int32_t(key.size()));
  }
};

TEST_P(HidDecryption, FramesAreDecryptedAsTheyArriveCaptureAfterCapture) {
  const THidKind kind = GetParam();
  THidPadHost host(kind, ScriptText(kHidCaptureStrokes));
  host.SetDriverOptions(0x10 | PVPAD_OPT_NO_PAD_SEARCH, 0);
  const uint32_t pad = host.Pad();
  host.SetData(pad, PVV_DATA_PUBLIC_KEY1, HostKeys().Public);
  host.SetData(pad, PVV_DATA_DATA_KEY, RandomDataKey());
  GiveKey(host, HostKeys().Private);
  const std::vector<TDataFrameEx> expected = ExpectedHidFrames(kHidCaptureStrokes);

  ASSERT_TRUE(host.Start(HidSettings(kind)));
  ExpectFrames(CapturedFrames(host, expected.size()), expected);
  // After the mode command: the zero hash, the RAM cleared, the data key
  // copied to it and read.
  const std::vector<std::pair<int, int>> sent = host.Features(pad);
  const auto mode = std::find(sent.begin(), sent.end(), std::make_pair(1, 0));
  ASSERT_NE(mode, sent.end());
  const auto hash = std::find(mode, sent.end(), std::make_pair(20, 0));
  ASSERT_GE(std::distance(hash, sent.end()), 4);
  const std::vector<std::pair<int, int>> fetch(hash, hash + 4);
  EXPECT_EQ(fetch, (std::vector<std::pair<int, int>>{{20, 0}, {36, 0}, {56, 0}, {24, 0}}));
  EXPECT_EQ(host.Data(pad, PVV_DATA_PRE_HASH), std::vector<uint8_t>(32, 0));
  EXPECT_TRUE(host.Stop());

  // The next capture with another data key decrypts with that one.
  host.SetData(pad, PVV_DATA_DATA_KEY, RandomDataKey());
  ASSERT_TRUE(host.Start(HidSettings(kind)));
  ExpectFrames(CapturedFrames(host, expected.size()), expected);
  EXPECT_TRUE(host.Stop());
  for (const std::string& line : host.LogLines())
    EXPECT_EQ(line.find("TRealTimeDecryptor"), std::string::npos) << line;
}

// Without the host's key the pad's samples are recorded as they come: the
// script's blocks encrypted, not the script.
TEST_P(HidDecryption, WithoutTheKeyTheFramesAreTheCiphertext) {
  const THidKind kind = GetParam();
  THidPadHost host(kind, ScriptText(kHidCaptureStrokes));
  host.SetDriverOptions(0x10 | PVPAD_OPT_NO_PAD_SEARCH, 0);
  const uint32_t pad = host.Pad();
  const std::vector<uint8_t> dataKey = RandomDataKey();
  host.SetData(pad, PVV_DATA_PUBLIC_KEY1, HostKeys().Public);
  host.SetData(pad, PVV_DATA_DATA_KEY, dataKey);
  const std::vector<TDataFrameEx> expected = EncryptedFrames(ExpectedHidFrames(kHidCaptureStrokes), dataKey);
  ASSERT_TRUE(host.Start(HidSettings(kind)));
  ExpectFrames(CapturedFrames(host, expected.size()), expected);
  const std::vector<std::pair<int, int>> sent = host.Features(pad);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), std::make_pair(20, 0)), 0);
  EXPECT_TRUE(host.Stop());
}

// A key that does not open the pad's wrapping, a key that is no key, a pad
// that does not take the zero hash in time: the start fails with last error
// 1 and the pad is given back, so a start without a key works next.
TEST_P(HidDecryption, KeysThatDoNotFitAndAPadThatDoesNotAnswerFailTheStart) {
  const THidKind kind = GetParam();
  THidPadHost host(kind, ScriptText(kHidCaptureStrokes));
  host.SetDriverOptions(0x10 | PVPAD_OPT_NO_PAD_SEARCH, 0);
  const uint32_t pad = host.Pad();
  host.SetData(pad, PVV_DATA_PUBLIC_KEY1, HostKeys().Public);
  host.SetData(pad, PVV_DATA_DATA_KEY, RandomDataKey());
  const struct {
    const char* name;
    std::vector<uint8_t> key;
    int64_t hashDelay;
  } cases[] = {
      {"another host key", HostKeys().OtherPrivate, 0},
      {"four bytes", {1, 2, 3, 4}, 0},
      {"the answer after 1000 ms", HostKeys().Private, 1300},
      // Never while the test runs.
      {"no answer to the hash", HostKeys().Private, 600000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host.SetValue(pad, PVV_VALUE_COMMAND_DELAY + 20, c.hashDelay);
    GiveKey(host, c.key);
    EXPECT_FALSE(host.Start(HidSettings(kind)));
    EXPECT_EQ(host.GetPVPadError(), PVPAD_ERROR_SIGN_MODE_REFUSED);
    GiveKey(host, {});
    if (c.hashDelay == 600000) {
      // The failed start holds no pad a stop could find.
      EXPECT_TRUE(host.Stop());
      EXPECT_TRUE(Logged(host.LogLines(), "stopCapture: HidInput instance is missing."));
      continue;
    }
    // The late answer is out of the way before the next start.
    std::this_thread::sleep_for(std::chrono::milliseconds(c.hashDelay > 1000 ? c.hashDelay - 900 : 0));
    host.SetValue(pad, PVV_VALUE_COMMAND_DELAY + 20, 0);
    ASSERT_TRUE(host.Start(HidSettings(kind))) << "the pad was released";
    EXPECT_TRUE(host.Stop());
  }
  EXPECT_TRUE(Logged(host.LogLines(), "TRealTimeDecryptor.PrepareDecryption: the pad did not take the preliminary hash."));
}

// Without public key 1 the pad hands out what its RAM id 0 holds: the data
// key wrapped by the openssl command alone.
TEST_P(HidDecryption, AKeyWrappedByThePeerDecryptsTheSameWay) {
  const THidKind kind = GetParam();
  THidPadHost host(kind, ScriptText(kHidCaptureStrokes));
  host.SetDriverOptions(0x10 | PVPAD_OPT_NO_PAD_SEARCH, 0);
  const uint32_t pad = host.Pad();
  const std::vector<uint8_t> dataKey = RandomDataKey();
  const std::string f = test::MakeTempFolder("rtwrap") + "/";
  DecWriteFile(f + "key.bin", dataKey);
  ASSERT_TRUE(DecOpenSsl("enc -aes-256-ecb -nopad -K " + DecHex(std::vector<uint8_t>(32, 0)) + " -in " + f +
                         "key.bin -out " + f + "aes.bin"));
  ASSERT_TRUE(DecOpenSsl("pkeyutl -encrypt -pubin -inkey " + HostKeys().Folder + "/host.pub -in " + f +
                         "aes.bin -out " + f + "wrapped.bin"));
  host.SetData(pad, PVV_DATA_RAM_ID + 0, DecReadFile(f + "wrapped.bin"));
  host.SetData(pad, PVV_DATA_DATA_KEY, dataKey);
  GiveKey(host, HostKeys().Private);
  const std::vector<TDataFrameEx> expected = ExpectedHidFrames(kHidCaptureStrokes);
  ASSERT_TRUE(host.Start(HidSettings(kind)));
  ExpectFrames(CapturedFrames(host, expected.size()), expected);
  EXPECT_TRUE(host.Stop());
}

// The plain text of Ex frames as the emulation encrypts them: stroke, x, y,
// pressure (16-bit, low byte first), a zero partner for an odd last frame.
std::vector<uint8_t> DecPlainBlocks(const std::vector<TDataFrameEx>& frames) {
  std::vector<uint8_t> blocks;
  for (const TDataFrameEx& f : frames)
    for (uint32_t v : {f.LineNumber, f.x, f.y, f.z}) {
      blocks.push_back(uint8_t(v));
      blocks.push_back(uint8_t(v >> 8));
    }
  if (frames.size() % 2) blocks.resize(blocks.size() + 8, 0);
  return blocks;
}

// A full-speed pad (a report a millisecond) whose key fetch takes its time
// within the pad's limits: every report that came meanwhile is held and
// recorded, decrypted, before the start returns.
TEST_P(HidDecryption, AFullSpeedPadLosesNoReportWhileTheKeyIsFetched) {
  const THidKind kind = GetParam();
  // 1500 reports with pen data: the pen down for 6000 ms of the pad's time.
  std::vector<TPenEvent> strokes = {{TPenEvent::Down, 0}};
  for (uint32_t t = 0; t < 6000; t += 4)
    strokes.push_back({TPenEvent::Move, t, uint16_t(100 + t / 8), uint16_t(200 + t / 16), uint16_t(300 + t % 200)});
  strokes.push_back({TPenEvent::Up, 6000});
  THidPadHost host(kind, ScriptText(strokes));
  host.SetDriverOptions(0x10 | PVPAD_OPT_NO_PAD_SEARCH, 0);
  const uint32_t pad = host.Pad();
  host.SetData(pad, PVV_DATA_PUBLIC_KEY1, HostKeys().Public);
  host.SetData(pad, PVV_DATA_DATA_KEY, RandomDataKey());
  host.SetValue(pad, PVV_VALUE_SPEED, 1);
  host.SetValue(pad, PVV_VALUE_REPORT_MS, 1);
  // The zero hash, the copy and the RAM read answer late, each within its limit.
  host.SetValue(pad, PVV_VALUE_COMMAND_DELAY + 20, 600);
  host.SetValue(pad, PVV_VALUE_COMMAND_DELAY + 56, 600);
  host.SetValue(pad, PVV_VALUE_COMMAND_DELAY + 24, 1000);
  GiveKey(host, HostKeys().Private);
  const std::vector<TDataFrameEx> expected = ExpectedHidFrames(strokes);
  ASSERT_EQ(expected.size(), 3000u);
  ASSERT_TRUE(host.Start(HidSettings(kind)));
  EXPECT_EQ(host.GetPVPadError(), 0);
  // How many came while the key was fetched follows the machine's pace; the
  // frames below show that none was lost.
  EXPECT_TRUE(Logged(host.LogLines(), " held pen reports recorded.")) << "the held reports were released";
  ExpectFrames(CapturedFrames(host, expected.size()), expected);
  EXPECT_TRUE(host.Stop());
}

// Under forced emulation getBioDataArrayEx hands out the frames encrypted
// with the emulation's data key on every pad: the key GetEncryptedAesKey
// wraps (public key 1 of the host, the preliminary hash after the start)
// opens them. What they open to is what the record holds: the plain frames
// of a first-generation pad, the script of a pad whose samples the host's
// key 1 decrypts, the pad's own ciphertext without that key.
TEST(HidForcedEmulation, TheWrappedKeyOpensTheFramesOnEveryPad) {
  ASSERT_FALSE(HostKeys().Private.empty());
  const std::string keyFolder = HostKeys().Folder + "/";
  ASSERT_TRUE(DecOpenSsl("req -x509 -new -key " + keyFolder + "host.pem -subj /CN=Host -days 2 -out " + keyFolder +
                         "host.crt"));
  const std::vector<uint8_t> certificate = DecReadFile(keyFolder + "host.crt");
  enum TExpect { kRecord, kScript, kScriptUnderPadKey };
  const struct {
    const char* name;
    std::string pads, settings;
    bool hostKey;
    TExpect expect;
  } cases[] = {
      {"first generation",
       "[hid plain]\nkind = vireoGlyph V1\nserial = V1PLAIN01\nrelease = 0x0200\nscript = strokes.txt\n",
       "000000000000000001HID: vireoGlyph V1 (2A9E/0101/0000/V1PLAIN01)", false, kRecord},
      {"kind 9 with host key 1", HidPadsText(kEncryptedKinds[0], "strokes.txt"), HidSettings(kEncryptedKinds[0]), true,
       kScript},
      {"kind 9 without host key 1", HidPadsText(kEncryptedKinds[0], "strokes.txt"), HidSettings(kEncryptedKinds[0]),
       false, kScriptUnderPadKey},
  };
  const std::vector<TDataFrameEx> script = ExpectedHidFrames(kHidCaptureStrokes);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    THidPadHost host(c.pads, ScriptText(kHidCaptureStrokes));
    const auto setPreliminary = host.Function<decltype(&::SetPreliminaryDocumentHash)>("SetPreliminaryDocumentHash");
    const auto wrappedKey = host.Function<decltype(&::GetEncryptedAesKey)>("GetEncryptedAesKey");
    const auto bioDataArray = host.Function<decltype(&::getBioDataArray)>("getBioDataArray");
    const auto freeBioDataArray = host.Function<decltype(&::freeBioDataArray)>("freeBioDataArray");
    host.SetDriverBin(PVPAD_BIN_EMULATION_KEY, certificate.data(), int32_t(certificate.size()));
    host.SetDriverOptions(0x10 | 0x40 | PVPAD_OPT_NO_PAD_SEARCH | PVPAD_OPT_FORCE_EMULATION, 0);
    const uint32_t pad = c.expect == kRecord ? host.Pad("V1PLAIN01") : host.Pad();
    const std::vector<uint8_t> padKey = RandomDataKey();
    if (c.expect != kRecord) {
      host.SetData(pad, PVV_DATA_PUBLIC_KEY1, HostKeys().Public);
      host.SetData(pad, PVV_DATA_DATA_KEY, padKey);
    }
    if (c.hostKey) host.SetDriverBin(PVPAD_BIN_DECRYPTION_KEY, HostKeys().Private.data(), int32_t(HostKeys().Private.size()));
    ASSERT_TRUE(host.Start(c.settings));
    std::vector<uint8_t> h1(32);
    for (size_t i = 0; i < h1.size(); ++i) h1[i] = uint8_t(7 + 5 * i);
    EXPECT_EQ(setPreliminary(h1.data(), 32), 1);
    int32_t length = 0;
    const void* wrapped = wrappedKey(&length);
    ASSERT_EQ(length, 256);
    const std::string f = host.Folder() + "/";
    DecWriteFile(f + "wrapped.bin", std::vector<uint8_t>(static_cast<const uint8_t*>(wrapped),
                                                         static_cast<const uint8_t*>(wrapped) + length));
    ASSERT_TRUE(DecOpenSsl("pkeyutl -decrypt -inkey " + keyFolder + "host.pem -in " + f + "wrapped.bin -out " + f +
                           "inner.bin"));
    ASSERT_TRUE(DecOpenSsl("enc -d -aes-256-ecb -nopad -K " + DecHex(h1) + " -in " + f + "inner.bin -out " + f +
                           "datakey.bin"));
    const std::vector<uint8_t> dataKey = DecReadFile(f + "datakey.bin");
    ASSERT_EQ(dataKey.size(), 32u);

    EXPECT_TRUE(host.WaitPlayback(pad));
    std::vector<TDataFrameEx> expected;
    if (c.expect == kRecord) {
      // The plain record once the script's frames are all in it.
      auto plainRecord = [&] {
        PIDType pid;
        GMTStampType stamp;
        int32_t count = 0;
        TDataFrame* block = nullptr;
        bioDataArray(&pid, &stamp, &count, &block);
        std::vector<TDataFrame> now(block, block + (block ? count : 0));
        freeBioDataArray(&block);
        return now;
      };
      const size_t scriptFrames = V1Frames(kHidCaptureStrokes).size();
      ASSERT_TRUE(test::WaitUntil([&] { return plainRecord().size() >= scriptFrames; }))
          << "the script's " << scriptFrames << " frames did not come in 30 s";
      const std::vector<TDataFrame> record = plainRecord();
      ASSERT_EQ(record.size(), scriptFrames);
      for (const TDataFrame& r : record) {
        TDataFrameEx e{};
        e.x = uint32_t(uint16_t(r.x));
        e.y = uint32_t(uint16_t(r.y));
        e.z = r.z;
        e.LineNumber = r.LineNumber;
        expected.push_back(e);
      }
    } else {
      expected = c.expect == kScript ? script : EncryptedFrames(script, padKey);
    }
    const size_t pairs = (expected.size() + 1) / 2 * 2;
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (host.FramesEx().size() < pairs && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(20ms);
    const std::vector<TDataFrameEx> encrypted = host.FramesEx();
    EXPECT_EQ(encrypted.size(), pairs) << "pairs, an odd frame with a zero partner";
    DecWriteFile(f + "frames.bin", DecPlainBlocks(encrypted));
    ASSERT_TRUE(DecOpenSsl("enc -d -aes-256-ecb -nopad -K " + DecHex(dataKey) + " -in " + f + "frames.bin -out " + f +
                           "frames.plain"));
    EXPECT_EQ(DecReadFile(f + "frames.plain"), DecPlainBlocks(expected));
    EXPECT_TRUE(host.Stop());
  }
}

INSTANTIATE_TEST_SUITE_P(EncryptedKinds, HidDecryption, ::testing::ValuesIn(kEncryptedKinds));

}  // namespace
}  // namespace pvpad::e2e
