// The security and device-information exports against the virtual HID pads,
// through the library loaded as a host loads it: what each export sends, what
// it answers, who answers (pad or emulation), the pad options, and the signed
// hash checked by the openssl command under a certificate chain it made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "HidPadHost.h"
#include "WaitUntil.h"

namespace pvpad::e2e {
namespace {

class TSecurityHost : public THidPadHost {
 public:
  using THidPadHost::THidPadHost;

// Each use declares a member pointer typed like the library export of the same name. The pointer
// is filled by looking that name up through Function when the host is built. Members are
// initialised in this order, after the THidPadHost base.
#define PVPAD_SECURITY_FN(name) decltype(&::name) name = Function<decltype(&::name)>(#name)
  PVPAD_SECURITY_FN(GetDeviceSN);
  PVPAD_SECURITY_FN(CalibrateLCD);
  PVPAD_SECURITY_FN(UnlockDevice);
  PVPAD_SECURITY_FN(SetPreliminaryDocumentHash);
  PVPAD_SECURITY_FN(SetFinalDocumentHash);
  PVPAD_SECURITY_FN(GetSignedDocHash);
  PVPAD_SECURITY_FN(GetEncryptedAesKey);
  PVPAD_SECURITY_FN(GetDeviceCertificate);
  PVPAD_SECURITY_FN(GetDevicePublicKey);
  PVPAD_SECURITY_FN(GetDeviceNotaryInfo);
  PVPAD_SECURITY_FN(StartSignWithImage);
#undef PVPAD_SECURITY_FN

  // Sets the driver options with pad search off and hands the settings for `kind` to
  // setPadSettings. A zero answer is fatal, but ASSERT returns only from Configure, so the calling
  // test goes on.
  void Configure(const THidKind& kind) {
    SetDriverOptions(0x10 | PVPAD_OPT_NO_PAD_SEARCH, 0);
    ShortText settings = Short(HidSettings(kind)), reserved = Short("");
    ASSERT_NE(setPadSettings(settings.data(), reserved.data()), 0);
  }
  // Asks the virtual pad, through its PvVirtualInjectFault entry, to fail `count` times in the way
  // `kind` names. The tests here always pass 1, and they show that only the next matching call or
  // answer is hit.
  void Fault(uint32_t pad, uint32_t kind, uint32_t count) {
    EXPECT_EQ(PadCom<decltype(&PvVirtualInjectFault)>("PvVirtualInjectFault")(pad, kind, count), 0u);
  }
  // The feature commands sent since `from` (an earlier Features().size()).
  std::vector<std::pair<int, int>> SentSince(uint32_t pad, size_t from) {
    // Features lists the (command, argument) pairs the pad has received. min clamps `from`, so an
    // index past the end gives an empty list instead of an iterator beyond end().
    const auto all = Features(pad);
    return {all.begin() + std::ptrdiff_t(std::min(from, all.size())), all.end()};
  }
  std::string String(uint32_t id) {
    // The 256-byte buffer starts zeroed before GetDriverString fills it for `id`.
    unsigned char text[256] = {};
    GetDriverString(id, text);
    return FromShort(text);
  }
  bool SignWithImage() {
    // A 96-byte buffer of 0xFF. After a signature from this image, the tests expect the pad to be
    // left out: the serial and version read "n/a", notary info is null and the hashes go to the
    // emulation only.
    std::vector<uint8_t> pixels(size_t(12) * 8, 0xFF);
    const PVBitmap image{sizeof(PVBitmap), 4, 8, 12, 24, pixels.data()};
    return StartSignWithImage(&image) != 0;
  }
  // The pad's 14 status bytes with RsaSignStatus (byte 7) as given.
  void SetRsaSignStatus(uint32_t pad, uint8_t value) {
    // Reads the whole status block, so every other byte keeps its current value. The size assert
    // guards the byte-7 write, and a failure ends only this helper.
    std::vector<uint8_t> status = Data(pad, PVV_DATA_STATUS);
    ASSERT_EQ(status.size(), 14u);
    status[7] = value;
    SetData(pad, PVV_DATA_STATUS, status);
  }
  bool Logged(const std::string& line) { return FindLine(LogLines(), line) >= 0; }
  // The answers' bytes (the length is written by the call, so read after it).
  std::vector<uint8_t> SignedHashBytes(int32_t& status) {
    int32_t length = -1;
    const void* data = GetSignedDocHash(&status, &length);
    return Bytes(data, length);
  }
  std::vector<uint8_t> CertificateBytes() {
    int32_t length = -1;
    const void* data = GetDeviceCertificate(&length);
    return Bytes(data, length);
  }
  std::vector<uint8_t> WrappedKeyBytes() {
    int32_t length = -1;
    const void* data = GetEncryptedAesKey(&length);
    return Bytes(data, length);
  }

 private:
  // Gives an empty vector on a null pointer or a length of zero or less, so a failed export yields
  // empty bytes. Otherwise it copies `length` bytes, so the pointer must be valid at the time of
  // the copy.
  static std::vector<uint8_t> Bytes(const void* data, int32_t length) {
    if (!data || length <= 0) return {};
    const auto* p = static_cast<const uint8_t*>(data);
    return {p, p + length};
  }
};

// Only the command of each pair is compared and its argument is ignored, so {56, x} matches 56
// whatever x is.
bool SentCommand(const std::vector<std::pair<int, int>>& commands, int command) {
  return std::any_of(commands.begin(), commands.end(), [&](const auto& c) { return c.first == command; });
}

// Same rule as TSecurityHost::Bytes, for tests that call the exports directly.
std::vector<uint8_t> AnswerBytes(const void* data, int32_t length) {
  if (!data || length <= 0) return {};
  const auto* p = static_cast<const uint8_t*>(data);
  return {p, p + length};
}

// A deterministic 32-byte hash in which byte i is seed + 11·i modulo 256. Seed 2 gives 2, 13, 24,
// …, byte 23 = 255 and byte 24 = 266 − 256 = 10. Byte 0 equals the seed, so different seeds always
// give different hashes.
std::vector<uint8_t> DocHash(uint8_t seed) {
  std::vector<uint8_t> hash(32);
  for (size_t i = 0; i < hash.size(); ++i) hash[i] = uint8_t(seed + 11 * i);
  return hash;
}

const THidKind kFirstGeneration{6, "vireoGlyph V1", "0101", true};

std::vector<THidKind> FamilyPadKinds() {
  // The encrypted kinds come first, then kind 6 is appended. The device-function tests therefore
  // run on every encrypted pad and on the first generation, while the security tests below use
  // kEncryptedKinds alone.
  std::vector<THidKind> kinds(std::begin(kEncryptedKinds), std::end(kEncryptedKinds));
  kinds.push_back(kFirstGeneration);
  return kinds;
}

// ---- every pad of the family (kinds 9, 13, 16, 17 and 6) ------------------

class HidDeviceFunctions : public ::testing::TestWithParam<THidKind> {};

TEST_P(HidDeviceFunctions, SerialNumberIsCutToTheCallersLengthAndZeroTerminated) {
  TSecurityHost host(GetParam(), "");
  host.Configure(GetParam());
  // Each case starts from a fresh 400-byte buffer of 0x55, so the checks see exactly what was
  // written. Traced: maxLength 9 writes "123456789" with its zero at index 9, so the length bounds
  // the characters and not the terminator. 4 writes "1234" and a zero at 4. 0 writes only the
  // zero. 300 writes the whole serial. -1 and a null buffer fail with the buffer untouched.
  const struct {
    int32_t maxLength;
    bool withBuffer;
    const char* text;  // null: nothing written
    bool result;
  } cases[] = {
      {20, true, "123456789", true}, {9, true, "123456789", true}, {4, true, "1234", true},
      {0, true, "", true},           {300, true, "123456789", true}, {-1, true, nullptr, false},
      {20, false, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("maxLength " + std::to_string(c.maxLength) + (c.withBuffer ? "" : ", no buffer"));
    std::vector<char> buffer(400, char(0x55));
    const bool result = host.GetDeviceSN(c.withBuffer ? buffer.data() : nullptr, c.maxLength) != 0;
    EXPECT_EQ(result, c.result);
    if (!c.text) {
      EXPECT_EQ(buffer[0], char(0x55));
      continue;
    }
    const size_t n = std::strlen(c.text);
    EXPECT_EQ(std::string(buffer.data(), n), c.text);
    EXPECT_EQ(buffer[n], '\0');
    EXPECT_EQ(buffer[n + 1], char(0x55)) << "nothing past the terminating zero";
  }
  // Before the image signature, the strings come from the pad.
  EXPECT_EQ(host.String(PVPAD_GET_STRING_SERIAL_NUMBER), "123456789");
  EXPECT_EQ(host.String(PVPAD_GET_STRING_PRODUCT_VERSION), "2.15") << "release 0x0215";
  ASSERT_TRUE(host.SignWithImage());
  // Counted after SignWithImage, so only the two string reads are measured. Both read "n/a" and
  // send no feature command.
  const size_t before = host.Features(host.Pad()).size();
  EXPECT_EQ(host.String(PVPAD_GET_STRING_SERIAL_NUMBER), "n/a");
  EXPECT_EQ(host.String(PVPAD_GET_STRING_PRODUCT_VERSION), "n/a");
  EXPECT_EQ(host.Features(host.Pad()).size(), before);
}

TEST_P(HidDeviceFunctions, CalibrationAndUnlock) {
  const THidKind kind = GetParam();
  TSecurityHost host(kind, "");
  host.Configure(kind);
  const uint32_t pad = host.Pad();
  size_t from = host.Features(pad).size();
  // CalibrateLCD must send exactly one command, 3 with argument 0, and nothing else.
  host.CalibrateLCD();
  EXPECT_EQ(host.SentSince(pad, from), (std::vector<std::pair<int, int>>{{3, 0}}));

  from = host.Features(pad).size();
  // Only kind 9 takes the unlock: it answers 1, sends command 40 and stores the three key bytes
  // with no terminator. Every other kind answers 0 and sends no command 40.
  const bool thirdGeneration = kind.Kind == 9;
  EXPECT_EQ(host.UnlockDevice("key"), thirdGeneration ? 1 : 0);
  const auto sent = host.SentSince(pad, from);
  EXPECT_EQ(SentCommand(sent, 40), thirdGeneration);
  if (thirdGeneration) {
    EXPECT_EQ(host.Data(pad, PVV_DATA_UNLOCK_KEY), (std::vector<uint8_t>{'k', 'e', 'y'})) << "Length 3";
  }

  // A key the pad would cut to 32 bytes is refused, so no prefix unlocks.
  from = host.Features(pad).size();
  // 33 bytes is one over the limit. The refusal comes before any feature command, so the list
  // since `from` is empty.
  EXPECT_EQ(host.UnlockDevice(std::string(33, 'k').c_str()), 0);
  EXPECT_TRUE(host.SentSince(pad, from).empty());
  EXPECT_TRUE(host.Logged("UnlockDevice: the key is longer than 32 bytes; nothing sent."));
  // A null key is refused as well, answering 0.
  EXPECT_EQ(host.UnlockDevice(nullptr), 0);
}

TEST_P(HidDeviceFunctions, PadOptionsSendTheirCommandOrNothing) {
  const THidKind kind = GetParam();
  TSecurityHost host(kind, "");
  host.Configure(kind);
  const uint32_t pad = host.Pad();
  using Commands = std::vector<std::pair<int, int>>;
  // Each case names an option, a value and the exact commands it must send. Traced: battery 5
  // sends {14, 1}, so any nonzero value becomes argument 1. Rotation 0 and 180 map to arguments 0
  // and 1, and 90 sends nothing. Standby 0 sends {1, 1} while 1 sends nothing. The rotation
  // button's 1 becomes argument 2.
  const struct {
    uint32_t id;
    intptr_t value;
    Commands sent;
  } cases[] = {
      {PVPAD_LONG_ROTATION_BUTTON, 1, {{13, 2}}}, {PVPAD_LONG_ROTATION_BUTTON, 0, {{13, 0}}},
      {PVPAD_LONG_BATTERY_GOOD, 5, {{14, 1}}},    {PVPAD_LONG_BATTERY_GOOD, 0, {{14, 0}}},
      {PVPAD_LONG_DISPLAY_ROTATION, 0, {{4, 0}}}, {PVPAD_LONG_DISPLAY_ROTATION, 180, {{4, 1}}},
      {PVPAD_LONG_DISPLAY_ROTATION, 90, {}},      {PVPAD_LONG_PEN_DRAWING, 1, {{2, 1}}},
      {PVPAD_LONG_PEN_DRAWING, 0, {{2, 0}}},      {PVPAD_LONG_STANDBY, 0, {{1, 1}}},
      {PVPAD_LONG_STANDBY, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("id " + std::to_string(c.id) + ", value " + std::to_string(c.value));
    // Taken anew for each case, so each comparison sees only that case's commands.
    const size_t from = host.Features(pad).size();
    host.SetDriverLong(c.id, c.value);
    EXPECT_EQ(host.SentSince(pad, from), c.sent);
  }
  // Kind 6 is left out of the status check. For the other kinds, byte 9 of the pad's status
  // follows the last battery option, first 1 and then 0.
  if (kind.Kind != kFirstGeneration.Kind) {
    // The status shows the battery state the option set.
    host.SetDriverLong(PVPAD_LONG_BATTERY_GOOD, 1);
    EXPECT_EQ(host.Data(pad, PVV_DATA_STATUS)[9], 1);
    host.SetDriverLong(PVPAD_LONG_BATTERY_GOOD, 0);
    EXPECT_EQ(host.Data(pad, PVV_DATA_STATUS)[9], 0);
  }
}

// Runs each test of the suite once for every kind that FamilyPadKinds returns.
INSTANTIATE_TEST_SUITE_P(PadKinds, HidDeviceFunctions, ::testing::ValuesIn(FamilyPadKinds()));

// An option sent during a capture borrows the open pad: the capture's
// reports keep arriving.
TEST(HidPadOptionsInACapture, TheOpenerLeavesThePadOpen) {
  const THidKind kind = kEncryptedKinds[0];
  // The script: pen down, a first move, a second move, a hold that waits for Release, a third move
  // and pen up.
  TSecurityHost host(kind, "units device\npen down\nmove 100 100 100 0\nmove 150 150 150 100\nhold\nmove 200 200 200 200\npen up\n");
  host.SetDriverOptions(0x10 | PVPAD_OPT_NO_PAD_SEARCH, 0);
  host.SetValue(host.Pad(), PVV_VALUE_SPEED, 1);
  ASSERT_TRUE(host.Start(HidSettings(kind)));
  const uint32_t pad = host.Pad();
  // The options go out while the pad waits mid-stroke.
  ASSERT_TRUE(host.WaitHold(pad)) << "the pad did not reach its hold in 30 s";
  // Counting starts at the hold. The only commands expected are the two options, in call order,
  // with the same arguments they have outside a capture.
  const size_t from = host.Features(pad).size();
  host.SetDriverLong(PVPAD_LONG_ROTATION_BUTTON, 1);
  host.SetDriverLong(PVPAD_LONG_PEN_DRAWING, 1);
  EXPECT_EQ(host.SentSince(pad, from), (std::vector<std::pair<int, int>>{{13, 2}, {2, 1}}));
  // Release lets the script continue past its hold, and WaitPlayback waits for the rest to play.
  host.Release(pad);
  ASSERT_TRUE(host.WaitPlayback(pad));
  // 75 reports of the first move, then the last move and the lift's all-zero point.
  test::WaitUntil([&] { return host.FramesEx().size() >= 152u; });
  // The exact count after the wait fails both if reports were lost and if extra ones arrived.
  EXPECT_EQ(host.FramesEx().size(), 152u) << "every report of the stroke arrived";
  EXPECT_TRUE(host.Stop());
}

// ---- the encrypted pads (kinds 9, 13, 16, 17) ------------------------------

class HidSecurity : public ::testing::TestWithParam<THidKind> {};

TEST_P(HidSecurity, DocumentHashesReachThePad) {
  const THidKind kind = GetParam();
  TSecurityHost host(kind, "units device\npen down\nmove 100 100 100 0\npen up\n");
  host.Configure(kind);
  const uint32_t pad = host.Pad();
  // Seeds 1 and 2 give two different hashes, so the pad's preliminary and final slots can be told
  // apart.
  const std::vector<uint8_t> preliminary = DocHash(1), final = DocHash(2);
  EXPECT_EQ(host.SetPreliminaryDocumentHash(preliminary.data(), 32), 1);
  EXPECT_EQ(host.Data(pad, PVV_DATA_PRE_HASH), preliminary);
  EXPECT_EQ(host.SetFinalDocumentHash(final.data(), 32), 1);
  EXPECT_EQ(host.Data(pad, PVV_DATA_FINAL_HASH), final);

  const size_t from = host.Features(pad).size();
  // 20 is not 32, so both exports answer 0 and send nothing. The log check looks only for the
  // preliminary export's message.
  EXPECT_EQ(host.SetPreliminaryDocumentHash(preliminary.data(), 20), 0);
  EXPECT_EQ(host.SetFinalDocumentHash(final.data(), 20), 0);
  EXPECT_TRUE(host.SentSince(pad, from).empty());
  EXPECT_TRUE(host.Logged("SetPreliminaryDocumentHash: wrong hash size (20)."));

  // In a capture the pad is open, so the failing call is the hash's own.
  ASSERT_TRUE(host.Start(HidSettings(kind)));
  // The next pad call fails once. The final-hash call answers 0 and the pad's slot still holds the
  // earlier `final`. The repeat of the same call then succeeds and stores DocHash(3).
  host.Fault(pad, PVV_FAIL_CALL, 1);
  EXPECT_EQ(host.SetFinalDocumentHash(DocHash(3).data(), 32), 0);
  EXPECT_EQ(host.Data(pad, PVV_DATA_FINAL_HASH), final);
  EXPECT_EQ(host.SetFinalDocumentHash(DocHash(3).data(), 32), 1);
  EXPECT_EQ(host.Data(pad, PVV_DATA_FINAL_HASH), DocHash(3));
  EXPECT_TRUE(host.Stop());
}

TEST_P(HidSecurity, SignedHashFollowsTheUserInputAndTheSignStatus) {
  const THidKind kind = GetParam();
  TSecurityHost host(kind, "");
  host.Configure(kind);
  const uint32_t pad = host.Pad();
  const std::vector<uint8_t> signature = DocHash(0x40);
  // The bytes the pad hands out as its signed hash sit at data id RAM_ID + 1. The cases check that
  // they come back only when allowed.
  host.SetData(pad, PVV_DATA_RAM_ID + 1, signature);
  enum TFault { kNone, kNoUserInput, kNoStatus };
  // Traced status by (user input, RsaSignStatus) with no fault: (0,0) gives 16, (0,1) gives 0,
  // (1,0) gives 17 and (1,1) gives 1. Bytes, length 32 and command 56 appear only when user input
  // is 1. Every faulted case gives status 0, no bytes and the log line.
  const struct {
    int userInput, rsaSignStatus;
    TFault fault;
    int32_t status;
    bool data;
  } cases[] = {
      {0, 0, kNone, 16, false}, {0, 1, kNone, 0, false},        {1, 0, kNone, 17, true},
      {1, 1, kNone, 1, true},   {1, 1, kNoUserInput, 0, false}, {0, 0, kNoUserInput, 0, false},
      // Last: the late status answer is still queued afterwards.
      {1, 1, kNoStatus, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("user input " + std::to_string(c.userInput) + ", RsaSignStatus " + std::to_string(c.rsaSignStatus) +
                 ", fault " + std::to_string(c.fault));
    // Both pad inputs are set before each call, so a case does not depend on the one before it.
    host.SetValue(pad, PVV_VALUE_USER_INPUT, c.userInput);
    host.SetRsaSignStatus(pad, uint8_t(c.rsaSignStatus));
    if (c.fault == kNoUserInput) host.Fault(pad, PVV_DROP_ANSWER, 1);  // the first answer: user input
    // Sets the virtual pad's delay for command 39 to 400, so that answer comes too late for the
    // export, which then reports status 0.
    if (c.fault == kNoStatus) host.SetValue(pad, PVV_VALUE_COMMAND_DELAY + 39, 400);
    const size_t from = host.Features(pad).size();
    // Both start at -1, so the checks prove the export wrote status and length even when it fails.
    int32_t status = -1, length = -1;
    const void* data = host.GetSignedDocHash(&status, &length);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(AnswerBytes(data, length), c.data ? signature : std::vector<uint8_t>{});
    EXPECT_EQ(length, c.data ? 32 : 0);
    EXPECT_EQ(data != nullptr, c.data);
    // Command 56 is expected exactly in the cases that return bytes.
    EXPECT_EQ(SentCommand(host.SentSince(pad, from), 56), c.data);
    if (c.fault != kNone) {
      EXPECT_TRUE(host.Logged("GetSignedDocHash: the pad's status or user input could not be read."));
    }
  }
}

TEST_P(HidSecurity, PadDataComeFromItsDataIdsAndStayUntilTheirExportRunsAgain) {
  const THidKind kind = GetParam();
  TSecurityHost host(kind, "");
  host.Configure(kind);
  const uint32_t pad = host.Pad();
  host.SetValue(pad, PVV_VALUE_USER_INPUT, 1);
  int32_t keyLength = 0, certificateLength = 0, publicKeyLength = 0, notaryLength = 0;
  const void* key = host.GetEncryptedAesKey(&keyLength);
  const void* certificate = host.GetDeviceCertificate(&certificateLength);
  const void* publicKey = host.GetDevicePublicKey(&publicKeyLength);
  const void* notary = host.GetDeviceNotaryInfo(&notaryLength);
  const std::vector<uint8_t> keyBytes = AnswerBytes(key, keyLength), certificateBytes = AnswerBytes(certificate, certificateLength),
                             publicKeyBytes = AnswerBytes(publicKey, publicKeyLength),
                             notaryBytes = AnswerBytes(notary, notaryLength);
  // The exports map to data ids: the key to RAM_ID + 0, the public key to + 2, the certificate to
  // + 3 and the notary info to + 4. The signed hash below uses + 1.
  EXPECT_EQ(keyBytes, host.Data(pad, PVV_DATA_RAM_ID + 0));
  EXPECT_EQ(certificateBytes, host.Data(pad, PVV_DATA_RAM_ID + 3));
  EXPECT_EQ(publicKeyBytes, host.Data(pad, PVV_DATA_RAM_ID + 2));
  EXPECT_EQ(notaryBytes, host.Data(pad, PVV_DATA_RAM_ID + 4));
  EXPECT_FALSE(keyBytes.empty());
  EXPECT_FALSE(notaryBytes.empty());
  // The certificate call must log entering, then reading from the device, then the length it
  // reported, in that order. The absence of the "trying emulation" line shows the pad answered.
  EXPECT_TRUE(InOrder(host.LogLines(), {"GetDeviceCertificate: entering.", "GetDeviceCertificate: reading from device.",
                                        ", outLen = " + std::to_string(certificateLength) + "."}));
  EXPECT_FALSE(host.Logged("GetDeviceCertificate: no device, trying emulation."));

  // Each answer is its export's own: the others' calls leave it.
  int32_t status = 0, length = 0;
  const void* signedHash = host.GetSignedDocHash(&status, &length);
  const std::vector<uint8_t> signedBytes = AnswerBytes(signedHash, length);
  EXPECT_EQ(signedBytes, host.Data(pad, PVV_DATA_RAM_ID + 1));
  // New bytes at RAM_ID + 2 are returned by the next public-key call. The earlier key, certificate
  // and signed-hash pointers must still show their first bytes.
  host.SetData(pad, PVV_DATA_RAM_ID + 2, DocHash(9));
  int32_t other = 0;
  const void* newPublicKey = host.GetDevicePublicKey(&other);
  EXPECT_EQ(AnswerBytes(newPublicKey, other), DocHash(9));
  host.GetDeviceNotaryInfo(&other);
  EXPECT_EQ(AnswerBytes(key, keyLength), keyBytes);
  EXPECT_EQ(AnswerBytes(certificate, certificateLength), certificateBytes);
  EXPECT_EQ(AnswerBytes(signedHash, length), signedBytes);

  // After a signature from an image there is no notary information.
  ASSERT_TRUE(host.SignWithImage());
  const size_t from = host.Features(pad).size();
  // Set to -1 first, so the 0 proves the export wrote the length even though it returned null. No
  // command reaches the pad.
  notaryLength = -1;
  EXPECT_EQ(host.GetDeviceNotaryInfo(&notaryLength), nullptr);
  EXPECT_EQ(notaryLength, 0);
  EXPECT_TRUE(host.SentSince(pad, from).empty());
}

// What openssl makes: a root certificate, a pad key and the pad's
// certificate signed by the root; made once for the program.
struct TCertificateChain {
  // Holds root.pem, which later chain checks use as their CA file.
  std::string folder;
  // The pad's private key in PEM, which the virtual pad signs with, and its certificate in DER, as
  // GetDeviceCertificate returns it.
  std::vector<uint8_t> padKeyPem, padCertificateDer;
  // False when any openssl step failed. Callers assert it before using the bytes.
  bool made = false;
};

std::vector<uint8_t> ReadChainFile(const std::string& path) {
  // Reads the whole file as bytes. A missing file gives an empty vector.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteProofFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The temporary stream is flushed and closed at the end of the statement, so openssl can read
  // the file in the next command.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool RunOpenssl(const std::string& arguments) {
  // True only when the shell command exits with 0. Output and errors are discarded, so a failure
  // shows only as false. Needs openssl on the PATH and a shell that knows /dev/null.
  return std::system(("openssl " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

const TCertificateChain& PadCertificateChain() {
  // A function-local static, built on first use and shared by every later test in the program. The
  // steps run in order, and && stops at the first failure. They make a self-signed root, a pad key
  // with its request, the request signed by the root with SHA-256, and the certificate converted
  // to DER.
  static const TCertificateChain chain = [] {
    TCertificateChain c;
    c.folder = test::MakeTempFolder("chain");
    const std::string f = c.folder + "/";
    c.made = RunOpenssl("req -x509 -newkey rsa:2048 -nodes -keyout " + f + "root.key -out " + f +
                     "root.pem -subj /CN=Root -days 2") &&
             RunOpenssl("req -newkey rsa:2048 -nodes -keyout " + f + "pad.key -out " + f + "pad.csr -subj /CN=Pad") &&
             RunOpenssl("x509 -req -sha256 -in " + f + "pad.csr -CA " + f + "root.pem -CAkey " + f +
                     "root.key -CAcreateserial -days 2 -out " + f + "pad.pem") &&
             RunOpenssl("x509 -in " + f + "pad.pem -outform DER -out " + f + "pad.der");
    // Read even after a failure, when the files may be missing and the vectors empty. This is why
    // callers check `made` first.
    c.padKeyPem = ReadChainFile(f + "pad.key");
    c.padCertificateDer = ReadChainFile(f + "pad.der");
    return c;
  }();
  return chain;
}

// The host relays the pad's signed hash; anyone with the pad's certificate
// checks it, and the certificate against the root.
TEST_P(HidSecurity, SignedHashVerifiesUnderThePadsCertificate) {
  const TCertificateChain& chain = PadCertificateChain();
  ASSERT_TRUE(chain.made) << "openssl could not make the certificates";
  const THidKind kind = GetParam();
  TSecurityHost host(kind, "");
  host.Configure(kind);
  const uint32_t pad = host.Pad();
  // The pad gets the chain's private key to sign with, and its certificate at RAM_ID + 3, which
  // GetDeviceCertificate returns.
  host.SetData(pad, PVV_DATA_DEVICE_KEY, chain.padKeyPem);
  host.SetData(pad, PVV_DATA_RAM_ID + 3, chain.padCertificateDer);
  host.SetValue(pad, PVV_VALUE_USER_INPUT, 1);
  host.SetRsaSignStatus(pad, 1);

  const std::vector<uint8_t> hash = DocHash(0x77);
  ASSERT_EQ(host.SetFinalDocumentHash(hash.data(), 32), 1);
  int32_t status = 0, length = 0;
  const void* signedHash = host.GetSignedDocHash(&status, &length);
  const std::vector<uint8_t> signature = AnswerBytes(signedHash, length);
  EXPECT_EQ(status, 1);
  // A 2048-bit RSA key gives a 256-byte signature.
  ASSERT_EQ(signature.size(), 256u);
  int32_t certificateLength = 0;
  const void* certificateData = host.GetDeviceCertificate(&certificateLength);
  const std::vector<uint8_t> certificate = AnswerBytes(certificateData, certificateLength);
  ASSERT_FALSE(certificate.empty());

  const std::string f = host.Folder() + "/";
  WriteProofFile(f + "hash.bin", hash);
  WriteProofFile(f + "sig.bin", signature);
  WriteProofFile(f + "cert.der", certificate);
  std::vector<uint8_t> other = hash;
  // Flipping the lowest bit of byte 0 gives a hash one bit away, and its check must fail.
  other[0] ^= 1;
  WriteProofFile(f + "other.bin", other);
  // pkeyutl treats the 32-byte input file as the SHA-256 digest itself. It checks the signature
  // with the public key inside the DER certificate.
  const std::string verify = "pkeyutl -verify -certin -inkey " + f + "cert.der -keyform DER -pkeyopt digest:sha256 -sigfile " +
                             f + "sig.bin -in ";
  EXPECT_TRUE(RunOpenssl(verify + f + "hash.bin"));
  EXPECT_FALSE(RunOpenssl(verify + f + "other.bin")) << "the check tells another hash";
  // verify reads PEM, so the DER certificate is converted first. The certificate is then checked
  // against the root from PadCertificateChain.
  ASSERT_TRUE(RunOpenssl("x509 -inform DER -in " + f + "cert.der -out " + f + "cert.pem"));
  EXPECT_TRUE(RunOpenssl("verify -CAfile " + chain.folder + "/root.pem " + f + "cert.pem"));
}

INSTANTIATE_TEST_SUITE_P(EncryptedKinds, HidSecurity, ::testing::ValuesIn(kEncryptedKinds));

// The emulation's signature verifies under its certificate, which the build's root issued.
void ExpectEmulatedSignature(const std::string& folder, const std::vector<uint8_t>& hash,
                             const std::vector<uint8_t>& signature, const std::vector<uint8_t>& certificate) {
  // The emulation's signature must also be 256 bytes. ASSERT here ends only this helper, and the
  // calling test goes on.
  ASSERT_EQ(signature.size(), 256u);
  ASSERT_FALSE(certificate.empty());
  // The "emulated-" prefix keeps these files apart from those other checks write into the same
  // folder.
  const std::string f = folder + "/emulated-";
  WriteProofFile(f + "hash.bin", hash);
  WriteProofFile(f + "sig.bin", signature);
  WriteProofFile(f + "cert.der", certificate);
  EXPECT_TRUE(RunOpenssl("pkeyutl -verify -certin -inkey " + f + "cert.der -keyform DER -pkeyopt digest:sha256 -sigfile " +
                         f + "sig.bin -in " + f + "hash.bin"));
  ASSERT_TRUE(RunOpenssl("x509 -inform DER -in " + f + "cert.der -out " + f + "cert.pem"));
  // PVPAD_ROOT_CA_PEM is a string literal joined at compile time. -auth_level 2 raises the
  // security level the certificate's keys and signatures must meet.
  EXPECT_TRUE(RunOpenssl("verify -auth_level 2 -CAfile " PVPAD_ROOT_CA_PEM " " + f + "cert.pem"));
}

// ---- who answers ----------------------------------------------------------

// Forced emulation sends the final steps to the emulation until stopCapture: no final
// hash, user input, status or signed hash reaches the pad.
TEST(HidSecurityRouting, ForcedEmulationKeepsThePadOutUntilStopCapture) {
  const THidKind kind = kEncryptedKinds[0];
  TSecurityHost host(kind, "");
  // Force emulation is added to the same options the other tests use.
  host.SetDriverOptions(0x10 | PVPAD_OPT_NO_PAD_SEARCH | PVPAD_OPT_FORCE_EMULATION, 0);
  const uint32_t pad = host.Pad();
  ASSERT_TRUE(host.Start(HidSettings(kind)));
  size_t from = host.Features(pad).size();
  const std::vector<uint8_t> hash = DocHash(5);
  EXPECT_EQ(host.SetFinalDocumentHash(hash.data(), 32), 1) << "the emulation keeps the hash";
  int32_t length = -1;
  const void* certificate = host.GetDeviceCertificate(&length);
  const std::vector<uint8_t> certificateBytes = AnswerBytes(certificate, length);
  EXPECT_TRUE(host.Logged("GetDeviceCertificate: no device, trying emulation."));
  int32_t status = -1;
  const void* signature = host.GetSignedDocHash(&status, &length);
  // 17 is the status every emulated signature gives in these tests.
  EXPECT_EQ(status, 17);
  ExpectEmulatedSignature(host.Folder(), hash, AnswerBytes(signature, length), certificateBytes);
  EXPECT_EQ(host.GetEncryptedAesKey(&length), nullptr) << "no public key 1";
  auto sent = host.SentSince(pad, from);
  // None of these commands reach the pad while the forced capture runs.
  for (int command : {21, 57, 39, 56, 36}) EXPECT_FALSE(SentCommand(sent, command)) << "command " << command;

  // The preliminary hash still reaches a pad that is there.
  from = host.Features(pad).size();
  // The preliminary hash is exempt: command 20 still goes to the pad.
  EXPECT_EQ(host.SetPreliminaryDocumentHash(hash.data(), 32), 1);
  EXPECT_TRUE(SentCommand(host.SentSince(pad, from), 20));

  // After Stop, the same final-hash and signed-hash calls send 21, 57 and 39 to the pad again.
  EXPECT_TRUE(host.Stop());
  from = host.Features(pad).size();
  EXPECT_EQ(host.SetFinalDocumentHash(hash.data(), 32), 1);
  host.GetSignedDocHash(&status, &length);
  sent = host.SentSince(pad, from);
  for (int command : {21, 57, 39}) EXPECT_TRUE(SentCommand(sent, command)) << "command " << command;
}

// An "emulate:" hash goes to the emulation only; a failed call leaves the
// flag clear, so the next signed hash is the pad's again.
TEST(HidSecurityRouting, EmulatedDocumentHashNeverReachesThePad) {
  const THidKind kind = kEncryptedKinds[0];
  TSecurityHost host(kind, "");
  host.Configure(kind);
  const uint32_t pad = host.Pad();
  // The capture start gives the emulation the pad it stands in for.
  ASSERT_TRUE(host.Start(HidSettings(kind)));
  // Mixed case here and lowercase in EmulatePrefixed route alike. The 8 prefix bytes plus the 32
  // hash bytes make the 40 passed below.
  std::vector<uint8_t> data = {'E', 'm', 'U', 'l', 'A', 't', 'E', ':'};
  const std::vector<uint8_t> hash = DocHash(6);
  data.insert(data.end(), hash.begin(), hash.end());
  size_t from = host.Features(pad).size();
  EXPECT_EQ(host.SetFinalDocumentHash(data.data(), 40), 1);
  EXPECT_FALSE(SentCommand(host.SentSince(pad, from), 21));
  // The pad's final slot stays empty.
  EXPECT_TRUE(host.Data(pad, PVV_DATA_FINAL_HASH).empty());

  // The emulation signs, also after a certificate call, and the pad hears nothing of it.
  from = host.Features(pad).size();
  int32_t length = 0;
  const void* certificate = host.GetDeviceCertificate(&length);
  const std::vector<uint8_t> certificateBytes = AnswerBytes(certificate, length);
  int32_t status = 0;
  const void* signature = host.GetSignedDocHash(&status, &length);
  EXPECT_EQ(status, 17);
  ExpectEmulatedSignature(host.Folder(), hash, AnswerBytes(signature, length), certificateBytes);
  // `from` was taken before the certificate call, so neither that call nor the signature sent any
  // of these.
  for (int command : {21, 57, 39, 56}) EXPECT_FALSE(SentCommand(host.SentSince(pad, from), command)) << command;

  // A failed call leaves the flag clear: the next signed hash is the pad's again.
  EXPECT_EQ(host.SetFinalDocumentHash(data.data(), 20), 0);
  from = host.Features(pad).size();
  host.GetSignedDocHash(&status, &length);
  EXPECT_TRUE(SentCommand(host.SentSince(pad, from), 57));
  EXPECT_TRUE(host.Stop());
}

// The host's key pair for public key 1 (`openssl genrsa`), made once.
struct TSecHostKey1 {
  std::string folder;
  // The public half in PEM, given to the pad as public key 1. The private host.pem stays in
  // `folder` for SecUnwrapDataKey.
  std::vector<uint8_t> publicPem;
  bool made = false;
};

const TSecHostKey1& SecHostKey1() {
  static const TSecHostKey1 key = [] {
    TSecHostKey1 k;
    k.folder = test::MakeTempFolder("hostkey1");
    // genrsa writes the private key and rsa -pubout extracts its public half. `made` is false if
    // either step fails.
    k.made = RunOpenssl("genrsa -out " + k.folder + "/host.pem 2048") &&
             RunOpenssl("rsa -in " + k.folder + "/host.pem -pubout -out " + k.folder + "/host.pub");
    k.publicPem = ReadChainFile(k.folder + "/host.pub");
    return k;
  }();
  return key;
}

// Lowercase hex, two digits per byte with the high nibble first: {0xA7, 0x05} gives "a705".
std::string SecHex(const std::vector<uint8_t>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (uint8_t b : bytes) {
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return hex;
}

// The data key inside a wrapped key: RSA under the host's key 1, then
// AES-256-ECB under the preliminary hash, both undone by openssl.
std::vector<uint8_t> SecUnwrapDataKey(const std::string& folder, const std::vector<uint8_t>& wrapped,
                                   const std::vector<uint8_t>& preliminary) {
  const std::string f = folder + "/unwrap-";
  WriteProofFile(f + "wrapped.bin", wrapped);
  // Undoes the outer RSA layer with the host's private key. Gives an empty vector on failure.
  if (!RunOpenssl("pkeyutl -decrypt -inkey " + SecHostKey1().folder + "/host.pem -in " + f + "wrapped.bin -out " + f +
                  "inner.bin"))
    return {};
  // The 32-byte preliminary hash becomes 64 hex digits, the AES-256 key. -nopad leaves the
  // decrypted bytes as they are.
  if (!RunOpenssl("enc -d -aes-256-ecb -nopad -K " + SecHex(preliminary) + " -in " + f + "inner.bin -out " + f +
                  "key.bin"))
    return {};
  return ReadChainFile(f + "key.bin");
}

// A pad that signs with its own key, holds its certificate and wraps its
// data key for the host's public key 1.
void MakeSigningPad(TSecurityHost& host, uint32_t pad, const std::vector<uint8_t>& dataKey) {
  // Built once and shared. These ASSERTs end only this helper, and the calling test keeps running.
  const TCertificateChain& chain = PadCertificateChain();
  ASSERT_TRUE(chain.made) << "openssl could not make the certificates";
  ASSERT_TRUE(SecHostKey1().made);
  // User input 1 and RsaSignStatus 1 make GetSignedDocHash answer with status 1 and the pad's own
  // signature.
  host.SetData(pad, PVV_DATA_DEVICE_KEY, chain.padKeyPem);
  host.SetData(pad, PVV_DATA_RAM_ID + 3, chain.padCertificateDer);
  host.SetData(pad, PVV_DATA_PUBLIC_KEY1, SecHostKey1().publicPem);
  host.SetData(pad, PVV_DATA_DATA_KEY, dataKey);
  host.SetValue(pad, PVV_VALUE_USER_INPUT, 1);
  host.SetRsaSignStatus(pad, 1);
}

// The pad had `final` and answers the rest itself: its signature of it, its
// certificate, its data key wrapped under `preliminary`.
void ExpectThePadsDocument(TSecurityHost& host, uint32_t pad, const std::vector<uint8_t>& preliminary,
                           const std::vector<uint8_t>& final, const std::vector<uint8_t>& dataKey) {
  // The pad must hold `final` itself, not an emulated hash.
  EXPECT_EQ(host.Data(pad, PVV_DATA_FINAL_HASH), final);
  const size_t from = host.Features(pad).size();
  int32_t status = -1;
  const std::vector<uint8_t> signature = host.SignedHashBytes(status);
  EXPECT_EQ(status, 1) << "the pad's user input, signed";
  const auto sent = host.SentSince(pad, from);
  // Counted from before the signed-hash call, so these three commands come from that call alone.
  for (int command : {57, 39, 56}) EXPECT_TRUE(SentCommand(sent, command)) << "command " << command;
  EXPECT_EQ(host.CertificateBytes(), PadCertificateChain().padCertificateDer);
  const std::string f = host.Folder() + "/pad-";
  WriteProofFile(f + "hash.bin", final);
  WriteProofFile(f + "sig.bin", signature);
  WriteProofFile(f + "cert.der", PadCertificateChain().padCertificateDer);
  EXPECT_TRUE(RunOpenssl("pkeyutl -verify -certin -inkey " + f + "cert.der -keyform DER -pkeyopt digest:sha256 -sigfile " +
                         f + "sig.bin -in " + f + "hash.bin"))
      << "signed by the pad's key";
  // Unwrapping with the host key and `preliminary` must give back the data key the pad was loaded
  // with.
  EXPECT_EQ(SecUnwrapDataKey(host.Folder(), host.WrappedKeyBytes(), preliminary), dataKey);
}

std::vector<uint8_t> EmulatePrefixed(const std::vector<uint8_t>& hash) {
  // The 8 prefix bytes then the hash, so a 32-byte hash gives 40. Callers pass that size cast to
  // uint8_t.
  std::vector<uint8_t> data = {'e', 'm', 'u', 'l', 'a', 't', 'e', ':'};
  data.insert(data.end(), hash.begin(), hash.end());
  return data;
}

// An "emulate:" hash routes its own document only: the next capture's and
// the next plain hash's documents are the pad's.
TEST(HidSecurityRouting, AnEmulatedDocumentLeavesTheNextOneToThePad) {
  const THidKind kind = kEncryptedKinds[0];
  const struct {
    const char* name;
    bool inTheCapture;  // else after the capture before
  } cases[] = {{"after the capture before", false}, {"in the same capture", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TSecurityHost host(kind, "");
    host.Configure(kind);
    const uint32_t pad = host.Pad();
    // Distinct seeds, so the pad's slots show which hash reached them.
    const std::vector<uint8_t> dataKey = DocHash(0x90), h1 = DocHash(1), hA = DocHash(0xA0), hB = DocHash(0xB0);
    MakeSigningPad(host, pad, dataKey);
    // For this case, the emulated hash is set between captures, after Stop.
    if (!c.inTheCapture) {
      ASSERT_TRUE(host.Start(HidSettings(kind)));
      EXPECT_TRUE(host.Stop());
      const std::vector<uint8_t> data = EmulatePrefixed(hA);
      EXPECT_EQ(host.SetFinalDocumentHash(data.data(), uint8_t(data.size())), 1);
    }
    ASSERT_TRUE(host.Start(HidSettings(kind)));
    EXPECT_EQ(host.SetPreliminaryDocumentHash(h1.data(), 32), 1);
    if (c.inTheCapture) {
      const std::vector<uint8_t> data = EmulatePrefixed(hA);
      EXPECT_EQ(host.SetFinalDocumentHash(data.data(), uint8_t(data.size())), 1);
      EXPECT_TRUE(host.Data(pad, PVV_DATA_FINAL_HASH).empty()) << "A never reached the pad";
    }
    // The plain hB goes to the pad, which then answers the whole document with h1 and hB.
    EXPECT_EQ(host.SetFinalDocumentHash(hB.data(), 32), 1);
    ExpectThePadsDocument(host, pad, h1, hB, dataKey);
    EXPECT_TRUE(host.Stop());
  }
}

// A second startCapture while one runs is refused and changes nothing: the
// running capture's side answers, the last error stays.
TEST(HidSecurityRouting, ARefusedStartKeepsTheRunningCapturesRoad) {
  const THidKind kind = kEncryptedKinds[0];
  const uint32_t plain = 0x10 | PVPAD_OPT_NO_PAD_SEARCH, forced = plain | PVPAD_OPT_FORCE_EMULATION;
  const struct {
    const char* name;
    uint32_t running, refused;
    bool emulated;
  } cases[] = {{"forced emulation running", forced, plain, true}, {"the pad's road running", plain, forced, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TSecurityHost host(kind, "");
    host.SetDriverOptions(c.running, 0);
    const uint32_t pad = host.Pad();
    const std::vector<uint8_t> dataKey = DocHash(0x91), h1 = DocHash(2), hash = DocHash(0xC0);
    MakeSigningPad(host, pad, dataKey);
    ASSERT_TRUE(host.Start(HidSettings(kind)));
    // The last error of a refused setPadSettings (another pad's key hash).
    const auto allow = host.Function<decltype(&::SetDriverString)>("SetDriverString");
    allow(PVPAD_SET_STRING_ALLOWED_KEY_HASH, std::string(64, 'a').c_str());
    ShortText settings = Short(HidSettings(kind)), reserved = Short("");
    EXPECT_EQ(host.setPadSettings(settings.data(), reserved.data()), 0);
    allow(PVPAD_SET_STRING_ALLOWED_KEY_HASH, "");
    ASSERT_EQ(host.GetPVPadError(), PVPAD_ERROR_KEY_HASH_REFUSED);

    // Switches to the other road's options. Start is then refused because a capture runs.
    host.SetDriverOptions(c.refused, 0);
    EXPECT_FALSE(host.Start(HidSettings(kind)));
    EXPECT_EQ(host.GetPVPadError(), PVPAD_ERROR_KEY_HASH_REFUSED) << "the refused start keeps the last error";
    // With the allowed hash cleared, the pad settings are accepted again.
    ASSERT_EQ(host.setPadSettings(settings.data(), reserved.data()), 1);
    EXPECT_EQ(host.SetPreliminaryDocumentHash(h1.data(), 32), 1);
    const size_t from = host.Features(pad).size();
    EXPECT_EQ(host.SetFinalDocumentHash(hash.data(), 32), 1);
    // Command 21 reaches the pad only when the running capture is on the pad's road.
    EXPECT_EQ(SentCommand(host.SentSince(pad, from), 21), !c.emulated);
    if (c.emulated) {
      int32_t status = -1;
      const std::vector<uint8_t> signature = host.SignedHashBytes(status);
      EXPECT_EQ(status, 17);
      ExpectEmulatedSignature(host.Folder(), hash, signature, host.CertificateBytes());
      EXPECT_FALSE(SentCommand(host.SentSince(pad, from), 57));
    } else {
      ExpectThePadsDocument(host, pad, h1, hash, dataKey);
    }
    EXPECT_TRUE(host.Stop());
  }
}

// A FinalizeDLL that ends a capture ends its road as stopCapture does: the
// pad answers next.
TEST(HidSecurityRouting, AShutDownThatEndsTheCaptureEndsItsRoad) {
  const THidKind kind = kEncryptedKinds[0];
  const uint32_t plain = 0x10 | PVPAD_OPT_NO_PAD_SEARCH;
  const struct {
    const char* name;
    uint32_t options;
    bool emulatedDocument;
  } cases[] = {{"forced emulation", plain | PVPAD_OPT_FORCE_EMULATION, false},
               {"an emulated document in a plain capture", plain, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TSecurityHost host(kind, "");
    host.SetDriverOptions(c.options, 0);
    uint32_t pad = host.Pad();
    const std::vector<uint8_t> dataKey = DocHash(0x92), h1 = DocHash(3), hash = DocHash(0xD0);
    MakeSigningPad(host, pad, dataKey);
    ASSERT_TRUE(host.Start(HidSettings(kind)));
    if (c.emulatedDocument) {
      const std::vector<uint8_t> data = EmulatePrefixed(DocHash(0xD1));
      ASSERT_EQ(host.SetFinalDocumentHash(data.data(), uint8_t(data.size())), 1);
    }
    // FinalizeDLL ends the library and the running capture. Configure then sets plain options and
    // the pad settings again.
    host.Function<decltype(&::FinalizeDLL)>("FinalizeDLL")(0);
    host.Configure(kind);
    // The restart loads the virtual pads afresh.
    pad = host.Pad();
    // The restarted virtual pad needs its keys, certificate and inputs loaded again.
    MakeSigningPad(host, pad, dataKey);
    const size_t from = host.Features(pad).size();
    if (c.emulatedDocument) {
      // The signed hash of the document that was emulated: the pad's now.
      int32_t status = -1, length = -1;
      // The emulated flag does not survive the shutdown: the signed-hash call sends 57 to the pad
      // and gets status 1.
      host.GetSignedDocHash(&status, &length);
      EXPECT_TRUE(SentCommand(host.SentSince(pad, from), 57));
      EXPECT_EQ(status, 1);
    } else {
      EXPECT_EQ(host.SetPreliminaryDocumentHash(h1.data(), 32), 1);
      EXPECT_EQ(host.SetFinalDocumentHash(hash.data(), 32), 1);
      ExpectThePadsDocument(host, pad, h1, hash, dataKey);
    }
  }
}

// After a signature from an image no pad takes part: the hashes go to the
// emulation only and never wait for the configured pad.
TEST(HidSecurityRouting, AfterASignatureFromAnImageThePadIsNotAsked) {
  const THidKind kind = kEncryptedKinds[0];
  TSecurityHost host(kind, "");
  host.Configure(kind);
  const uint32_t pad = host.Pad();
  // Signed from an image before any capture starts.
  ASSERT_TRUE(host.SignWithImage());
  const size_t from = host.Features(pad).size();
  const std::vector<uint8_t> h1 = DocHash(4), h2 = DocHash(0xE0);
  EXPECT_EQ(host.SetPreliminaryDocumentHash(h1.data(), 32), 1);
  EXPECT_EQ(host.SetFinalDocumentHash(h2.data(), 32), 1);
  const auto sent = host.SentSince(pad, from);
  // Neither hash command reaches the pad, and both of its slots stay empty.
  EXPECT_FALSE(SentCommand(sent, 20));
  EXPECT_FALSE(SentCommand(sent, 21));
  EXPECT_TRUE(host.Data(pad, PVV_DATA_PRE_HASH).empty());
  EXPECT_TRUE(host.Data(pad, PVV_DATA_FINAL_HASH).empty());
  int32_t status = -1;
  const std::vector<uint8_t> signature = host.SignedHashBytes(status);
  EXPECT_EQ(status, 17);
  ExpectEmulatedSignature(host.Folder(), h2, signature, host.CertificateBytes());
}

// With EmulateSecurity an encrypted pad that is there answers itself.
TEST(HidSecurityRouting, EmulateSecurityLeavesAnEncryptedPadToAnswer) {
  const THidKind kind = kEncryptedKinds[0];
  TSecurityHost host(kind, "");
  // With emulate security on and a pad present, the final hash reaches the pad's slot. The
  // signature and key come from RAM_ID + 1 and RAM_ID + 0.
  host.SetDriverOptions(0x10 | PVPAD_OPT_NO_PAD_SEARCH | PVPAD_OPT_EMULATE_SECURITY, 0);
  const uint32_t pad = host.Pad();
  ASSERT_TRUE(host.Start(HidSettings(kind)));
  host.SetValue(pad, PVV_VALUE_USER_INPUT, 1);
  host.SetRsaSignStatus(pad, 1);
  const std::vector<uint8_t> hash = DocHash(7);
  EXPECT_EQ(host.SetFinalDocumentHash(hash.data(), 32), 1);
  EXPECT_EQ(host.Data(pad, PVV_DATA_FINAL_HASH), hash);
  int32_t status = 0, length = 0;
  const void* data = host.GetSignedDocHash(&status, &length);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(AnswerBytes(data, length), host.Data(pad, PVV_DATA_RAM_ID + 1));
  int32_t keyLength = 0;
  const void* key = host.GetEncryptedAesKey(&keyLength);
  EXPECT_EQ(AnswerBytes(key, keyLength), host.Data(pad, PVV_DATA_RAM_ID + 0));
  EXPECT_TRUE(host.Stop());
}

}  // namespace
}  // namespace pvpad::e2e
