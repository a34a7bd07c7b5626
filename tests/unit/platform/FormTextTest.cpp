// The texts the form kit hands the toolkit, and links opened through xdg-open.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "TestEnvironment.h"
#include "platform/Form.h"
#include "platform/OpenUrl.h"

namespace pvpad::platform {
namespace {

// One caption with the label and button texts expected from it, both in UTF-8.
struct CaptionCase {
  const char16_t* text;
  const char* label;   // as a label draws it
  const char* button;  // as a button is given it (the toolkit draws its shortcut)
};

class Captions : public testing::TestWithParam<CaptionCase> {};

// A label keeps one '&' from each "&&" and drops any single '&', even a trailing one; a button
// keeps every '&'. Both normalise line ends and double '@'.
TEST_P(Captions, LabelsShowDoubledAmpersandsOnceAndDropAccelerators) {
  const CaptionCase& c = GetParam();
  EXPECT_EQ(LabelCaption(c.text), c.label);
  EXPECT_EQ(ButtonCaption(c.text), c.button);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Captions,
    testing::Values(CaptionCase{u"Zuza&&Zov", "Zuza&Zov", "Zuza&&Zov"},
                    CaptionCase{u"&Search again", "Search again", "&Search again"},
                    CaptionCase{u"A && B & C", "A & B  C", "A && B & C"},
                    CaptionCase{u"&&&x", "&x", "&&&x"},
                    CaptionCase{u"end&", "end", "end&"},
                    CaptionCase{u"mail@host", "mail@@host", "mail@@host"},  // '@' starts a symbol in the toolkit
                    CaptionCase{u"one\r\ntwo\rthree", "one\ntwo\nthree", "one\ntwo\nthree"},
                    CaptionCase{u"Schlie\u00dfen", "Schlie\xc3\x9f" "en", "Schlie\xc3\x9f" "en"},
                    CaptionCase{u"", "", ""}));

// A recording xdg-open first on PATH: it writes its argument count and arguments.
class OpenUrlTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = test::MakeTempFolder("openurl");
    record_ = folder_ + "/record";
    const std::string script = folder_ + "/xdg-open";
    // The script prints "$#" and then each argument on its own line into a temporary file and
    // renames it, so Recorded never reads a half-written record.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << record_ << ".tmp'\nmv '" << record_
                          << ".tmp' '" << record_ << "'\n";
    chmod(script.c_str(), 0755);
    const char* path = std::getenv("PATH");
    oldPath_ = path ? path : "";
    // Putting the folder first on PATH makes this script the xdg-open that OpenUrl finds.
    setenv("PATH", (folder_ + ":" + oldPath_).c_str(), 1);
  }
  void TearDown() override { setenv("PATH", oldPath_.c_str(), 1); }
  // The script may finish after OpenUrl returns, so this polls every 10 ms until the record
  // appears or the wait ends, and returns an empty text if it never appeared.
  std::string Recorded(std::chrono::milliseconds wait = std::chrono::milliseconds(3000)) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (!std::filesystem::exists(record_) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(record_);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::string folder_, record_, oldPath_;
};

TEST_F(OpenUrlTest, AnHttpsLinkReachesXdgOpenAsOneUnchangedArgument) {
  const std::string marker = folder_ + "/f";
  // The URL holds shell syntax, so the marker file would exist if any shell had read it.
  const std::string url = "https://x/$(touch " + marker + ");y";
  ASSERT_TRUE(OpenUrl(url));
  EXPECT_EQ(Recorded(), "1\n" + url + "\n");
  EXPECT_FALSE(std::filesystem::exists(marker)) << "no shell ran the text";
  // Removing the record makes the next Recorded wait for the second call's output.
  std::filesystem::remove(record_);
  // The scheme is matched without regard to case, and a space inside the URL passes through
  // unchanged.
  ASSERT_TRUE(OpenUrl("HTTP://example.org/a b"));
  EXPECT_EQ(Recorded(), "1\nHTTP://example.org/a b\n");
}

TEST_F(OpenUrlTest, OtherTextsNeverStartIt) {
  // The refused texts are other schemes, an option-like "-h", empty text, a scheme with no host, a
  // single slash, a newline or DEL, and a leading space.
  for (const char* url : {"file:///etc/passwd", "javascript:x", "-h", "", "https://", "http:/x", "https://x\ny",
                          "https://x\x7f", " https://x"}) {
    SCOPED_TRACE(url);
    EXPECT_FALSE(IsOpenableUrl(url));
    EXPECT_FALSE(OpenUrl(url));
  }
  // A short wait is enough to show that no call reached the script.
  EXPECT_EQ(Recorded(std::chrono::milliseconds(200)), "");
}

}  // namespace
}  // namespace pvpad::platform
