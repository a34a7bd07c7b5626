// The virtual first-generation pad (kind 6): its 41-byte framing with the
// marker, the key answers after a press, and report 02 pinned by hand-worked
// bytes, its AES by the FIPS-197 vectors and decrypted again with libcrypto.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "Errors.h"
#include "FirstGeneration.h"
#include "PadComApi.h"
#include "Report02Source.h"
#include "VirtualConfig.h"
#include "VirtualHidPad.h"
#include "VirtualPadOfKind.h"
#include "script/StrokeScript.h"

namespace padcom {
namespace {

using namespace std::chrono_literals;
using TBytes = std::vector<uint8_t>;

// Dereferences the lookup result without a check, so the first-generation model must be in the
// table.
const TVirtualModel& V1() { return *FindVirtualModel(pvpad::dkVireoGlyphV1); }

TBytes Hex(const std::string& text) {
  TBytes out;
  // Takes two hex digits at a time; an odd trailing digit is dropped.
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
  return out;
}

TBytes AesDecrypt(const TBytes& key, const uint8_t* block) {
  // The key length picks AES-128 or AES-192. Every other length falls to AES-256.
  const EVP_CIPHER* cipher = key.size() == 16 ? EVP_aes_128_ecb() : key.size() == 24 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // Padding is off and only one 16-byte block is fed. The 32-byte buffer leaves room for the
  // cipher's output, and it is cut to the bytes actually written.
  TBytes out(32);
  int n = 0;
  EVP_DecryptInit_ex(ctx, cipher, nullptr, key.data(), nullptr);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_DecryptUpdate(ctx, out.data(), &n, block, 16);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(std::size_t(n));
  return out;
}

// Plays a parsed script through TReport02Source against an empty ink raster and collects each
// report until Next returns 0. An empty key gives plain reports.
std::vector<TBytes> Reports02(const std::string& script, const TBytes& key = {}) {
  const auto parsed = pvpad::virt::ParseStrokeScript(script);
  EXPECT_TRUE(parsed.Ok());
  TReport02Source source(parsed.Script, V1(), key);
  TInkRaster none(0, 0);
  std::vector<TBytes> reports;
  uint8_t report[TPenReports::kMaxReportSize];
  while (std::size_t n = source.Next(none, report)) reports.emplace_back(report, report + n);
  return reports;
}

// Two points 2 ms apart, then the pen lifts at 8 ms: reports at 0, 4 and 8 ms.
constexpr const char* kTick = "units device\npen down\nmove 100 200 30 0\nmove 3000 820 255 2\nsleep 6\npen up\n";

TEST(VirtualFirstGeneration, AHandWorkedReport02) {
  const auto reports = Reports02(kTick);
  ASSERT_EQ(reports.size(), 3u);
  // Byte 0 is 1 for a plain report and byte 1 counts 0, 1, 2. Two samples follow, each a word that
  // is 1 while the pen is down, then x, y and pressure as 16-bit little-endian values. The second
  // point is 3000 = 0x0BB8 and 820 = 0x0334. Bytes 18 and 19 carry the marker.
  EXPECT_EQ(reports[0], (TBytes{1, 0, 1, 0, 100, 0, 200, 0, 30, 0, 1, 0, 0xB8, 0x0B, 0x34, 0x03, 255, 0, 0xF0, 0xA5}));
  // Report 1 at 4 ms has no new point, so both of its slots repeat the last one.
  EXPECT_EQ(reports[1], (TBytes{1, 1, 1, 0, 0xB8, 0x0B, 0x34, 0x03, 255, 0, 1, 0, 0xB8, 0x0B, 0x34, 0x03, 255, 0, 0xF0,
                                0xA5}));
  // After the pen lifts at 8 ms, every sample byte is zero.
  EXPECT_EQ(reports[2], (TBytes{1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0xA5}));
  // Normal units scale onto 0..3098 x 0..825, pressure 0..255.
  const auto normal = Reports02("pen down\nmove 10000 5000 1000 0\nsleep 4\npen up\n");
  ASSERT_EQ(normal.size(), 2u);
  // 10000 scales to 3098 (0x0C1A). 5000 of 10000 gives 825 x 5000 / 10000 = 412.5, truncated to
  // 412 (0x019C), and pressure 1000 becomes 255.
  EXPECT_EQ(normal[0], (TBytes{1, 0, 1, 0, 0x1A, 0x0C, 0x9C, 0x01, 255, 0, 1, 0, 0x1A, 0x0C, 0x9C, 0x01, 255, 0, 0xF0,
                               0xA5}));
}

TEST(VirtualFirstGeneration, EncryptedReportsAreAesEcbOfThePlainBlock) {
  // FIPS-197 appendix C: plaintext 00112233..ff under keys 000102.. of 16, 24 and 32 bytes.
  const TBytes plain = Hex("00112233445566778899aabbccddeeff");
  const struct {
    std::string key, cipher;
  } vectors[] = {{"009e604a6e419cd6a010ed980eea3d8a", "69c4e0d86a7b0430d8cdb78070b4c55a"},
                 {"009e604a6e419cd6a010ed980eea3d8a1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
                 {"009e604a6e419cd6a010ed980eea3d8a101112131415161718191a1b1c1d1e1f",
                  "8ea2b7ca516745bfeafc49904b496089"}};
  for (const auto& v : vectors) {
    TBytes block = plain;
    // EncryptBlock encrypts the 16 bytes in place with the key's AES size.
    ASSERT_TRUE(TReport02Source::EncryptBlock(Hex(v.key), block.data()));
    EXPECT_EQ(block, Hex(v.cipher)) << v.key.size() / 2;
  }
  TBytes block = plain;
  // A 20-byte key is refused and leaves the block untouched.
  EXPECT_FALSE(TReport02Source::EncryptBlock(TBytes(20, 1), block.data()));
  EXPECT_EQ(block, plain);

  const TBytes key = Hex("2b7e151628aed2a6abf7158809cf4f3c");
  const auto plainReports = Reports02(kTick);
  const auto encrypted = Reports02(kTick, key);
  ASSERT_EQ(encrypted.size(), plainReports.size());
  for (std::size_t i = 0; i < encrypted.size(); ++i) {
    // Encryption changes byte 0 from 1 to 2, keeps the counter in byte 1, and encrypts bytes 2 to
    // 17 as one AES block.
    EXPECT_EQ(encrypted[i][0], 2) << i;
    EXPECT_EQ(encrypted[i][1], plainReports[i][1]) << i;
    EXPECT_EQ(TBytes(encrypted[i].begin() + 18, encrypted[i].end()), (TBytes{0xF0, 0xA5})) << "the marker stays plain";
    EXPECT_NE(TBytes(encrypted[i].begin() + 2, encrypted[i].begin() + 18),
              TBytes(plainReports[i].begin() + 2, plainReports[i].begin() + 18));
    // ECB decryption of bytes 2 to 17 with libcrypto recovers the plain report's block.
    EXPECT_EQ(AesDecrypt(key, encrypted[i].data() + 2), TBytes(plainReports[i].begin() + 2, plainReports[i].begin() + 18))
        << i;
  }
}

// A pad in process with its answers and the reports of interface 0.
class FirstGenerationPad : public ::testing::Test {
 protected:
  // A first-generation pad config with a fixed serial, plus the script and AES key under test.
  static TVirtualPadConfig Config(const std::string& script = {}, const TBytes& key = {}) {
    TVirtualPadConfig c = PadConfigOfKind(pvpad::dkVireoGlyphV1, "V1SERIAL7");
    c.ScriptText = script;
    c.AesKey = key;
    return c;
  }
  void Make(const std::string& script = {}, const TBytes& key = {}) {
    pad = std::make_unique<TVirtualHidPad>(1, Config(script, key));
    // The handler is registered with this fixture as its object, so Received can find the report
    // list.
    pad->Channel(0).SetHandler(&Received, this);
    pad->Channel(0).SetEnabled(true);
  }
  static void Received(void* object, uint32_t, uint32_t, const uint8_t* data, uint32_t length) {
    auto* self = static_cast<FirstGenerationPad*>(object);
    // Reports can arrive on a thread other than the test's, so they are appended under the mutex.
    std::scoped_lock lock(self->mutex);
    self->reports.emplace_back(data, data + length);
  }
  // A command as the driver frames it: 41 bytes, marker at 39-40.
  static TBytes Command(uint8_t command, uint8_t param = 0, const TBytes& payload = {}) {
    TBytes c(41, 0);
    c[1] = command;
    c[2] = param;
    c[5] = uint8_t(payload.size());
    std::copy(payload.begin(), payload.end(), c.begin() + 7);
    c[39] = 0xF0;
    c[40] = 0xA5;
    return c;
  }
  void Send(const TBytes& command) { pad->SetFeature(0, command.data(), uint32_t(command.size())); }
  // The next readable answer, or empty.
  TBytes Next() {
    TBytes answer(65);
    if (!pad->GetFeature(0, answer.data(), 65)) return {};
    return answer;
  }
  // The answer's length byte is set apart from the payload, so an answer can claim length 7 while
  // its bytes stay zero.
  static TBytes Expected(uint8_t command, uint8_t param, const TBytes& payload = {}, uint16_t length = 0) {
    TBytes a(65, 0);
    a[1] = command;
    a[2] = param;
    a[5] = uint8_t(length);
    std::copy(payload.begin(), payload.end(), a.begin() + 7);
    a[39] = 0xF0;
    a[40] = 0xA5;
    return a;
  }
  // Acts as a button press on the pad.
  void Press() { pad->SetValue(PVV_VALUE_PRESS, 0); }
  std::vector<TBytes> Reports() {
    std::scoped_lock lock(mutex);
    // Returns a copy taken under the lock.
    return reports;
  }
  // The reports delivered once the playback ended and the channel handed out `count`.
  std::vector<TBytes> Delivered(std::size_t count) {
    // Waits up to 5 s for the playback to end, then polls up to 5 s more until `count` reports
    // have been handed out. It returns whatever arrived either way.
    EXPECT_TRUE(pad->WaitPlayback(5000));
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (Reports().size() < count && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
    return Reports();
  }

  std::unique_ptr<TVirtualHidPad> pad;
  std::mutex mutex;
  std::vector<TBytes> reports;
};

TEST_F(FirstGenerationPad, OnlyFortyOneByteCommandsWithTheMarkerAreAnswered) {
  Make();
  TBytes long65 = Command(16);
  long65.resize(65, 0);
  TBytes noMarker = Command(16);
  noMarker[39] = 0;
  TBytes swapped = Command(16);
  std::swap(swapped[39], swapped[40]);
  TBytes short40 = Command(16);
  short40.resize(40);
  const struct {
    const char* what;
    TBytes command;
    bool answered;
  } cases[] = {{"65 bytes", long65, false},         {"no marker", noMarker, false}, {"marker swapped", swapped, false},
               {"40 bytes", short40, false},        {"41 bytes with the marker", Command(16), true}};
  for (const auto& c : cases) {
    Send(c.command);
    const TBytes answer = Next();
    if (c.answered) {
      const std::string serial = "V1SERIAL7";
      // Command 16 answers the 9-byte serial, with length 9 in byte 5.
      EXPECT_EQ(answer, Expected(16, 0, TBytes(serial.begin(), serial.end()), 9)) << c.what;
    } else {
      EXPECT_TRUE(answer.empty()) << c.what;
    }
  }
  // Recorded all the same, at their true lengths.
  ASSERT_EQ(pad->CommandCount(), 5u);
  const std::size_t lengths[] = {65, 41, 41, 40, 41};
  for (std::size_t i = 0; i < 5; ++i) {
    TBytes data;
    uint64_t stamp = 0;
    ASSERT_TRUE(pad->Command(i, data, stamp));
    EXPECT_EQ(data.size(), lengths[i]) << i;
  }
  // An ignored mode command plays nothing.
  TBytes sign65 = Command(1, 0);
  sign65.resize(65, 0);
  Send(sign65);
  EXPECT_TRUE(Next().empty());
}

TEST_F(FirstGenerationPad, ClockAndModeAnswersInTheFirstGenerationsLayout) {
  Make();
  // The value is seconds since some epoch; false marks the clock as set.
  pad->SetClock(850745159, false);  // Wednesday 2026-12-16 14:05:59
  Send(Command(12));
  // The answer holds the clock's seven bytes with length 7.
  EXPECT_EQ(Next(), Expected(12, 0, {0x59, 0x05, 0x14, 0x03, 0x16, 0x12, 0x26}, 7));
  // Written as the driver writes it: Length 7, the same seven bytes.
  Send(Command(11, 0, {0x30, 0x45, 0x09, 0x01, 0x04, 0x01, 0x27}));  // Monday 2027-01-04 09:45:30
  EXPECT_EQ(Next(), Expected(11, 0));
  Send(Command(12));
  // The seven written bytes read back unchanged.
  EXPECT_EQ(Next(), Expected(12, 0, {0x30, 0x45, 0x09, 0x01, 0x04, 0x01, 0x27}, 7));
  pad->SetClock(0, true);
  Send(Command(12));
  EXPECT_EQ(Next(), Expected(12, 0, {}, 7)) << "no clock value: seven zero bytes";
  Send(Command(1, 1));
  // The mode command is answered with its parameter echoed.
  EXPECT_EQ(Next(), Expected(1, 1));
}

TEST_F(FirstGenerationPad, SignModePlaysReport02UnderThePadsKey) {
  const TBytes key = Hex("009e604a6e419cd6a010ed980eea3d8a1011121314151617");
  Make(kTick, key);
  // Mode 0 is answered at once and starts playing the script.
  Send(Command(1, 0));
  EXPECT_EQ(Next(), Expected(1, 0));
  const auto want = Reports02(kTick, key);
  const auto got = Delivered(want.size());
  // The delivered reports match, byte for byte, what Reports02 builds from the same script under
  // the same key.
  ASSERT_EQ(got, want);
  // Byte 0 of 2 marks an encrypted report.
  EXPECT_EQ(got[0][0], 2);
  TBytes stored;
  stored = pad->GetData(PVV_DATA_AES_KEY);
  EXPECT_EQ(stored, key);
}

TEST_F(FirstGenerationPad, AKeyWriteIsAnsweredAndTakenAfterAPress) {
  Make(kTick);
  const TBytes key(32, 0x5A);
  Send(Command(6, 0, TBytes(20, 1)));  // a length AES does not take: ignored
  Press();
  // The ignored 20-byte write leaves no answer waiting, so the press gives nothing.
  EXPECT_TRUE(Next().empty());
  Send(Command(6, 0, key));
  EXPECT_TRUE(Next().empty()) << "nothing before the press";
  EXPECT_TRUE(pad->GetData(PVV_DATA_AES_KEY).empty());
  Press();
  // After the press the write is answered with parameter 2, and the key is taken.
  EXPECT_EQ(Next(), Expected(6, 2));
  EXPECT_EQ(pad->GetData(PVV_DATA_AES_KEY), key);
  Press();
  EXPECT_TRUE(Next().empty()) << "a press with nothing waiting";
  // The next signature comes under the new key.
  Send(Command(1, 0));
  // Reads away the mode command's answer.
  Next();
  EXPECT_EQ(Delivered(3), Reports02(kTick, key));
}

TEST_F(FirstGenerationPad, SyncAnswersNotYetUntilAPressThenTheKey) {
  const TBytes key = Hex("2b7e151628aed2a6abf7158809cf4f3c");
  Make({}, key);
  Send(Command(7));
  // The sync command is answered with parameter 0 at once, and nothing more follows until a press.
  EXPECT_EQ(Next(), Expected(7, 0));
  EXPECT_TRUE(Next().empty());
  Press();
  // After the press the answer has parameter 1 and carries the 16-byte key with length 16.
  EXPECT_EQ(Next(), Expected(7, 1, key, 16));
  // A mode command ends the wait: a later press gives nothing.
  Send(Command(7));
  EXPECT_EQ(Next(), Expected(7, 0));
  Send(Command(1, 1));
  EXPECT_EQ(Next(), Expected(1, 1));
  Press();
  // The mode command cancelled the waiting sync, so this press answers nothing.
  EXPECT_TRUE(Next().empty());
  // A pad without a key confirms none.
  ASSERT_TRUE(pad->GetData(PVV_DATA_AES_KEY) == key);
  pad->SetData(PVV_DATA_AES_KEY, {});
  Send(Command(7));
  Next();
  Press();
  // With the key cleared, the confirmation has parameter 1 and no key bytes.
  EXPECT_EQ(Next(), Expected(7, 1));
  // A 17-byte key, not an AES size, throws TPcError.
  EXPECT_THROW(pad->SetData(PVV_DATA_AES_KEY, TBytes(17, 1)), TPcError);
}

TEST_F(FirstGenerationPad, TheScriptsButtonPressesWhileTheSyncWaits) {
  const TBytes key(16, 0x11);
  // The script's button press comes 60 ms after playback starts.
  Make("sleep 60\nbutton 2 press\n", key);
  const auto sent = std::chrono::steady_clock::now();
  Send(Command(7));
  EXPECT_EQ(Next(), Expected(7, 0));
  TBytes answer;
  while (answer.empty() && std::chrono::steady_clock::now() < sent + 5s) {
    answer = Next();
    if (answer.empty()) std::this_thread::sleep_for(1ms);
  }
  // The confirmation comes no sooner than the script's 60 ms sleep, so the scripted press, not a
  // test press, ended the wait.
  EXPECT_GE(std::chrono::steady_clock::now() - sent, 60ms);
  EXPECT_EQ(answer, Expected(7, 1, key, 16));
}

TEST(VirtualFirstGenerationPadsFile, TheKeyIsHexOfAnAesSize) {
  const std::string head = "[hid v1]\nkind = vireoGlyph V1\nserial = 1\nrelease = 0x0200\n";
  // The hex is read case-insensitively.
  const auto pads = ParseVirtualPads(head + "aeskey = 000102030405060708090a0B0C0D0E0F\n");
  ASSERT_EQ(pads.size(), 1u);
  EXPECT_EQ(pads[0].AesKey, Hex("009e604a6e419cd6a010ed980eea3d8a"));
  // The release is read as a hex number.
  EXPECT_EQ(pads[0].Release, 0x0200u);
  // Without an aeskey line the key stays empty.
  EXPECT_TRUE(ParseVirtualPads(head)[0].AesKey.empty());
  // Refused keys: 31 digits (odd), 17 bytes, non-hex digits, and 20 bytes.
  for (const std::string bad : {"0001020304050607080910111213141", "00010203040506070809101112131415ff",
                                "zz0102030405060708090a0b0c0d0e0f", "0001020304050607080910111213141516171819"}) {
    EXPECT_THROW(ParseVirtualPads(head + "aeskey = " + bad + "\n"), TPcError) << bad;
  }
}

}  // namespace
}  // namespace padcom
