// The host-side security emulation through the exported API of the installed
// library, against a virtual serial pad and after StartSignWithImage: the
// wrapped data key, the encrypted frames, the signed hash and the device
// certificate, each checked by the openssl command; the emulated picture
// decoded by libjpeg and the tests' BMP reader.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "CaptureHost.h"
#include "HidPadHost.h"
#include "SerialExpectedFrames.h"
#include "script/StrokeScript.h"
#include "PictureFiles.h"
#include "WaitUntil.h"

namespace pvpad::e2e {
namespace {

// Port number passed both to StartSerialPad and to SerialSettings, so each host start finds the
// virtual pad the same test has just opened.
constexpr int kEmulationCom = 205;
// The option set most serial cases pass to SetDriverOptions before Start; the forced-emulation
// cases swap PVPAD_OPT_EMULATE_SECURITY for PVPAD_OPT_FORCE_EMULATION and keep the other two.
constexpr uint32_t kEmulationOptions = PVPAD_OPT_IMAGE_INK_ONLY | PVPAD_OPT_NO_PAD_SEARCH | PVPAD_OPT_EMULATE_SECURITY;

// If the file cannot be opened the stream buffer yields end of file at once, so a missing file
// reads as an empty string instead of throwing.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before the next openssl command reads it.
void WriteWhole(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// Runs through the shell with all output discarded and is true only for exit status 0; the
// arguments are pasted in unquoted, so the paths passed here must not contain spaces.
bool Openssl(const std::string& arguments) {
  return std::system(("openssl " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

// Collects openssl's standard output in 512-byte reads until fread returns 0, with standard error
// dropped; if popen fails the result is empty.
std::string OpensslOutput(const std::string& arguments) {
  std::string out;
  if (FILE* pipe = popen(("openssl " + arguments + " 2>/dev/null").c_str(), "r")) {
    char buffer[512];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// Lowercase hex, high nibble first, as openssl enc -K expects: byte 0x3a becomes "3a", so a
// 32-byte hash turns into the 64 digits of an AES-256 key.
std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

// A null pointer or a length of zero or less gives an empty string, so a refused API call compares
// as empty rather than being read.
std::string Bytes(const void* data, int32_t length) {
  if (!data || length <= 0) return {};
  return {static_cast<const char*>(data), size_t(length)};
}

// Deterministic 32 bytes with byte i = seed + 13*i modulo 256: seed 3 gives 03 10 1d 2a and so on.
// The length matters because the preliminary hash doubles as the AES-256 key in UnwrappedDataKey.
std::string DocumentHash(uint8_t seed) {
  std::string hash(32, '\0');
  for (size_t i = 0; i < hash.size(); ++i) hash[i] = char(seed + 13 * i);
  return hash;
}

// Public key 1: a self-signed certificate of the openssl command and its key.
struct TPublicKey1 {
  // keyFile holds the private key that decrypts the wrapped data key; certificatePem is the text
  // handed to the library as public key 1.
  std::string folder, certificatePem, keyFile;
  // False when openssl req failed; the cases that need key 1 assert it before doing anything else.
  bool made = false;
};

// Made once per process in a function-local static, whose initialisation C++ runs only once even
// with several threads; later calls return the same folder and PEM, and a failed openssl run is
// not retried.
const TPublicKey1& HostPublicKey1() {
  static const TPublicKey1 key = [] {
    TPublicKey1 k;
    k.folder = test::MakeTempFolder("public1");
    k.keyFile = k.folder + "/public1.key";
    k.made = Openssl("req -x509 -newkey rsa:2048 -nodes -keyout " + k.keyFile + " -out " + k.folder +
                     "/public1.pem -subj /CN=Host -days 2");
    k.certificatePem = ReadWhole(k.folder + "/public1.pem");
    return k;
  }();
  return key;
}

// Each member that PVPAD_EMULATION_FN declares is initialised from the library when the host is
// constructed, after the base class, so every emulation call below is ready on a fresh host.
class TEmulationHost : public TCaptureHost {
 public:
  using TCaptureHost::TCaptureHost;

// Takes the member's type from the global declaration and looks it up under the same name as a
// string, so the member name, its type and the exported symbol cannot drift apart.
#define PVPAD_EMULATION_FN(name) decltype(&::name) name = Function<decltype(&::name)>(#name)
  PVPAD_EMULATION_FN(SetPreliminaryDocumentHash);
  PVPAD_EMULATION_FN(SetFinalDocumentHash);
  PVPAD_EMULATION_FN(GetSignedDocHash);
  PVPAD_EMULATION_FN(GetEncryptedAesKey);
  PVPAD_EMULATION_FN(GetDeviceCertificate);
  PVPAD_EMULATION_FN(SetDriverBin);
  PVPAD_EMULATION_FN(ReadHighResBitmap);
  PVPAD_EMULATION_FN(StartSignWithImage);
  PVPAD_EMULATION_FN(OverrideKey);
#undef PVPAD_EMULATION_FN

  // Must come before GetEncryptedAesKey for the wrapped key to exist. The test later decrypts that
  // key with HostPublicKey1's private key file, which shows the wrapping uses this certificate's
  // public key.
  void GivePublicKey1() {
    const std::string& pem = HostPublicKey1().certificatePem;
    SetDriverBin(PVPAD_BIN_EMULATION_KEY, pem.data(), int32_t(pem.size()));
  }
  // The data key the host unwraps from GetEncryptedAesKey under private key 1
  // and the preliminary hash; empty when any step fails.
  std::string UnwrappedDataKey(const std::string& preliminaryHash) {
    // Starts at -1 so that Bytes yields empty when the call leaves length untouched.
    int32_t length = -1;
    const void* data = GetEncryptedAesKey(&length);
    const std::string wrapped = Bytes(data, length);
    // An RSA-2048 encryption is always 256 bytes, so any other size means the key was not wrapped
    // under public key 1.
    EXPECT_EQ(wrapped.size(), 256u);
    const std::string f = Folder() + "/";
    WriteWhole(f + "wrapped.bin", wrapped);
    // The layers come off in order: the outer RSA layer with private key 1 first, which leaves an
    // AES-256-ECB block, and then that block under the preliminary hash as key.
    if (!Openssl("pkeyutl -decrypt -inkey " + HostPublicKey1().keyFile + " -in " + f + "wrapped.bin -out " + f +
                 "inner.bin"))
      return {};
    // -nopad because the inner block is whole AES blocks with no padding; preliminaryHash must be
    // 32 bytes so Hex yields a 64-digit key.
    if (!Openssl("enc -d -aes-256-ecb -nopad -K " + Hex(preliminaryHash) + " -in " + f + "inner.bin -out " + f +
                 "datakey.bin"))
      return {};
    return ReadWhole(f + "datakey.bin");
  }
  // The tests read type 0 as a JPEG and type 1 as a BMP; nothing drawn yet, or a cleared record,
  // gives an empty string.
  std::string Picture(int32_t type) {
    int32_t length = 0;
    const void* data = ReadHighResBitmap(type, &length);
    return Bytes(data, length);
  }
  std::string Certificate() {
    int32_t length = 0;
    const void* data = GetDeviceCertificate(&length);
    return Bytes(data, length);
  }
  bool Logged(const std::string& text) {
    // Substring match against each captured log line; the first line that contains the text ends
    // the search.
    for (const std::string& line : LogLines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
};

// The signature verifies under the certificate, which the root (the build's
// unless told) issued.
void ExpectSignatureOfTheCertificate(const std::string& folder, const std::string& hash, const std::string& signature,
                                     const std::string& certificate, const std::string& rootPem = PVPAD_ROOT_CA_PEM) {
  // 256 bytes is the size of an RSA-2048 signature, the size the library's key pair is expected to
  // produce.
  ASSERT_EQ(signature.size(), 256u);
  ASSERT_FALSE(certificate.empty());
  const std::string f = folder + "/";
  WriteWhole(f + "hash.bin", hash);
  WriteWhole(f + "sig.bin", signature);
  WriteWhole(f + "cert.der", certificate);
  // Flipping the lowest bit of the first byte gives a hash that must fail, which shows the verify
  // command rejects input and does not simply accept everything.
  std::string other = hash;
  other[0] = char(other[0] ^ 1);
  WriteWhole(f + "other.bin", other);
  // With -pkeyopt digest:sha256 the 32-byte input is taken as an already computed SHA-256 digest
  // and is not hashed again; the public key comes from the DER certificate through -certin.
  const std::string verify =
      "pkeyutl -verify -certin -inkey " + f + "cert.der -keyform DER -pkeyopt digest:sha256 -sigfile " + f + "sig.bin -in ";
  EXPECT_TRUE(Openssl(verify + f + "hash.bin"));
  EXPECT_FALSE(Openssl(verify + f + "other.bin")) << "the check tells another hash";
  // openssl verify and -checkend read PEM here. Callers also read cert.pem afterwards for subject
  // and issuer checks, so those checks must come after this function.
  ASSERT_TRUE(Openssl("x509 -inform DER -in " + f + "cert.der -out " + f + "cert.pem"));
  // Security level 2 demands keys of at least 2048 bits and rejects SHA-1 signatures anywhere in
  // the chain to the given root.
  EXPECT_TRUE(Openssl("verify -auth_level 2 -CAfile " + rootPem + " " + f + "cert.pem"));
  // -checkend 0 fails if the certificate has already expired.
  EXPECT_TRUE(Openssl("x509 -checkend 0 -noout -in " + f + "cert.pem"));
}

// The low 16 bits of LineNumber, x, y, z of each frame, low byte first: the
// plain text of the encrypted frames.
std::string PlainBlocks(const std::vector<TDataFrame>& frames) {
  // Each frame contributes four 16-bit values, 8 bytes, so two frames fill one 16-byte AES block.
  std::string plain;
  const auto put = [&plain](uint32_t v) {
    plain += char(v & 0xFF);
    plain += char((v >> 8) & 0xFF);
  };
  for (const TDataFrame& f : frames) {
    put(f.LineNumber);
    // The casts keep the low 16 bits, so a negative coordinate wraps: -1 becomes 0xFFFF.
    put(uint16_t(f.x));
    put(uint16_t(f.y));
    put(f.z);
  }
  // An odd count gets an 8-byte zero partner: 3 frames give 24 bytes plus 8, making two full
  // blocks.
  if (frames.size() % 2) plain.append(8, '\0');
  return plain;
}

// Packs each Ex frame the same way PlainBlocks packs a plain one, 8 bytes per frame, so the two
// byte strings line up block for block.
std::string CipherBlocks(const std::vector<TDataFrameEx>& frames) {
  std::string cipher;
  for (const TDataFrameEx& f : frames)
    for (uint32_t v : {f.LineNumber, f.x, f.y, f.z}) {
      // Only the low two bytes are written, so a larger value would otherwise be lost without
      // notice.
      EXPECT_LE(v, 0xFFFFu) << "zero-extended 16-bit values";
      cipher += char(v & 0xFF);
      cipher += char((v >> 8) & 0xFF);
    }
  return cipher;
}

// The Ex block decrypts, pair by pair, to the plain frames.
void ExpectEncryptedFrames(const std::string& folder, const std::string& dataKey, const std::vector<TDataFrame>& plain,
                           const std::vector<TDataFrameEx>& encrypted) {
  // The encrypted count is the plain count rounded up to even: 5 plain frames give 6 encrypted, 4
  // give 4.
  EXPECT_EQ(encrypted.size(), (plain.size() + 1) / 2 * 2) << "pairs, an odd frame with a zero partner";
  const std::string f = folder + "/";
  WriteWhole(f + "frames.bin", CipherBlocks(encrypted));
  // ECB decrypts each 16-byte block on its own, so encrypted pair k maps directly to plain frames
  // 2k and 2k+1.
  ASSERT_TRUE(Openssl("enc -d -aes-256-ecb -nopad -K " + Hex(dataKey) + " -in " + f + "frames.bin -out " + f +
                      "frames.plain"));
  EXPECT_EQ(ReadWhole(f + "frames.plain"), PlainBlocks(plain));
}

// Picks the first version-1 type that has an expected name and no identity; if none matches it
// falls back to the first type in the list.
const virt::SerialPadType& VersionOnePad() {
  for (const auto& t : virt::SerialPadTypes())
    if (t.Version == 1 && !t.ExpectedName.empty() && !t.HasIdentity) return t;
  return virt::SerialPadTypes().front();
}

// Pixels with luminance under 128 count as ink, so pictures drawn on the same background can be
// compared by their counts.
size_t InkPixels(const test::TDecodedPicture& picture) {
  size_t ink = 0;
  for (uint32_t p : picture.pixels) ink += test::Luminance(p) < 128 ? 1 : 0;
  return ink;
}

// A level stroke across the pad at height y (normal units), 7 ms a sample.
std::string Stroke(int y) {
  std::string text = "pen down\n";
  for (int i = 0; i <= 40; ++i) text += "move " + std::to_string(1000 + 200 * i) + " " + std::to_string(y) + " 500 7\n";
  return text + "pen up\nsleep 50\n";
}

// A parse error is recorded as a non-fatal failure with its text, and whatever script the parse
// produced is returned anyway.
virt::StrokeScript Script(const std::string& text) {
  auto parsed = virt::ParseStrokeScript(text);
  EXPECT_TRUE(parsed.Ok()) << (parsed.Error ? parsed.Error->Text() : "");
  return parsed.Script;
}

// ---- a serial capture ------------------------------------------------------

TEST(EmulatedSerialCapture, WrappedKeyEncryptedFramesSignatureAndCertificate) {
  // The unwrapping below cannot succeed without key 1, so the case stops here.
  ASSERT_TRUE(HostPublicKey1().made);
  const virt::SerialPadType& type = VersionOnePad();
  TEmulationHost host;
  host.SetDriverOptions(kEmulationOptions, 0);
  host.GivePublicKey1();
  // The pad is started before host.Start so that the port already answers when the host opens it.
  auto pad = StartSerialPad(type, kEmulationCom);
  ASSERT_TRUE(host.Start(SerialSettings({}, kEmulationCom, type.ExpectedName)));
  EXPECT_EQ(host.GetPVPadError(), 0);

  // h1 only wraps the data key and h2 only gets signed; different seeds keep the two hashes apart.
  const std::string h1 = DocumentHash(3), h2 = DocumentHash(90);
  EXPECT_EQ(host.SetPreliminaryDocumentHash(h1.data(), 32), 1);
  // 32 bytes is an AES-256 key; UnwrappedDataKey returns empty if either decryption step failed.
  const std::string dataKey = host.UnwrappedDataKey(h1);
  ASSERT_EQ(dataKey.size(), 32u);

  const auto& script = virt::SampleSignature();
  const auto expected = ExpectedSerialFrames(script, type, false);
  pad->Play(script);
  // Both records are read only after all expected frames have arrived, so the plain and encrypted
  // snapshots describe the same frames.
  ASSERT_TRUE(host.WaitForFrames(expected.size()));
  const std::vector<TDataFrame> plain = host.Frames();
  const std::vector<TDataFrameEx> encrypted = host.FramesEx();
  ASSERT_EQ(plain.size(), expected.size());
  ExpectEncryptedFrames(host.Folder(), dataKey, plain, encrypted);
  const std::string f = host.Folder() + "/";
  // Every other reader still gets the plain record.
  EXPECT_EQ(host.Frames().size(), plain.size());
  EXPECT_EQ(host.Frames()[0].x, plain[0].x);
  // The same pairs under the same key and ECB give identical bytes on a second read.
  EXPECT_EQ(CipherBlocks(host.FramesEx()), CipherBlocks(encrypted)) << "the same pairs again";

  // Certificate first, then the signature: one key pair.
  const std::string certificate = host.Certificate();
  ASSERT_FALSE(certificate.empty());
  EXPECT_EQ(host.SetFinalDocumentHash(h2.data(), 32), 1);
  int32_t status = 0, length = 0;
  // Every successful signing in this file reports status 17; the refused ones report 3 or 4.
  const void* signed_ = host.GetSignedDocHash(&status, &length);
  const std::string signature = Bytes(signed_, length);
  EXPECT_EQ(status, 17);
  ExpectSignatureOfTheCertificate(host.Folder(), h2, signature, certificate);
  // Reads the cert.pem that ExpectSignatureOfTheCertificate has just written, so it has to follow
  // that call.
  EXPECT_NE(OpensslOutput("x509 -noout -subject -in " + f + "cert.pem").find("Pad w/o S/N on HDD "),
            std::string::npos);
  EXPECT_TRUE(host.Stop());

  // The stored pair serves the next capture.
  host.SetDriverOptions(kEmulationOptions, 0);
  ASSERT_TRUE(host.Start(SerialSettings({}, kEmulationCom, type.ExpectedName)));
  // Identical certificate bytes after a stop and restart show the stored key pair was reused and
  // no new one was generated.
  EXPECT_EQ(host.Certificate(), certificate);
  EXPECT_TRUE(host.Stop());
}

// Forced emulation encrypts a serial pad's frames too, with the data key the
// host unwraps.
TEST(EmulatedSerialCapture, ForcedEmulationEncryptsTheFrames) {
  ASSERT_TRUE(HostPublicKey1().made);
  const virt::SerialPadType& type = VersionOnePad();
  TEmulationHost host;
  // Forced emulation in place of PVPAD_OPT_EMULATE_SECURITY; everything else matches the first
  // case.
  host.SetDriverOptions(PVPAD_OPT_IMAGE_INK_ONLY | PVPAD_OPT_NO_PAD_SEARCH | PVPAD_OPT_FORCE_EMULATION, 0);
  host.GivePublicKey1();
  auto pad = StartSerialPad(type, kEmulationCom);
  ASSERT_TRUE(host.Start(SerialSettings({}, kEmulationCom, type.ExpectedName)));
  const std::string h1 = DocumentHash(50);
  EXPECT_EQ(host.SetPreliminaryDocumentHash(h1.data(), 32), 1);
  const std::string dataKey = host.UnwrappedDataKey(h1);
  ASSERT_EQ(dataKey.size(), 32u);
  const auto& script = virt::SampleSignature();
  const auto expected = ExpectedSerialFrames(script, type, false);
  pad->Play(script);
  ASSERT_TRUE(host.WaitForFrames(expected.size()));
  const std::vector<TDataFrame> plain = host.Frames();
  ASSERT_EQ(plain.size(), expected.size());
  ExpectEncryptedFrames(host.Folder(), dataKey, plain, host.FramesEx());
  EXPECT_TRUE(host.Stop());
}

// A second start while the emulated capture runs is refused and leaves the
// emulation answering for it.
TEST(EmulatedSerialCapture, ARefusedStartKeepsTheEmulation) {
  const virt::SerialPadType& type = VersionOnePad();
  TEmulationHost host;
  host.SetDriverOptions(kEmulationOptions, 0);
  auto pad = StartSerialPad(type, kEmulationCom);
  ASSERT_TRUE(host.Start(SerialSettings({}, kEmulationCom, type.ExpectedName)));
  // These options lack emulation; the refused start that follows must not bring them into effect.
  host.SetDriverOptions(PVPAD_OPT_IMAGE_INK_ONLY | PVPAD_OPT_NO_PAD_SEARCH, 0);
  // The host is already capturing, so this start is refused.
  EXPECT_FALSE(host.Start(SerialSettings({}, kEmulationCom, type.ExpectedName)));
  const std::string hash = DocumentHash(51);
  // Signing still answers through the emulation that the first start set up.
  EXPECT_EQ(host.SetFinalDocumentHash(hash.data(), 32), 1);
  int32_t status = 0, length = 0;
  const void* signed_ = host.GetSignedDocHash(&status, &length);
  const std::string signature = Bytes(signed_, length);
  EXPECT_EQ(status, 17);
  ExpectSignatureOfTheCertificate(host.Folder(), hash, signature, host.Certificate());
  EXPECT_TRUE(host.Stop());
}

TEST(EmulatedSerialCapture, PicturesDuringTheCaptureGrowWithTheStrokes) {
  const virt::SerialPadType& type = VersionOnePad();
  TEmulationHost host;
  host.SetDriverOptions(kEmulationOptions, 0);
  auto pad = StartSerialPad(type, kEmulationCom);
  ASSERT_TRUE(host.Start(SerialSettings({}, kEmulationCom, type.ExpectedName)));
  // Before any stroke the record is empty and Picture returns no bytes.
  EXPECT_TRUE(host.Picture(0).empty()) << "nothing to draw yet";

  // y 3000 and later y 7000 are separate levels, so the second stroke adds a new line of ink
  // instead of covering the first.
  const auto first = Script(Stroke(3000));
  pad->Play(first);
  ASSERT_TRUE(host.WaitForFrames(ExpectedSerialFrames(first, type, false).size()));
  ASSERT_GT(host.Frames().size(), 10u);
  // The sensor box of a version-1 pad: 40..4040 x 810..3300, 4.5 units a pixel.
  const auto jpeg = test::DecodeJpegFile(host.Picture(0));
  ASSERT_TRUE(jpeg);
  // From the sensor box above: (4040 - 40) / 4.5 = 888.9, giving 888 wide, and (3300 - 810) / 4.5
  // = 553.3, giving 553 high.
  EXPECT_EQ(jpeg->width, 888);
  EXPECT_EQ(jpeg->height, 553);
  const size_t firstInk = InkPixels(*jpeg);
  EXPECT_GT(firstInk, 0u);
  const auto bmp = test::DecodeBmpFile(host.Picture(1));
  ASSERT_TRUE(bmp);
  EXPECT_EQ(bmp->width, 888);
  EXPECT_EQ(bmp->height, 553);
  EXPECT_GT(InkPixels(*bmp), 0u);

  // The wait target is cumulative, since the record still holds the first stroke's frames.
  const size_t before = host.Frames().size();
  const auto second = Script(Stroke(7000));
  pad->Play(second);
  ASSERT_TRUE(host.WaitForFrames(before + ExpectedSerialFrames(second, type, false).size()));
  const auto later = test::DecodeJpegFile(host.Picture(0));
  ASSERT_TRUE(later);
  EXPECT_GT(InkPixels(*later), firstInk) << "drawn again from the frames that came since";
  // The emulation logs each drawing with its size; this line shows the picture was drawn at 888 by
  // 553.
  EXPECT_TRUE(host.Logged("TVGV3Emulation.DrawHighResBitmap: Width = 888, height = 553"));
  EXPECT_TRUE(host.Stop());
}

// A cleared record has no picture, and the next strokes get a picture of
// their own, not the one drawn before the clear.
TEST(EmulatedSerialCapture, AClearedRecordHasNoPictureUntilNewStrokes) {
  const virt::SerialPadType& type = VersionOnePad();
  TEmulationHost host;
  host.SetDriverOptions(kEmulationOptions, 0);
  auto pad = StartSerialPad(type, kEmulationCom);
  ASSERT_TRUE(host.Start(SerialSettings({}, kEmulationCom, type.ExpectedName)));
  const auto first = Script(Stroke(7000));
  pad->Play(first);
  ASSERT_TRUE(host.WaitForFrames(ExpectedSerialFrames(first, type, false).size()));
  const auto before = test::DecodeJpegFile(host.Picture(0));
  ASSERT_TRUE(before);
  const size_t beforeInk = InkPixels(*before);
  // Empties the record, after which Picture returns nothing until new frames arrive.
  host.clearBioData();
  EXPECT_TRUE(host.Picture(0).empty()) << "the cleared record draws nothing";
  // A fifth of the first stroke's length.
  std::string shortStroke = "pen down\n";
  // i 0..8 gives 9 samples from x 1000 to 2600, a span of 1600 against the first stroke's 8000.
  for (int i = 0; i <= 8; ++i) shortStroke += "move " + std::to_string(1000 + 200 * i) + " 1000 500 7\n";
  const auto second = Script(shortStroke + "pen up\nsleep 50\n");
  pad->Play(second);
  // Waits for the second script's count alone because the clear emptied the record.
  ASSERT_TRUE(host.WaitForFrames(ExpectedSerialFrames(second, type, false).size()));
  const auto after = test::DecodeJpegFile(host.Picture(0));
  ASSERT_TRUE(after);
  EXPECT_GT(InkPixels(*after), 0u);
  // Fewer ink pixels than before shows the picture was drawn from the frames after the clear, not
  // from the record before it.
  EXPECT_LT(InkPixels(*after), beforeInk) << "drawn from the short stroke alone";
  EXPECT_TRUE(host.Stop());
}

// A second host thread reads the encrypted frames while the pen writes and
// the first draws the picture: every block it gets is whole pairs.
TEST(EmulatedSerialCapture, ReadersOnTwoThreadsDuringTheCapture) {
  const virt::SerialPadType& type = VersionOnePad();
  TEmulationHost host;
  host.SetDriverOptions(kEmulationOptions, 0);
  auto pad = StartSerialPad(type, kEmulationCom);
  ASSERT_TRUE(host.Start(SerialSettings({}, kEmulationCom, type.ExpectedName)));
  // Shared between the two threads, so they are atomics.
  std::atomic<bool> done{false};
  std::atomic<size_t> oddBlocks{0}, reads{0};
  std::thread reader([&] {
    while (!done) {
      // An odd size would mean a half pair read while frames were being added.
      if (host.FramesEx().size() % 2) ++oddBlocks;
      ++reads;
    }
  });
  const auto& script = virt::SampleSignature();
  pad->Play(script);
  const size_t expected = ExpectedSerialFrames(script, type, false).size();
  // Draws repeatedly while frames come in, ending once the record is complete or after 2000
  // pictures that were not empty.
  size_t pictures = 0;
  while (host.Frames().size() < expected && pictures < 2000) pictures += host.Picture(0).empty() ? 0 : 1;
  // However fast the pen was, the complete record is drawn beside the reader too.
  pictures += host.Picture(0).empty() ? 0 : 1;
  // The reader is stopped and joined before the checks, so the counters hold their final values.
  done = true;
  reader.join();
  EXPECT_EQ(oddBlocks, 0u);
  EXPECT_GT(reads, 0u);
  EXPECT_GT(pictures, 0u);
  EXPECT_TRUE(host.Stop());
}

// Without public key 1 the wrapped key is refused with both lines.
TEST(EmulatedSerialCapture, NoPublicKey1GivesNoWrappedKey) {
  const virt::SerialPadType& type = VersionOnePad();
  TEmulationHost host;
  host.SetDriverOptions(kEmulationOptions, 0);
  auto pad = StartSerialPad(type, kEmulationCom);
  ASSERT_TRUE(host.Start(SerialSettings({}, kEmulationCom, type.ExpectedName)));
  const std::string h1 = DocumentHash(4);
  EXPECT_EQ(host.SetPreliminaryDocumentHash(h1.data(), 32), 1);
  // -1 shows whether the call really sets the length to 0 when it refuses.
  int32_t length = -1;
  EXPECT_EQ(host.GetEncryptedAesKey(&length), nullptr);
  EXPECT_EQ(length, 0);
  EXPECT_TRUE(host.Logged("TVGV3Emulation.GetEncryptedAesKey: initial condition is false."));
  EXPECT_TRUE(host.Logged("TVGV3Emulation.GetEncryptedAesKey: PublicKey1 = "));
  EXPECT_TRUE(host.Stop());
}

// "public1.enc" beside the library, enciphered by the openssl command with the
// build's key text (PVPAD_PUBLIC_KEY1_KEY) over the space-padded certificate,
// serves as public key 1.
TEST(EmulatedSerialCapture, PublicKey1FileBesideTheLibrary) {
  ASSERT_TRUE(HostPublicKey1().made);
  const virt::SerialPadType& type = VersionOnePad();
  TEmulationHost host;
  std::string pem = HostPublicKey1().certificatePem;
  // -nopad needs whole 16-byte blocks: a 1234-byte PEM gets (16 - 1234 % 16) % 16 = 14 spaces to
  // reach 1248, and the outer % 16 adds none when the size is already a multiple.
  pem.append((16 - pem.size() % 16) % 16, ' ');
  // Written before Start and without GivePublicKey1, so this file is the only source of key 1 in
  // this case.
  const std::string f = host.Folder() + "/";
  WriteWhole(f + "public1.padded", pem);
  ASSERT_TRUE(Openssl("enc -aes-256-cbc -nopad -iv 00000000000000000000000000000000 -K " +
                      std::string(PVPAD_PUBLIC_KEY1_KEY_HEX) + " -in " + f + "public1.padded -out " + f + "public1.enc"));
  host.SetDriverOptions(kEmulationOptions, 0);
  auto pad = StartSerialPad(type, kEmulationCom);
  ASSERT_TRUE(host.Start(SerialSettings({}, kEmulationCom, type.ExpectedName)));
  const std::string h1 = DocumentHash(5);
  EXPECT_EQ(host.SetPreliminaryDocumentHash(h1.data(), 32), 1);
  // A 32-byte key after unwrapping with private key 1 shows the library read and deciphered the
  // file.
  EXPECT_EQ(host.UnwrappedDataKey(h1).size(), 32u);
  EXPECT_TRUE(host.Stop());
}

// A "public1.enc" that is a FIFO, too large, or no certificate is refused at
// once: no wrapped key, no hang.
TEST(EmulatedSerialCapture, AHostilePublicKey1FileIsRefused) {
  // Each case gets a fresh host, and the file is made in that host's folder before Start.
  const virt::SerialPadType& type = VersionOnePad();
  const struct {
    const char* name;
    std::function<void(const std::string&)> make;
    const char* logged;  // null: nothing particular
  } cases[] = {
      {"fifo", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "is not a regular file; not used."},
      {"huge",
       [](const std::string& p) {
         // Creates an empty file and extends it to 1 << 20 = 1048576 bytes, well past the
         // 65536-byte limit in the logged line.
         WriteWhole(p, "");
         std::filesystem::resize_file(p, 1 << 20);
       },
       "is larger than 65536 bytes; not used."},
      {"noise", [](const std::string& p) { WriteWhole(p, std::string(4096, 'Q')); }, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TEmulationHost host;
    c.make(host.Folder() + "/public1.enc");
    host.SetDriverOptions(kEmulationOptions, 0);
    auto pad = StartSerialPad(type, kEmulationCom);
    ASSERT_TRUE(host.Start(SerialSettings({}, kEmulationCom, type.ExpectedName)));
    const std::string h1 = DocumentHash(6);
    EXPECT_EQ(host.SetPreliminaryDocumentHash(h1.data(), 32), 1);
    int32_t length = -1;
    EXPECT_EQ(host.GetEncryptedAesKey(&length), nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_TRUE(host.Logged("TVGV3Emulation.GetEncryptedAesKey: initial condition is false."));
    // The noise case has no line of its own to check, only the common one.
    if (c.logged) {
      EXPECT_TRUE(host.Logged(c.logged));
    }
    EXPECT_TRUE(host.Stop());
  }
}

// ---- a first-generation pad with plain reports ---------------------------------

TEST(EmulatedFirstGenerationCapture, TheFramesAreEncryptedAndTheSignatureVerifies) {
  ASSERT_TRUE(HostPublicKey1().made);
  // The configuration text for the HID pad; its script file plays kHidCaptureStrokes.
  THidPadHost host("[hid plain]\nkind = vireoGlyph V1\nserial = V1PLAIN01\nrelease = 0x0200\nscript = strokes.txt\n",
                   ScriptText(kHidCaptureStrokes));
  // THidPadHost is not a TEmulationHost, so each exported function is looked up by name here.
  const auto setBin = host.Function<decltype(&::SetDriverBin)>("SetDriverBin");
  const auto setPreliminary = host.Function<decltype(&::SetPreliminaryDocumentHash)>("SetPreliminaryDocumentHash");
  const auto setFinal = host.Function<decltype(&::SetFinalDocumentHash)>("SetFinalDocumentHash");
  const auto wrappedKey = host.Function<decltype(&::GetEncryptedAesKey)>("GetEncryptedAesKey");
  const auto signedHash = host.Function<decltype(&::GetSignedDocHash)>("GetSignedDocHash");
  const auto deviceCertificate = host.Function<decltype(&::GetDeviceCertificate)>("GetDeviceCertificate");
  const auto bioDataArray = host.Function<decltype(&::getBioDataArray)>("getBioDataArray");
  const auto freeBioDataArray = host.Function<decltype(&::freeBioDataArray)>("freeBioDataArray");
  // Copies the record through getBioDataArray and frees the library's block with freeBioDataArray
  // on every call; a null block gives an empty vector whatever count says.
  const auto plainFrames = [&] {
    PIDType pid;
    GMTStampType stamp;
    int32_t count = 0;
    TDataFrame* block = nullptr;
    bioDataArray(&pid, &stamp, &count, &block);
    std::vector<TDataFrame> out(block, block + (block ? count : 0));
    freeBioDataArray(&block);
    return out;
  };
  const std::string& pem = HostPublicKey1().certificatePem;
  // Key 1 is handed over before Start, as in the serial cases.
  setBin(PVPAD_BIN_EMULATION_KEY, pem.data(), int32_t(pem.size()));
  host.SetDriverOptions(0x10 | 0x40 | PVPAD_OPT_NO_PAD_SEARCH | PVPAD_OPT_EMULATE_SECURITY, 0);
  ASSERT_TRUE(host.Start("000000000000000001HID: vireoGlyph V1 (2A9E/0101/0000/V1PLAIN01)"));
  EXPECT_EQ(host.GetPVPadError(), 0);
  const std::string h1 = DocumentHash(21), h2 = DocumentHash(22);
  EXPECT_EQ(setPreliminary(h1.data(), 32), 1);
  int32_t length = 0;
  const void* wrapped = wrappedKey(&length);
  const std::string f = host.Folder() + "/";
  WriteWhole(f + "wrapped.bin", Bytes(wrapped, length));
  // The same two-layer unwrapping as UnwrappedDataKey, written out because this host lacks that
  // helper.
  ASSERT_TRUE(Openssl("pkeyutl -decrypt -inkey " + HostPublicKey1().keyFile + " -in " + f + "wrapped.bin -out " + f +
                      "inner.bin"));
  ASSERT_TRUE(Openssl("enc -d -aes-256-ecb -nopad -K " + Hex(h1) + " -in " + f + "inner.bin -out " + f +
                      "datakey.bin"));
  const std::string dataKey = ReadWhole(f + "datakey.bin");
  ASSERT_EQ(dataKey.size(), 32u);

  // The script's frames, once all of them are in the record.
  const std::size_t expected = V1Frames(kHidCaptureStrokes).size();
  // Polls until the whole script has reached the record; the message names the 30 s the wait
  // allows.
  ASSERT_TRUE(test::WaitUntil([&] { return plainFrames().size() >= expected; }))
      << "the script's " << expected << " frames did not come in 30 s";
  const std::vector<TDataFrame> plain = plainFrames();
  ASSERT_EQ(plain.size(), expected);
  ExpectEncryptedFrames(host.Folder(), dataKey, plain, host.FramesEx());
  // Reading the encrypted frames leaves the plain record unchanged.
  EXPECT_EQ(plainFrames().size(), plain.size()) << "the record stays plain";

  EXPECT_EQ(setFinal(h2.data(), 32), 1);
  int32_t status = 0;
  const void* signature = signedHash(&status, &length);
  const std::string signatureBytes = Bytes(signature, length);
  EXPECT_EQ(status, 17);
  // Here the certificate is read after the signature; the subject check then reads the cert.pem
  // written during verification.
  const void* certificate = deviceCertificate(&length);
  ExpectSignatureOfTheCertificate(host.Folder(), h2, signatureBytes, Bytes(certificate, length));
  EXPECT_NE(OpensslOutput("x509 -noout -subject -in " + f + "cert.pem").find("Pad S/N V1PLAIN01 PC-ID "),
            std::string::npos);
  EXPECT_TRUE(host.Stop());
}

// ---- a signature from an image -----------------------------------------------

TEST(EmulatedImageSignature, AnswersFromTheEmulation) {
  TEmulationHost host;
  host.SetDriverOptions(PVPAD_OPT_NO_PAD_SEARCH, 0);
  host.GivePublicKey1();
  // 96 bytes, all 0xFF, serve as the pixel buffer the PVBitmap points at.
  std::vector<uint8_t> pixels(size_t(12) * 8, 0xFF);
  const PVBitmap image{sizeof(PVBitmap), 4, 8, 12, 24, pixels.data()};
  // Starts a signature with no pad at all; the rest of the case runs on the emulation alone.
  EXPECT_EQ(host.StartSignWithImage(&image), 1);
  const std::string h1 = DocumentHash(7), h2 = DocumentHash(8);
  EXPECT_EQ(host.SetPreliminaryDocumentHash(h1.data(), 32), 1);
  // The wrapped key unwraps under the preliminary hash even without a capture.
  EXPECT_EQ(host.UnwrappedDataKey(h1).size(), 32u);
  EXPECT_EQ(host.SetFinalDocumentHash(h2.data(), 32), 1);
  int32_t status = 0, length = 0;
  const void* signed_ = host.GetSignedDocHash(&status, &length);
  const std::string signature = Bytes(signed_, length);
  EXPECT_EQ(status, 17);
  const std::string certificate = host.Certificate();
  ExpectSignatureOfTheCertificate(host.Folder(), h2, signature, certificate);
  EXPECT_NE(OpensslOutput("x509 -noout -subject -in " + host.Folder() + "/cert.pem").find("Pad w/o S/N on HDD "),
            std::string::npos);
}

// A root of the test's own through OverrideKey issues the certificates; with
// the override dropped the build's root does again.
TEST(EmulatedImageSignature, ARootThroughOverrideKeyIssuesTheCertificate) {
  TEmulationHost host;
  const std::string f = host.Folder() + "/";
  const std::string testRoot = f + "test-root.pem", buildRoot = PVPAD_ROOT_CA_PEM;
  // basicConstraints CA:TRUE and keyCertSign let openssl verify accept this certificate as an
  // issuer.
  ASSERT_TRUE(Openssl("req -x509 -newkey rsa:2048 -nodes -keyout " + f + "test-root.key -out " + testRoot +
                      " -subj /CN=Emulation-Test-Root -days 2 -addext basicConstraints=critical,CA:TRUE"
                      " -addext keyUsage=critical,keyCertSign,cRLSign"));
  const std::string rootPem = ReadWhole(testRoot), rootKey = ReadWhole(f + "test-root.key");
  std::vector<uint8_t> pixels(size_t(12) * 8, 0xFF);
  const PVBitmap image{sizeof(PVBitmap), 4, 8, 12, 24, pixels.data()};
  // The certificate of one signature from an image, its chain checked under
  // `root` and refused under `other`.
  const auto signUnder = [&](const std::string& root, const std::string& other, uint8_t seed) {
    host.SetDriverOptions(PVPAD_OPT_NO_PAD_SEARCH, 0);
    EXPECT_EQ(host.StartSignWithImage(&image), 1);
    const std::string h2 = DocumentHash(seed);
    EXPECT_EQ(host.SetFinalDocumentHash(h2.data(), 32), 1);
    int32_t status = 0, length = 0;
    const void* signed_ = host.GetSignedDocHash(&status, &length);
    const std::string signature = Bytes(signed_, length);
    EXPECT_EQ(status, 17);
    const std::string certificate = host.Certificate();
    ExpectSignatureOfTheCertificate(host.Folder(), h2, signature, certificate, root);
    // Security level is left at its default here; the check is only that the other root cannot
    // build the chain.
    EXPECT_FALSE(Openssl("verify -CAfile " + other + " " + f + "cert.pem")) << "another root does not issue it";
    return certificate;
  };
  // Both halves are overridden, the public certificate and its private key.
  EXPECT_EQ(host.OverrideKey(PVPAD_KEY_ROOT_PUBLIC, rootPem.data(), int32_t(rootPem.size()), nullptr, nullptr), 1);
  EXPECT_EQ(host.OverrideKey(PVPAD_KEY_ROOT_PRIVATE, rootKey.data(), int32_t(rootKey.size()), nullptr, nullptr), 1);
  const std::string underTestRoot = signUnder(testRoot, buildRoot, 30);
  // Reads the cert.pem left by the signUnder call just before.
  EXPECT_NE(OpensslOutput("x509 -noout -issuer -in " + f + "cert.pem").find("Emulation-Test-Root"), std::string::npos);

  // A null pointer with length 0 drops each override again.
  EXPECT_EQ(host.OverrideKey(PVPAD_KEY_ROOT_PUBLIC, nullptr, 0, nullptr, nullptr), 1);
  EXPECT_EQ(host.OverrideKey(PVPAD_KEY_ROOT_PRIVATE, nullptr, 0, nullptr, nullptr), 1);
  // A different certificate after the drop shows a new pair was issued under the build's root.
  EXPECT_NE(signUnder(buildRoot, testRoot, 31), underTestRoot);
}

// The key-pair store's files of the test's user.
std::vector<std::string> KeyPairFiles() {
  std::vector<std::string> files;
  // getenv must not return null here, since a std::string cannot be built from a null pointer.
  const std::string folder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Pennavox/Driver";
  if (!std::filesystem::exists(folder)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string ext = entry.path().extension().string();
    // Each entry holds the path and the contents, so a file whose bytes change also counts as a
    // change.
    if (ext == ".der" || ext == ".pem") files.push_back(entry.path().string() + " " + ReadWhole(entry.path().string()));
  }
  // Directory order is unspecified, so the list is sorted before it is compared.
  std::sort(files.begin(), files.end());
  return files;
}

// Option 0x400 asks a password for the key pair; without a display the prompt
// answers as cancelled: status 3, no signature, and nothing is stored.
TEST(EmulatedImageSignature, APasswordPromptWithoutADisplayCancels) {
  // Taken before the host exists, so anything stored during the case shows up as a difference.
  const std::vector<std::string> before = KeyPairFiles();
  TEmulationHost host;
  host.SetDriverOptions(PVPAD_OPT_NO_PAD_SEARCH | PVPAD_OPT_KEY_PAIR_PASSWORD, 0);
  std::vector<uint8_t> pixels(size_t(12) * 8, 0xFF);
  const PVBitmap image{sizeof(PVBitmap), 4, 8, 12, 24, pixels.data()};
  ASSERT_EQ(host.StartSignWithImage(&image), 1);
  const std::string h2 = DocumentHash(9);
  EXPECT_EQ(host.SetFinalDocumentHash(h2.data(), 32), 1);
  int32_t status = 0, length = -1;
  // A cancelled prompt gives no signature, status 3 and length 0.
  EXPECT_EQ(host.GetSignedDocHash(&status, &length), nullptr);
  EXPECT_EQ(status, 3);
  EXPECT_EQ(length, 0);
  EXPECT_TRUE(host.Certificate().empty());
  EXPECT_EQ(KeyPairFiles(), before) << "nothing stored";
}

// XDG_CONFIG_HOME in a folder of its own for the scope: a key-pair store
// that no earlier case filled.
class TOwnConfigHome {
 public:
  // Keeps the old value, or empty text when the variable was unset, for the destructor to put
  // back.
  TOwnConfigHome() : old_(std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "") {
    // The third argument 1 overwrites any existing value.
    setenv("XDG_CONFIG_HOME", test::MakeTempFolder("config").c_str(), 1);
  }
  ~TOwnConfigHome() { setenv("XDG_CONFIG_HOME", old_.c_str(), 1); }
  // Not copyable, so the restore in the destructor runs once per scope.
  TOwnConfigHome(const TOwnConfigHome&) = delete;
  TOwnConfigHome& operator=(const TOwnConfigHome&) = delete;

 private:
  std::string old_;
};

// A root through OverrideKey counts only with both its halves: a certificate
// naming one root and signed with another key is never made, used or stored.
TEST(EmulatedKeyPair, TheRootsTwoHalvesMustBelongTogether) {
  // A fresh folder, so the roots made here cannot clash with files from other cases.
  const std::string f = test::MakeTempFolder("roots") + "/";
  const std::string rootA = f + "a.pem", buildRoot = PVPAD_ROOT_CA_PEM;
  // Two independent roots, a and b, so one root's certificate can be paired with the other root's
  // key.
  for (const char* name : {"a", "b"})
    ASSERT_TRUE(Openssl("req -x509 -newkey rsa:2048 -nodes -keyout " + f + name + ".key -out " + f + name +
                        ".pem -subj /CN=Root-" + name + " -days 2 -addext basicConstraints=critical,CA:TRUE"
                        " -addext keyUsage=critical,keyCertSign,cRLSign"));
  const std::string certificateA = ReadWhole(rootA), keyA = ReadWhole(f + "a.key"), keyB = ReadWhole(f + "b.key");
  const struct {
    const char* name;
    const std::string* certificate;  // null: not overridden
    const std::string* key;
    const std::string* issuer;  // null: refused
  } cases[] = {
      {"no override", nullptr, nullptr, &buildRoot},
      {"A with its key", &certificateA, &keyA, &rootA},
      {"A alone", &certificateA, nullptr, nullptr},
      {"A's key alone", nullptr, &keyA, nullptr},
      {"A with B's key", &certificateA, &keyB, nullptr},
  };
  const virt::SerialPadType& type = VersionOnePad();
  // Every case runs on both paths: a signature from an image and a forced-emulation serial
  // capture.
  for (const bool fromImage : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (fromImage ? ", a signature from an image" : ", forced emulation"));
      // Declared before the host so that the host is destroyed first and the variable is restored
      // only after it; each case starts with an empty key-pair store.
      TOwnConfigHome config;
      TEmulationHost host;
      if (c.certificate) {
        ASSERT_EQ(host.OverrideKey(PVPAD_KEY_ROOT_PUBLIC, c.certificate->data(), int32_t(c.certificate->size()),
                                   nullptr, nullptr),
                  1);
      }
      if (c.key) {
        ASSERT_EQ(host.OverrideKey(PVPAD_KEY_ROOT_PRIVATE, c.key->data(), int32_t(c.key->size()), nullptr, nullptr),
                  1);
      }
      // Declared in the loop body, so each case's pad is dropped at the end of that case.
      std::unique_ptr<virt::VirtualSerialPad> pad;
      if (fromImage) {
        host.SetDriverOptions(PVPAD_OPT_NO_PAD_SEARCH, 0);
        std::vector<uint8_t> pixels(size_t(12) * 8, 0xFF);
        const PVBitmap image{sizeof(PVBitmap), 4, 8, 12, 24, pixels.data()};
        ASSERT_EQ(host.StartSignWithImage(&image), 1);
      } else {
        host.SetDriverOptions(PVPAD_OPT_IMAGE_INK_ONLY | PVPAD_OPT_NO_PAD_SEARCH | PVPAD_OPT_FORCE_EMULATION, 0);
        pad = StartSerialPad(type, kEmulationCom);
        ASSERT_TRUE(host.Start(SerialSettings({}, kEmulationCom, type.ExpectedName)));
      }
      const std::string hash = DocumentHash(40);
      EXPECT_EQ(host.SetFinalDocumentHash(hash.data(), 32), 1);
      // -1 shows whether the call sets status and length at all.
      int32_t status = -1, length = -1;
      const void* signed_ = host.GetSignedDocHash(&status, &length);
      const std::string signature = Bytes(signed_, length);
      if (c.issuer) {
        EXPECT_EQ(status, 17);
        ExpectSignatureOfTheCertificate(host.Folder(), hash, signature, host.Certificate(), *c.issuer);
        EXPECT_FALSE(KeyPairFiles().empty()) << "the pair is stored";
      } else {
        // A refused pair reports status 4, returns no signature and no certificate, and logs the
        // mismatch.
        EXPECT_EQ(status, 4);
        EXPECT_EQ(signed_, nullptr);
        EXPECT_TRUE(host.Certificate().empty());
        EXPECT_TRUE(host.Logged(
            "TAdobeKeyGen.GenerateDeviceKeyPair: the root certificate and private key do not belong together."));
        EXPECT_TRUE(KeyPairFiles().empty()) << "nothing stored";
      }
      // Only the serial path called Start, so only that path stops the host.
      if (!fromImage) {
        EXPECT_TRUE(host.Stop());
      }
    }
  }
}

}  // namespace
}  // namespace pvpad::e2e
