// The key pair's password forms through the exported API of the installed
// library: option 0x400 asks a new password for the pair it makes; a library
// loaded afresh asks it again, and a pair so protected is never signed with
// nor replaced while the option is clear.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "CaptureHost.h"
#include "X11Support.h"
#include "base/LanguageTexts.h"
#include "platform/Codepage.h"
#include "platform/Form.h"
#include "windows/PasswordForms.h"

namespace pvpad::e2e {
namespace {

using namespace test::x11;

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string WholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the openssl command line with all output discarded; true only on exit status 0.
bool RunOpenssl(const std::string& arguments) {
  return std::system(("openssl " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

// Throws logic_error carrying the name when the spec has no such control, which fails the test.
Rect ControlRect(const platform::FormSpec& spec, const char* name) {
  for (const auto& c : spec.controls)
    if (c.name == name) return {c.x, c.y, c.width, c.height};
  throw std::logic_error(name);
}

// The stored pair's files of the test's user, with their bytes.
std::vector<std::string> StoredPairFiles() {
  std::vector<std::string> files;
  // The folder under XDG_CONFIG_HOME where the library keeps its pair; if the folder does not
  // exist yet, there is no pair.
  const std::string folder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Pennavox/Driver";
  if (!std::filesystem::exists(folder)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string ext = entry.path().extension().string();
    // Path and contents are joined into one string, so comparing two lists catches both a renamed
    // and a rewritten file; only .der and .pem files count.
    if (ext == ".der" || ext == ".pem") files.push_back(entry.path().string() + " " + WholeFile(entry.path().string()));
  }
  // Sorted, so two lists compare equal whatever order the directory gives.
  std::sort(files.begin(), files.end());
  return files;
}

struct TSigned {
  // Starts at -1, so an unfilled result differs from every status the tests expect.
  int32_t status = -1;
  std::string signature;
};

// Adds to the capture host the entry points for signing from an image and reading the result, each
// looked up by name in the loaded library.
class TImageSignatureHost : public TCaptureHost {
 public:
  decltype(&::StartSignWithImage) StartSignWithImage = Function<decltype(&::StartSignWithImage)>("StartSignWithImage");
  decltype(&::SetFinalDocumentHash) SetFinalDocumentHash =
      Function<decltype(&::SetFinalDocumentHash)>("SetFinalDocumentHash");
  decltype(&::GetSignedDocHash) GetSignedDocHash = Function<decltype(&::GetSignedDocHash)>("GetSignedDocHash");
  decltype(&::GetDeviceCertificate) GetDeviceCertificate =
      Function<decltype(&::GetDeviceCertificate)>("GetDeviceCertificate");

  // A signature from an image with these options and the final hash set.
  void Begin(uint32_t options, const std::string& hash) {
    SetDriverOptions(options, 0);
    std::vector<uint8_t> pixels(size_t(12) * 8, 0xFF);
    const PVBitmap image{sizeof(PVBitmap), 4, 8, 12, 24, pixels.data()};
    ASSERT_EQ(StartSignWithImage(&image), 1);
    ASSERT_EQ(SetFinalDocumentHash(hash.data(), 32), 1);
  }
  // GetSignedDocHash on another thread: it waits on the form.
  std::future<TSigned> SignLater() {
    // Runs on its own thread because the call blocks on the password form while this thread drives
    // the keyboard.
    return std::async(std::launch::async, [this] {
      TSigned s;
      int32_t length = 0;
      const void* data = GetSignedDocHash(&s.status, &length);
      // Copies the bytes at once; a null pointer or a zero length leaves the signature empty.
      if (data && length > 0) s.signature.assign(static_cast<const char*>(data), size_t(length));
      return s;
    });
  }
  std::string Certificate() {
    int32_t length = 0;
    const void* data = GetDeviceCertificate(&length);
    // A null pointer or a zero length gives an empty string, which the tests read as no
    // certificate.
    return data && length > 0 ? std::string(static_cast<const char*>(data), size_t(length)) : std::string();
  }
};

TSigned SignedWithin(std::future<TSigned>& pending) {
  // Waits twenty seconds at most. On time-out, Escape goes to whatever form holds the call, so
  // get() below can return instead of hanging.
  if (pending.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "GetSignedDocHash did not return";
    Key("Escape");
  }
  return pending.get();
}

// The signature verifies under the certificate with the openssl command.
bool VerifiesUnder(const std::string& folder, const std::string& hash, const TSigned& s, const std::string& certificate) {
  const std::string f = folder + "/";
  // Writes the hash, the signature and the DER certificate as files in the host's folder for the
  // command.
  std::ofstream(f + "hash.bin", std::ios::binary) << hash;
  std::ofstream(f + "sig.bin", std::ios::binary) << s.signature;
  std::ofstream(f + "cert.der", std::ios::binary) << certificate;
  // pkeyutl checks the signature over the 32 hash bytes, taking the public key from the
  // certificate and treating the input as a SHA-256 digest.
  return RunOpenssl("pkeyutl -verify -certin -inkey " + f + "cert.der -keyform DER -pkeyopt digest:sha256 -sigfile " +
                    f + "sig.bin -in " + f + "hash.bin");
}

TEST(KeyPairPasswordForms, NewPasswordThenAskedAfreshAndNeverUsedWithoutTheOption) {
  constexpr uint32_t kProtected = PVPAD_OPT_NO_PAD_SEARCH | PVPAD_OPT_KEY_PAIR_PASSWORD;
  const std::string password = "pad-secret-7";
  std::string hash(32, '\0');
  // A fixed hash with a different value in each byte: 0x41, 0x48, 0x4F and so on.
  for (size_t i = 0; i < hash.size(); ++i) hash[i] = char(0x41 + 7 * i);
  // The captions come from the library's language texts, so each window is found by the same text
  // it shows.
  const std::string newCaption = platform::Utf16ToUtf8(ConfigText(37));
  const std::string askCaption = platform::Utf16ToUtf8(ConfigText(41));

  std::string certificate;
  {
    SCOPED_TRACE("the new-password form");
    TImageSignatureHost host;
    host.Begin(kProtected, hash);
    // The call that waits on the form runs elsewhere, so this thread can find the window and type
    // into it.
    auto pending = host.SignLater();
    const unsigned long window = FindWindow(newCaption);
    Focus(window);
    Type(password);
    // The password goes in twice, the second time after Tab; Return then submits.
    Key("Tab");
    Type(password);
    Key("Return");
    const TSigned s = SignedWithin(pending);
    EXPECT_EQ(s.status, 17);
    ASSERT_EQ(s.signature.size(), 256u);
    certificate = host.Certificate();
    ASSERT_FALSE(certificate.empty());
    EXPECT_TRUE(VerifiesUnder(host.Folder(), hash, s, certificate));
    // No log line may contain the typed password.
    for (const std::string& line : host.LogLines()) EXPECT_EQ(line.find(password), std::string::npos) << line;
  }
  // Kept for the end: the later sessions must leave these files byte for byte the same.
  const std::vector<std::string> stored = StoredPairFiles();
  ASSERT_EQ(stored.size(), 2u) << "certificate and key";
  for (const auto& entry : std::filesystem::directory_iterator(std::string(std::getenv("XDG_CONFIG_HOME")) +
                                                               "/Pennavox/Driver")) {
    // Each file in the folder must be readable and writable by its owner alone, i.e. mode 0600.
    const auto perms = std::filesystem::status(entry.path()).permissions();
    EXPECT_EQ(perms & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << entry.path();
  }
  {
    SCOPED_TRACE("the ask form in a library loaded afresh");
    TImageSignatureHost host;
    // Same options and hash as the first session, in a new host.
    host.Begin(kProtected, hash);
    auto pending = host.SignLater();
    const unsigned long window = FindWindow(askCaption);
    Focus(window);
    const Rect wrong = ControlRect(AskPasswordFormSpec(), "LabelWrongPassword");
    // Counts red pixels where the ask form's wrong-password label sits, as placed in that form's
    // spec.
    auto red = [&](const Image& image) { return CountPixels(image, wrong, IsRed); };
    // No red before any attempt, so red that shows later comes from the wrong password.
    EXPECT_TRUE(Eventually(window, [&](const Image& image) { return red(image) == 0; }, "key-pair-ask-start"));
    Type("not-" + password);
    Key("Return");
    EXPECT_TRUE(Eventually(window, [&](const Image& image) { return red(image) > 20; }, "key-pair-ask-wrong"))
        << "Wrong password! shows";
    // A wrong password does not finish the call: the future is still not ready.
    EXPECT_EQ(pending.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "the form stays open";
    // Selects the field's text so the right password replaces the wrong one.
    Key("ctrl+a");
    Type(password);
    Key("Return");
    const TSigned s = SignedWithin(pending);
    EXPECT_EQ(s.status, 17);
    // The same certificate as the first session, so the stored pair was used and no new one was
    // made.
    EXPECT_EQ(host.Certificate(), certificate) << "the stored pair";
    EXPECT_TRUE(VerifiesUnder(host.Folder(), hash, s, certificate));
  }
  {
    SCOPED_TRACE("the option cleared");
    TImageSignatureHost host;
    // Same hash with the option cleared. No window is handled here, so the call must return by
    // itself with status 4, no signature and no certificate.
    host.Begin(PVPAD_OPT_NO_PAD_SEARCH, hash);
    auto pending = host.SignLater();
    const TSigned s = SignedWithin(pending);
    EXPECT_EQ(s.status, 4);
    EXPECT_TRUE(s.signature.empty());
    EXPECT_TRUE(host.Certificate().empty());
  }
  EXPECT_EQ(StoredPairFiles(), stored) << "the protected pair is not replaced";
}

// XDG_CONFIG_HOME in a folder of its own for the scope: no pair stored yet.
class TFreshPairStore {
 public:
  // Keeps the old value, or an empty one if it is unset, and points the variable at a new
  // temporary folder for this scope.
  TFreshPairStore() : old_(std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "") {
    setenv("XDG_CONFIG_HOME", test::MakeTempFolder("pairstore").c_str(), 1);
  }
  ~TFreshPairStore() { setenv("XDG_CONFIG_HOME", old_.c_str(), 1); }
  // Not copyable: a copy would restore the old value a second time.
  TFreshPairStore(const TFreshPairStore&) = delete;
  TFreshPairStore& operator=(const TFreshPairStore&) = delete;

 private:
  std::string old_;
};

// Whether `call` returns within the guard's time; a call still waiting gets
// the form closed, so the test ends either way.
bool ReturnsWhileTheFormShows(const std::function<void()>& call, unsigned long form) {
  // The future from std::async blocks in its destructor, so a call that is still running is waited
  // out below, after the form is closed.
  auto done = std::async(std::launch::async, call);
  if (done.wait_for(std::chrono::seconds(20)) == std::future_status::ready) return true;
  // Closing the form frees a call that waits on it, so done.wait() can return.
  RequestClose(form);
  done.wait();
  return false;
}

// While one call waits on the key pair's password form, the others go on:
// the read-outs return; a signature from an image starts, and the waiting
// call, whose hash went with the reset, answers 4 once the user is done (the
// pair it made is stored); a shut-down returns, and the waiting call answers
// 3 when the form is closed, storing nothing.
TEST(KeyPairPasswordForms, TheFormHoldsOnlyTheCallWaitingOnIt) {
  // The serial port number where the emulated pad is placed and that the host opens.
  constexpr int kCom = 207;
  constexpr uint32_t kOptions = PVPAD_OPT_IMAGE_INK_ONLY | PVPAD_OPT_NO_PAD_SEARCH | PVPAD_OPT_EMULATE_SECURITY |
                                PVPAD_OPT_KEY_PAIR_PASSWORD;
  const std::string password = "pad-secret-8";
  const std::string newCaption = platform::Utf16ToUtf8(ConfigText(37));
  std::string hash(32, '\0');
  for (size_t i = 0; i < hash.size(); ++i) hash[i] = char(0x30 + 5 * i);
  const virt::SerialPadType* type = nullptr;
  for (const auto& t : virt::SerialPadTypes())
    if (!type && t.Version == 1 && !t.ExpectedName.empty() && !t.HasIdentity) type = &t;
  ASSERT_NE(type, nullptr);
  enum TWhile { kImageSignature, kShutDown };
  for (const TWhile action : {kImageSignature, kShutDown}) {
    SCOPED_TRACE(action == kImageSignature ? "a signature from an image" : "a shut-down");
    // Each pass gets its own empty pair store, host and emulated pad, so the second pass does not
    // find the first one's pair.
    TFreshPairStore store;
    TImageSignatureHost host;
    const auto readHighRes = host.Function<decltype(&::ReadHighResBitmap)>("ReadHighResBitmap");
    const auto finalize = host.Function<decltype(&::FinalizeDLL)>("FinalizeDLL");
    host.SetDriverOptions(kOptions, 0);
    auto pad = StartSerialPad(*type, kCom);
    ASSERT_TRUE(host.Start(SerialSettings({}, kCom, type->ExpectedName)));
    ASSERT_EQ(host.SetFinalDocumentHash(hash.data(), 32), 1);
    // With the hash set, the pending GetSignedDocHash waits on the new-password form found below.
    auto pending = host.SignLater();
    const unsigned long form = FindWindow(newCaption);
    // Each read-out runs while the form is open and must return within the guard's time.
    EXPECT_TRUE(ReturnsWhileTheFormShows([&] { host.FramesEx(); }, form)) << "getBioDataArrayEx";
    EXPECT_TRUE(ReturnsWhileTheFormShows(
        [&] {
          int32_t length = 0;
          readHighRes(0, &length);
        },
        form))
        << "ReadHighResBitmap";
    if (action == kImageSignature) {
      std::vector<uint8_t> pixels(size_t(12) * 8, 0xFF);
      const PVBitmap image{sizeof(PVBitmap), 4, 8, 12, 24, pixels.data()};
      PVBool started = 0;
      // started stays 0 if the call never returned, so the check below fails too.
      EXPECT_TRUE(ReturnsWhileTheFormShows([&] { started = host.StartSignWithImage(&image); }, form));
      EXPECT_EQ(started, 1);
      Focus(form);
      Type(password);
      Key("Tab");
      Type(password);
      // Only once the password is set does the waiting call answer.
      Key("Return");
      const TSigned s = SignedWithin(pending);
      EXPECT_EQ(s.status, 4) << "its hash went with the reset";
      EXPECT_TRUE(s.signature.empty());
      EXPECT_EQ(StoredPairFiles().size(), 2u) << "the pair made is stored";
      // Stops the host before the pass's store and host go out of scope.
      EXPECT_TRUE(host.Stop());
    } else {
      // FinalizeDLL is called with the form still open and must return without waiting on it.
      EXPECT_TRUE(ReturnsWhileTheFormShows([&] { finalize(0); }, form)) << "FinalizeDLL";
      // If the form is still up after the shut-down, the close box ends it; either way the waiting
      // call can then answer.
      if (WindowExists(form)) RequestClose(form);
      const TSigned s = SignedWithin(pending);
      EXPECT_EQ(s.status, 3);
      EXPECT_TRUE(s.signature.empty());
      // Closing the form without a password stores no pair at all.
      EXPECT_TRUE(StoredPairFiles().empty()) << "nothing stored";
    }
  }
}

}  // namespace
}  // namespace pvpad::e2e
