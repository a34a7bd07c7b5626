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
      // Last: the pad's answer queue stays blocked behind the one never given.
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

INSTANTIATE_TEST_SUITE_P(EncryptedKinds, HidDecryption, ::testing::ValuesIn(kEncryptedKinds));

}  // namespace
}  // namespace pvpad::e2e
