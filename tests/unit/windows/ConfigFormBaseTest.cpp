// The configuration forms' base and the link label, without a display.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>

#include "LogRecorder.h"
#include "base/LanguageTexts.h"
#include "platform/testing/RecordingMessageSink.h"
#include "windows/ConfigFormBase.h"
#include "windows/LinkLabel.h"

namespace pvpad {
namespace {

TEST(ConfigFormBase, EachErrorCodeShowsOnceAndCodesOutOfRangeAreIgnored) {
  platform::RecordingMessageSink sink;
  platform::ScopedMessageSink useSink(sink);
  test::ScopedLogRecorder log;
  const std::u16string saved = GetLV(u"strError9");
  SetLV(u"strError9", u"Neun ist anders.");
  {
    TPVConfigFormBase form(0, false);
    for (int code : {3, 3, 9, 3, 300, -1}) form.ShowErrorOnce(code);
  }
  SetLV(u"strError9", saved);
  const auto boxes = sink.Shown();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, u"Error code 3.");
  EXPECT_EQ(boxes[0].caption, u"Error");
  EXPECT_EQ(boxes[0].icon, platform::MessageIcon::Warning);
  EXPECT_EQ(boxes[1].text, u"Neun ist anders.");
  EXPECT_EQ(log.Count("TPVConfigFormBase.ShowErrorOnce: error code 300 is out of range."), 1);
  // A new form shows each code once more, in a box owned by that form.
  TPVConfigFormBase again(0, false);
  again.SetWindow(0x4242);
  EXPECT_EQ(OpenConfigFormWindow(), 0x4242u);
  again.ShowErrorOnce(3);
  ASSERT_EQ(sink.Shown().size(), 3u);
  EXPECT_EQ(sink.Shown()[2].owner, 0x4242u);
  again.SetWindow(0);
  EXPECT_EQ(OpenConfigFormWindow(), 0u);
}

// A window asked for just before the shut-down closed the windows opens after
// that close: the wait closes them again until the run ends.
TEST(ConfigWindowRuns, TheShutDownsWaitNudgesUntilTheLastRunEnds) {
  std::atomic<int> nudges{0};
  std::atomic<bool> started{false};
  std::thread window([&] {
    TConfigWindowRun running;
    started = true;
    while (nudges.load() < 2) std::this_thread::yield();
  });
  while (!started) std::this_thread::yield();
  EXPECT_TRUE(WaitForConfigWindows(10000, [&] { ++nudges; }));
  window.join();
  EXPECT_GE(nudges.load(), 2);
  EXPECT_TRUE(WaitForConfigWindows(0)) << "none runs";
}

TEST(ConfigWindowRuns, ARunThatDoesNotEndIsReportedAfterTheTimeOut) {
  platform::Event made(true), release(true);
  std::thread other([&] {
    TConfigWindowRun running;
    made.Set();
    release.Wait(platform::kInfinite);
  });
  made.Wait(platform::kInfinite);
  int nudges = 0;
  EXPECT_FALSE(WaitForConfigWindows(3 * kConfigWindowNudgeMs, [&] { ++nudges; }));
  EXPECT_GE(nudges, 1);
  release.Set();
  other.join();
}

// A run of the waiting thread itself (a shut-down from inside its own
// exchange) ends only after the wait: it is not waited for.
TEST(ConfigWindowRuns, TheWaitingThreadsOwnRunIsNotWaitedFor) {
  TConfigWindowRun running;
  EXPECT_TRUE(WaitForConfigWindows(3 * kConfigWindowNudgeMs));
  EXPECT_FALSE(ShutdownWaitsForConfigWindows());
}

TEST(ConfigFormBase, TheOwnerOverrideBecomesTheFormsOwner) {
  platform::FormSpec spec;
  TPVConfigFormBase(0, false).CreateParams(spec);
  EXPECT_EQ(spec.owner, 0u);
  TPVConfigFormBase(0x1234, true).CreateParams(spec);
  EXPECT_EQ(spec.owner, 0x1234u);
}

class ColourView final : public platform::FormView {
 public:
  std::string Text(std::string_view) const override { return {}; }
  void SetVisible(std::string_view, bool) override {}
  void SetEnabled(std::string_view, bool) override {}
  void SetBusy(bool) override {}
  void SetColor(std::string_view c, uint32_t colour) override { colours[std::string(c)] = colour; }
  std::map<std::string, uint32_t> colours;
};

TEST(LinkLabel, ColoursFollowVisitedAndTheAutoColoursFlag) {
  TLinkLabelD6 link("Link");
  EXPECT_EQ(link.FontColor(), 0x00FF0000u) << "$FF0000 is blue in COLORREF";
  EXPECT_EQ(link.HREF(), "http://");
  ColourView view;
  link.Attach(&view);
  EXPECT_EQ(view.colours["Link"], 0x00FF0000u);
  link.SetVisited(true);
  EXPECT_EQ(view.colours["Link"], 0x00800080u);
  link.SetVisited(false);
  // Own colours only count without AutoColors, and red shows only once visited.
  link.SetColorVisited(0x000000FF);
  EXPECT_EQ(link.FontColor(), 0x00FF0000u);
  link.SetAutoColors(false);
  EXPECT_EQ(link.FontColor(), 0x00FF0000u);
  link.SetVisited(true);
  EXPECT_EQ(link.FontColor(), 0x000000FFu);
  EXPECT_EQ(view.colours["Link"], 0x000000FFu);
  // A click opens only http and https links and never marks the label visited.
  link.SetVisited(false);
  link.SetHREF("file:///etc/passwd");
  link.Click();
  EXPECT_FALSE(link.Visited());
  const platform::ControlSpec spec = link.Spec(1, 2, 3, 4, u"x");
  EXPECT_EQ(spec.kind, platform::ControlKind::LinkLabel);
  EXPECT_EQ(spec.color, 0x00FF0000u);
}

}  // namespace
}  // namespace pvpad
