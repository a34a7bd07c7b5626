// Loading OpenSSL at run time: the search order, refused libraries (stubs
// named libcrypto.so.3), a loader that finds nothing, and unloading.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "KeyTestSupport.h"
#include "base/FileFinder.h"
#include "base/Helpers.h"
#include "security/encryptors/OpenSsl.h"

namespace pvpad {
namespace {

// The folders under this build-defined fixture root each hold a libcrypto.so.3 that the binding
// refuses with "wrong library version.", as the first test checks for both of them.
const std::string kFixtures = PVPAD_TEST_FIXTURE_DIR_OPENSSL;
const std::string kNoMemdup = kFixtures + "/openssl-no-memdup";
const std::string kOldVersion = kFixtures + "/openssl-old";

// Opens real files through the platform library; the other tests pass lambdas that record the path
// they are asked for and return an empty pointer.
TOpenSslBinding::TLoader RealLoader() {
  return [](const std::string& path) { return platform::DynamicLibrary::Open(path); };
}

TEST(OpenSslBinding, RefusedLibrariesStayUnloadedAndAreTriedAgain) {
  for (const std::string& folder : {kNoMemdup, kOldVersion}) {
    SCOPED_TRACE(folder);
    test::TLogRecorder log;
    TOpenSslBinding binding({folder + "/"}, {}, RealLoader());
    // Calling InitOpenSsl twice and counting two "loading" lines shows that a refusal is not
    // remembered: each call tries the same file again.
    EXPECT_FALSE(binding.InitOpenSsl());
    EXPECT_FALSE(binding.IsOpenSslLoaded());
    // After a refusal the API's function pointers stay null, so nothing resolved from the refused
    // library survives.
    EXPECT_EQ(binding.Api().RSA_size, nullptr);
    EXPECT_FALSE(binding.InitOpenSsl());
    EXPECT_EQ(log.Count("InitOpenSsl: loading " + folder + "/libcrypto.so.3"), 2);
    EXPECT_EQ(log.Count("InitOpenSsl: wrong library version."), 2);
  }
}

TEST(OpenSslBinding, LoaderFindingNothingIsLoggedOnce) {
  test::TLogRecorder log;
  std::vector<std::string> asked;
  // The empty temp folder holds no library file, so the path the loader receives is the bare file
  // name for its own search; one failed call gives one "loading" line and one "cannot load" line.
  TOpenSslBinding binding({test::MakeTempFolder("empty") + "/"}, {}, [&](const std::string& path) {
    asked.push_back(path);
    return std::unique_ptr<platform::DynamicLibrary>();
  });
  EXPECT_FALSE(binding.InitOpenSsl());
  EXPECT_FALSE(binding.IsOpenSslLoaded());
  // Nothing in the folders: the loader's own search by the file name.
  EXPECT_EQ(asked, std::vector<std::string>{"libcrypto.so.3"});
  EXPECT_EQ(log.Count("InitOpenSsl: loading libcrypto.so.3"), 1);
  EXPECT_EQ(log.Count("InitOpenSsl: cannot load library."), 1);
}

TEST(OpenSslBinding, FoldersInOrderThenTheAddedFoldersThenTheSystem) {
  const std::string empty = test::MakeTempFolder("none") + "/";
  // asked keeps the last path handed to the loader; the extra folders come from a callable the
  // binding asks for them.
  auto firstAsked = [](std::vector<std::string> folders, std::vector<std::string> extra) {
    std::string asked;
    TOpenSslBinding binding(
        std::move(folders), [extra] { return extra; },
        [&](const std::string& path) {
          asked = path;
          return std::unique_ptr<platform::DynamicLibrary>();
        });
    binding.InitOpenSsl();
    return asked;
  };
  // The empty folder holds no file, so kOldVersion wins over kNoMemdup by order. Extra folders are
  // given without a trailing slash, yet the path still gets one. A fixed folder with the file
  // beats any extra folder, and with no file anywhere only the bare name is left.
  EXPECT_EQ(firstAsked({empty, kOldVersion + "/", kNoMemdup + "/"}, {}), kOldVersion + "/libcrypto.so.3");
  EXPECT_EQ(firstAsked({empty}, {kNoMemdup}), kNoMemdup + "/libcrypto.so.3");
  EXPECT_EQ(firstAsked({kOldVersion + "/"}, {kNoMemdup}), kOldVersion + "/libcrypto.so.3");
  EXPECT_EQ(firstAsked({empty}, {empty}), "libcrypto.so.3");
}

TEST(OpenSslBinding, ProcessFinderLooksInTheEncryptFoldersButNotTheCurrentOne) {
  const std::vector<std::string> expected = {GetLibraryFolder() + "encrypt/", GetHostExeFolder() + "encrypt/",
                                             GetSigningAppFolder() + "encrypt/"};
  // The finder lists the three encrypt subfolders in this order, and the current directory is not
  // among them.
  EXPECT_EQ(GetOpenSslFinder().FolderList(), expected);
  EXPECT_EQ(GetOpenSslFinder().FileName(), "libcrypto.so.3");
}

TEST(OpenSslBinding, SystemLibraryLoadsOnceAndUnloadsToNothing) {
  test::TLogRecorder log;
  TOpenSslBinding binding({test::MakeTempFolder("none") + "/"}, {}, RealLoader());
  ASSERT_TRUE(binding.InitOpenSsl());
  EXPECT_TRUE(binding.IsOpenSslLoaded());
  // A second InitOpenSsl on a loaded binding logs no new "loading" line: it reuses the library.
  EXPECT_TRUE(binding.InitOpenSsl());
  EXPECT_EQ(log.Count("InitOpenSsl: loading libcrypto.so.3"), 1);
  // 0x30000000 is OpenSSL 3.0.0 in OpenSSL's version number layout.
  EXPECT_GE(binding.Api().OpenSSL_version_num(), 0x30000000UL);
  EXPECT_NE(binding.Api().RSA_size, nullptr);
  EXPECT_NE(binding.Api().X509_new, nullptr);  // optional names resolve where present
  // Names OpenSSL 3 no longer has are not asked for.
  binding.UnloadOpenSsl();
  EXPECT_FALSE(binding.IsOpenSslLoaded());
  EXPECT_EQ(binding.Api().RSA_size, nullptr);
  // Unloading clears the pointers, and the next InitOpenSsl loads the library afresh, so the count
  // reaches 2.
  ASSERT_TRUE(binding.InitOpenSsl());
  EXPECT_EQ(log.Count("InitOpenSsl: loading libcrypto.so.3"), 2);
}

TEST(OpenSslBinding, ErrorTextNamesTheFailureJustSeenAndEmptiesTheQueue) {
  // This test uses the process-wide binding, not a local TOpenSslBinding.
  ASSERT_TRUE(InitOpenSsl());
  const std::string folder = test::MakeTempFolder("ec");
  ASSERT_TRUE(test::OpenSslCommand("genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out " + folder +
                                   "/ec.pem"));
  const std::string ec = test::ReadFileBytes(folder + "/ec.pem");
  test::TLogRecorder log;
  // An earlier failure nobody logged stays queued on this thread...
  BIO* bio = OpenSsl().BIO_new_mem_buf(ec.data(), int(ec.size()));
  // An EC key read as an RSA private key fails and leaves its error queued on this thread.
  EXPECT_EQ(OpenSsl().PEM_read_bio_RSAPrivateKey(bio, nullptr, RefusePemPassword, nullptr), nullptr);
  OpenSsl().BIO_free(bio);
  ASSERT_NE(OpenSsl().ERR_peek_error(), 0u);
  // ...and is not what the next failure's line tells.
  EXPECT_EQ(ReadRsaKey("garbage", 7, true, false), nullptr);
  LogOpenSslError("Caller: failed.");
  ASSERT_EQ(log.Lines().size(), 1u);
  // rfind with position 0 tests that the line starts with this prefix.
  EXPECT_EQ(log.Lines()[0].rfind("Caller: failed. OpenSSL error: error:", 0), 0u) << log.Lines()[0];
  EXPECT_EQ(log.Lines()[0].find("expecting an rsa key"), std::string::npos) << log.Lines()[0];
  EXPECT_EQ(OpenSsl().ERR_peek_error(), 0u);  // nothing left for a later line
}

}  // namespace
}  // namespace pvpad
