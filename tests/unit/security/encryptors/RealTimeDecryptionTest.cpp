// The real-time decryptor against a virtual encrypting pad of the built
// pad-communication library: the pad wraps its data key, the decryptor
// unwraps it with the host's key from the openssl command, and pen reports
// decrypt to what `openssl enc` says.
#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <thread>
#include <tuple>
#include <vector>

#include "KeyTestSupport.h"
#include "PadComApi.h"
#include "PadComFixture.h"
#include "devices/hid/HidInputVGV3.h"
#include "driver/LibraryRoot.h"
#include "record/BioData.h"
#include "security/encryptors/OpenSsl.h"
#include "security/encryptors/RealTimeDecryption.h"
#include "state/DriverGlobals.h"

namespace pvpad::test {
namespace {

constexpr const char* kRtPad =
    "[hid v3]\n"
    "kind = vireoGlyph V3\n"
    "serial = 123456789\n";

std::string RtHex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

std::string RtSeeded(size_t size, unsigned seed) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = char((seed * 131 + i * 29 + (i * i) % 7) & 0xFF);
  return s;
}

class RealTimeDecryption : public PadComFixture {
 protected:
  static void SetUpTestSuite() {
    host_ = new TOpenSslKeyFiles(MakeOpenSslKeys(2048));
    other_ = new TOpenSslKeyFiles(MakeOpenSslKeys(1024));
  }
  static void TearDownTestSuite() {
    delete host_;
    delete other_;
  }
  void SetUp() override {
    InstallLibraryRoot(&root_);
    ASSERT_TRUE(InitOpenSsl());
    DriverGlobals& g = Globals();
    g.BioDataLock = std::make_unique<std::mutex>();
    g.globBioData = std::make_unique<TBioData>();
    LoadWith(kRtPad);
    setData_ = Fn<decltype(&PvVirtualSetData)>("PvVirtualSetData");
    getData_ = Fn<decltype(&PvVirtualGetData)>("PvVirtualGetData");
    uint32_t handle = 0;
    ASSERT_EQ(Fn<decltype(&PvVirtualFindDevice)>("PvVirtualFindDevice")("123456789", &handle), 0u);
    device_ = handle;
    pad_ = std::make_unique<THidInputVGV3>("123456789", *padCom_);
    ASSERT_TRUE(pad_->Open());
    // The pad-data log registers itself when first used: before any recorder.
    GetPadFileLog();
  }
  void TearDown() override {
    pad_.reset();
    PadComFixture::TearDown();
    InstallLibraryRoot(nullptr);
  }

  bool SetPadData(uint32_t key, const std::string& bytes) {
    return setData_(device_, key, reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size())) == 0;
  }
  std::string PadData(uint32_t key) {
    uint32_t length = 0;
    EXPECT_EQ(getData_(device_, key, nullptr, 0, &length), 0u);
    std::string data(length, '\0');
    EXPECT_EQ(getData_(device_, key, reinterpret_cast<uint8_t*>(data.data()), length, &length), 0u);
    return data;
  }
  // `openssl enc` over bytes, no padding.
  static std::string Enc(const std::string& args, const std::string& input) {
    const std::string in = host_->folder + "/enc.in", out = host_->folder + "/enc.out";
    WriteFileBytes(in, input);
    std::remove(out.c_str());
    EXPECT_TRUE(OpenSslCommand("enc " + args + " -nopad -in " + in + " -out " + out)) << args;
    return ReadFileBytes(out);
  }
  static std::string PublicEncrypt(const std::string& input) {
    const std::string in = host_->folder + "/rsa.in", out = host_->folder + "/rsa.out";
    WriteFileBytes(in, input);
    std::remove(out.c_str());
    EXPECT_TRUE(OpenSslCommand("pkeyutl -encrypt -pubin -inkey " + host_->folder + "/pub.pem -in " + in + " -out " +
                               out));
    return ReadFileBytes(out);
  }
  // A pen report with samples and a raster fragment, and its encrypted form.
  static std::string PlainReport(unsigned seed) {
    std::string report = RtSeeded(64, seed);
    report[0] = 3;
    return report;
  }
  static std::string Encrypted(const std::string& plain, const std::string& dataKey) {
    const int bits = int(dataKey.size()) * 8;
    std::string report = plain;
    report.replace(2, 16, Enc("-aes-" + std::to_string(bits) + "-ecb -K " + RtHex(dataKey), plain.substr(2, 16)));
    return report;
  }
  std::string Decrypt(TRealTimeDecryptor& d, const std::string& report, bool* decrypted = nullptr) {
    std::string out(64, '\0');
    const bool done = d.DecryptReport(reinterpret_cast<const uint8_t*>(report.data()),
                                      reinterpret_cast<uint8_t*>(out.data()));
    if (decrypted) *decrypted = done;
    return out;
  }
  std::vector<int> FeatureCommands() {
    uint32_t count = 0;
    EXPECT_EQ(commandCount(device_, &count), 0u);
    std::vector<int> commands;
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t data[65];
      uint32_t length = 0;
      uint64_t stamp = 0;
      EXPECT_EQ(getCommand(device_, i, data, sizeof data, &length, &stamp), 0u);
      commands.push_back(data[1]);
    }
    return commands;
  }

  static TOpenSslKeyFiles* host_;
  static TOpenSslKeyFiles* other_;
  TLibraryRoot root_;
  decltype(&PvVirtualSetData) setData_ = nullptr;
  decltype(&PvVirtualGetData) getData_ = nullptr;
  uint32_t device_ = 0;
  std::unique_ptr<THidInputVGV3> pad_;
};
TOpenSslKeyFiles* RealTimeDecryption::host_ = nullptr;
TOpenSslKeyFiles* RealTimeDecryption::other_ = nullptr;

// The pad's wrapped key unwraps; reports decrypt to `openssl enc -d`'s
// plain text in bytes 2 to 17 with the rest copied; after Reset they pass.
TEST_F(RealTimeDecryption, ThePadsDataKeyDecryptsItsReportsUntilReset) {
  const std::string dataKey = RtSeeded(32, 1);
  ASSERT_TRUE(SetPadData(PVV_DATA_DATA_KEY, dataKey));
  ASSERT_TRUE(SetPadData(PVV_DATA_PUBLIC_KEY1, host_->publicPem));
  TRealTimeDecryptor d;
  EXPECT_EQ(d.PenReportAction(), THidPenAction::Pass);
  const size_t before = FeatureCommands().size();
  ASSERT_TRUE(d.PrepareDecryption(*pad_, host_->privatePem));
  EXPECT_TRUE(d.Active());
  EXPECT_EQ(d.PenReportAction(), THidPenAction::Decrypt);
  const std::vector<int> sent = FeatureCommands();
  EXPECT_EQ(std::vector<int>(sent.begin() + std::ptrdiff_t(before), sent.end()), (std::vector<int>{20, 36, 56, 24}));
  EXPECT_EQ(PadData(PVV_DATA_PRE_HASH), std::string(32, '\0'));

  for (unsigned seed : {2u, 3u, 4u}) {
    const std::string plain = PlainReport(seed);
    const std::string encrypted = Encrypted(plain, dataKey);
    ASSERT_NE(encrypted, plain);
    // The oracle's decryption of the block gives the plain one back.
    EXPECT_EQ(Enc("-d -aes-256-ecb -K " + RtHex(dataKey), encrypted.substr(2, 16)), plain.substr(2, 16));
    bool decrypted = false;
    EXPECT_EQ(Decrypt(d, encrypted, &decrypted), plain);
    EXPECT_TRUE(decrypted);
  }

  d.Reset();
  EXPECT_FALSE(d.Active());
  EXPECT_EQ(d.PenReportAction(), THidPenAction::Pass);
  const std::string encrypted = Encrypted(PlainReport(5), dataKey);
  bool decrypted = true;
  EXPECT_EQ(Decrypt(d, encrypted, &decrypted), encrypted);
  EXPECT_FALSE(decrypted);
}

TEST_F(RealTimeDecryption, ASecondPreparationReplacesTheKeyAndAFailedOneKeepsNone) {
  ASSERT_TRUE(SetPadData(PVV_DATA_PUBLIC_KEY1, host_->publicPem));
  const std::string first = RtSeeded(32, 11), second = RtSeeded(32, 12);
  TRealTimeDecryptor d;
  ASSERT_TRUE(SetPadData(PVV_DATA_DATA_KEY, first));
  ASSERT_TRUE(d.PrepareDecryption(*pad_, host_->privatePem));
  const std::string plain = PlainReport(13);
  EXPECT_EQ(Decrypt(d, Encrypted(plain, first)), plain);

  d.Reset();
  ASSERT_TRUE(SetPadData(PVV_DATA_DATA_KEY, second));
  ASSERT_TRUE(d.PrepareDecryption(*pad_, host_->privatePem));
  EXPECT_EQ(Decrypt(d, Encrypted(plain, second)), plain);
  EXPECT_NE(Decrypt(d, Encrypted(plain, first)), plain) << "the first capture's key is gone";

  // Another host key: False, and the key of the capture before is not kept.
  test::TLogRecorder log;
  EXPECT_FALSE(d.PrepareDecryption(*pad_, other_->privatePem));
  EXPECT_FALSE(d.Active());
  const std::string encrypted = Encrypted(plain, second);
  EXPECT_EQ(Decrypt(d, encrypted), encrypted);
  EXPECT_TRUE(log.HasLineStartingWith("TRealTimeDecryptor.PrepareDecryption: the data key cannot be unwrapped"));
  // Text that is no key at all.
  EXPECT_FALSE(d.PrepareDecryption(*pad_, std::string("\x01\x02\x03\x04", 4)));
  EXPECT_FALSE(d.PrepareDecryption(*pad_, ""));
}

// Without public key 1 the pad hands out what RAM id 0 holds: keys wrapped
// by the openssl command, of every length.
TEST_F(RealTimeDecryption, OnlyWholeAesKeysAreTaken) {
  const struct {
    size_t unwrapped;
    bool taken;
  } cases[] = {{32, true}, {16, true}, {24, false}, {31, false}, {48, false}, {8, false}};
  const std::string zeroKey = RtHex(std::string(32, '\0'));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unwrapped);
    const std::string key = RtSeeded(c.unwrapped, unsigned(c.unwrapped));
    // The pad's AES step covers whole blocks only; a ragged key is wrapped raw.
    const std::string aes = c.unwrapped % 16 == 0 ? Enc("-aes-256-ecb -K " + zeroKey, key) : key;
    ASSERT_TRUE(SetPadData(PVV_DATA_RAM_ID + 0, PublicEncrypt(aes)));
    TRealTimeDecryptor d;
    test::TLogRecorder log;
    EXPECT_EQ(d.PrepareDecryption(*pad_, host_->privatePem), c.taken);
    EXPECT_EQ(d.Active(), c.taken);
    if (c.taken) {
      const std::string plain = PlainReport(unsigned(c.unwrapped) + 100);
      EXPECT_EQ(Decrypt(d, Encrypted(plain, key)), plain);
    } else if (c.unwrapped % 16 == 0) {
      EXPECT_EQ(log.Count("TRealTimeDecryptor.PrepareDecryption: an unwrapped data key of " +
                          std::to_string(c.unwrapped) + " bytes is refused."),
                1);
    }
  }
}

// The answer to the zero hash is what makes the wrapping known: without it,
// or without a wrapped key, no decryption.
TEST_F(RealTimeDecryption, APadThatDoesNotTakeTheHashOrGivesNoKeyFails) {
  ASSERT_TRUE(SetPadData(PVV_DATA_DATA_KEY, RtSeeded(32, 21)));
  ASSERT_TRUE(SetPadData(PVV_DATA_PUBLIC_KEY1, host_->publicPem));
  TRealTimeDecryptor d;
  d.MarkPending();
  EXPECT_EQ(d.PenReportAction(), THidPenAction::Hold);
  {
    test::TLogRecorder log;
    ASSERT_EQ(fault(device_, PVV_DROP_ANSWER, 1), 0u);
    EXPECT_FALSE(d.PrepareDecryption(*pad_, host_->privatePem));
    EXPECT_EQ(log.Count("TRealTimeDecryptor.PrepareDecryption: the pad did not take the preliminary hash."), 1);
  }
  // Still pending: the capture start drops what was held and resets.
  EXPECT_EQ(d.PenReportAction(), THidPenAction::Hold);
  // The transfer RAM is cleared but nothing is copied into it.
  ASSERT_TRUE(SetPadData(PVV_DATA_PUBLIC_KEY1, ""));
  ASSERT_TRUE(SetPadData(PVV_DATA_RAM_ID + 0, ""));
  EXPECT_FALSE(d.PrepareDecryption(*pad_, host_->privatePem));
  // A hash of another size leaves the pad without one to wrap under.
  ASSERT_TRUE(SetPadData(PVV_DATA_PUBLIC_KEY1, host_->publicPem));
  ASSERT_TRUE(d.PrepareDecryption(*pad_, host_->privatePem));
  EXPECT_EQ(d.PenReportAction(), THidPenAction::Decrypt);
  EXPECT_FALSE(d.Pending());
  const uint8_t hash20[32] = {};
  EXPECT_FALSE(pad_->SetPreliminaryDocumentHash(hash20, 20));
}

// Nothing secret reaches the log: not the host's key, not the data key, not
// a decrypted sample.
TEST_F(RealTimeDecryption, NoKeyOrSampleReachesTheLog) {
  const std::string dataKey = RtSeeded(32, 31);
  ASSERT_TRUE(SetPadData(PVV_DATA_DATA_KEY, dataKey));
  ASSERT_TRUE(SetPadData(PVV_DATA_PUBLIC_KEY1, host_->publicPem));
  test::TLogRecorder log;
  TRealTimeDecryptor d;
  ASSERT_TRUE(d.PrepareDecryption(*pad_, host_->privatePem));
  const std::string plain = PlainReport(32);
  ASSERT_EQ(Decrypt(d, Encrypted(plain, dataKey)), plain);
  EXPECT_FALSE(d.PrepareDecryption(*pad_, other_->privatePem));
  EXPECT_TRUE(log.HasLineStartingWith("TRealTimeDecryptor.PrepareDecryption: the data key cannot be unwrapped"));
  const std::string keyHex = RtHex(dataKey), sampleHex = RtHex(plain.substr(2, 16));
  const std::string pemLine = host_->privatePem.substr(host_->privatePem.find('\n') + 1, 40);
  for (const std::string& line : log.Lines()) {
    std::string upper = line;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(upper.find(keyHex.substr(0, 16)), std::string::npos) << line;
    EXPECT_EQ(upper.find(sampleHex.substr(0, 16)), std::string::npos) << line;
    EXPECT_EQ(line.find(pemLine), std::string::npos) << line;
  }
}

// A thread feeds reports through the pen-data handler while this one resets
// and prepares again and again: every report ends held, decrypted or passed,
// never half of one, and nothing is recorded twice.
TEST_F(RealTimeDecryption, HandlerThreadAgainstResetAndPreparation) {
  const std::string dataKey = RtSeeded(32, 41);
  ASSERT_TRUE(SetPadData(PVV_DATA_DATA_KEY, dataKey));
  ASSERT_TRUE(SetPadData(PVV_DATA_PUBLIC_KEY1, host_->publicPem));
  TRealTimeDecryptor d;
  pad_->SetPenDecryption(&d);

  // Samples unique by x; each report's plain and encrypted points.
  constexpr int kReports = 600;
  std::vector<std::string> encrypted(kReports);
  std::map<std::tuple<uint32_t, uint32_t, uint32_t>, int> plainPoint, cipherPoint;
  auto points = [](const std::string& r, int i) {
    const auto* b = reinterpret_cast<const uint8_t*>(r.data()) + 2 + 8 * i;
    return std::make_tuple(uint32_t(b[2] | b[3] << 8), uint32_t(b[4] | b[5] << 8), uint32_t(b[6] | b[7] << 8));
  };
  std::string block;
  for (int k = 0; k < kReports; ++k) {
    std::string plain(64, '\0');
    plain[0] = 3;
    plain[1] = char(k);
    for (int i = 0; i < 2; ++i) {
      const int x = 2 * k + i + 1;
      const uint8_t sample[8] = {1, 0, uint8_t(x), uint8_t(x >> 8), 7, 0, 9, 0};
      std::memcpy(plain.data() + 2 + 8 * i, sample, 8);
    }
    block += plain.substr(2, 16);
    encrypted[k] = plain;
    for (int i = 0; i < 2; ++i) plainPoint[points(plain, i)] = k;
  }
  const std::string cipher = Enc("-aes-256-ecb -K " + RtHex(dataKey), block);
  ASSERT_EQ(cipher.size(), block.size());
  for (int k = 0; k < kReports; ++k) {
    encrypted[k].replace(2, 16, cipher.substr(size_t(k) * 16, 16));
    for (int i = 0; i < 2; ++i) cipherPoint[points(encrypted[k], i)] = k;
  }

  std::atomic<bool> fed{false};
  std::thread feeder([&] {
    for (int k = 0; k < kReports; ++k) {
      pad_->OnHIDData(pad_->Device(), 0, reinterpret_cast<const uint8_t*>(encrypted[size_t(k)].data()), 64);
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    fed = true;
  });
  int rounds = 0;
  while (!fed || rounds < 2) {
    d.Reset();
    d.MarkPending();
    EXPECT_TRUE(d.PrepareDecryption(*pad_, host_->privatePem));
    pad_->ReleaseHeldPenReports();
    ++rounds;
  }
  feeder.join();
  pad_->ReleaseHeldPenReports();
  EXPECT_EQ(pad_->HeldPenReports(), 0u);
  pad_->SetPenDecryption(nullptr);

  std::vector<int> seen(kReports, 0);
  const TFramesEx& frames = Globals().globBioData->InputFrames;
  ASSERT_EQ(frames.size() % 2, 0u);
  size_t decrypted = 0;
  for (size_t f = 0; f < frames.size(); f += 2) {
    const auto first = std::make_tuple(frames[f].x, frames[f].y, frames[f].z);
    const auto second = std::make_tuple(frames[f + 1].x, frames[f + 1].y, frames[f + 1].z);
    const bool plain = plainPoint.count(first) != 0;
    const auto& table = plain ? plainPoint : cipherPoint;
    ASSERT_TRUE(table.count(first) && table.count(second)) << "frame " << f << " is neither form";
    ASSERT_EQ(table.at(first), table.at(second)) << "both points of one report, in one form";
    ++seen[size_t(table.at(first))];
    decrypted += plain ? 1 : 0;
  }
  for (int k = 0; k < kReports; ++k) EXPECT_LE(seen[size_t(k)], 1) << "report " << k;
  EXPECT_GT(decrypted, 0u);
  EXPECT_GE(rounds, 2);
}

// The virtual pad's wrapping, read back by the openssl command alone: RSA
// under public key 1, inside it AES-256-ECB under the last preliminary hash.
TEST_F(RealTimeDecryption, ThePadWrapsItsDataKeyUnderTheHashAndPublicKey1) {
  const std::string dataKey = RtSeeded(32, 51);
  ASSERT_TRUE(SetPadData(PVV_DATA_DATA_KEY, dataKey));
  EXPECT_EQ(PadData(PVV_DATA_DATA_KEY), dataKey);
  EXPECT_FALSE(SetPadData(PVV_DATA_DATA_KEY, dataKey.substr(0, 31)));
  EXPECT_FALSE(SetPadData(PVV_DATA_PUBLIC_KEY1, "-----BEGIN PUBLIC KEY-----\nnone\n-----END PUBLIC KEY-----\n"));
  // Without public key 1: RAM id 0 as set.
  EXPECT_EQ(pad_->GetEncryptedAesKey(), PadData(PVV_DATA_RAM_ID + 0));
  // With it but no preliminary hash yet: nothing to wrap under, so no data.
  ASSERT_TRUE(SetPadData(PVV_DATA_PUBLIC_KEY1, host_->publicPem));
  EXPECT_EQ(pad_->GetEncryptedAesKey(), "");

  // Both PEM forms of the public key: PKCS#1 and SubjectPublicKeyInfo.
  const std::string spki = host_->folder + "/spki.pem";
  ASSERT_TRUE(OpenSslCommand("rsa -in " + host_->folder + "/priv.pem -pubout -out " + spki));
  const std::string hash = RtSeeded(32, 52);
  for (const std::string& publicKey : {host_->publicPem, ReadFileBytes(spki)}) {
    ASSERT_TRUE(SetPadData(PVV_DATA_PUBLIC_KEY1, publicKey));
    ASSERT_TRUE(pad_->SetPreliminaryDocumentHash(reinterpret_cast<const uint8_t*>(hash.data()), 32));
    const std::string wrapped = pad_->GetEncryptedAesKey();
    ASSERT_EQ(wrapped.size(), 256u);
    const std::string in = host_->folder + "/wrapped.bin", out = host_->folder + "/aes.bin";
    WriteFileBytes(in, wrapped);
    ASSERT_TRUE(OpenSslCommand("pkeyutl -decrypt -inkey " + host_->folder + "/priv.pem -in " + in + " -out " + out));
    EXPECT_EQ(Enc("-d -aes-256-ecb -K " + RtHex(hash), ReadFileBytes(out)), dataKey);
  }
}

// The prepared schedule gives the encryptor's bytes.
TEST(BlockAESPreparedKey, GivesTheEncryptorsBytes) {
  for (size_t keySize : {16u, 24u, 32u, 5u}) {
    TEncKey key;
    const std::string bytes = RtSeeded(keySize, unsigned(keySize));
    key.SetData1(bytes.data(), uint16_t(bytes.size()));
    const std::string data = RtSeeded(64, 99);
    TBlockAESEncryptor encryptor;
    TEncBlock once;
    ASSERT_EQ(encryptor.Decrypt(once, data.data(), 64, key), 64);
    TBlockAESPreparedKey prepared;
    prepared.Prepare(key, false);
    uint8_t out[64];
    ASSERT_EQ(encryptor.Decrypt(out, data.data(), 64, prepared), 64);
    EXPECT_TRUE(std::equal(out, out + 64, once.get())) << keySize;
    EXPECT_EQ(encryptor.Decrypt(out, data.data(), 15, prepared), 0);
    EXPECT_FALSE(prepared.Crypt(reinterpret_cast<const uint8_t*>(data.data()), 16, out, true)) << "direction";
    prepared.Clear();
    EXPECT_EQ(encryptor.Decrypt(out, data.data(), 16, prepared), 0);
  }
}

}  // namespace
}  // namespace pvpad::test
