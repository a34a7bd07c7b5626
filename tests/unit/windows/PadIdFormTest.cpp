// The pad-ID window's logic without a display: a recording view stands for
// the controls, the fake window thread runs its timers on a manual clock.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>

#include "LogRecorder.h"
#include "base/LanguageTexts.h"
#include "platform/testing/FakeWindowThread.h"
#include "platform/testing/ManualClock.h"
#include "windows/PadIdForm.h"

namespace pvpad {
namespace {

// Records each view call in maps keyed by control name, so a control never set reads back as false
// or empty through operator[]; Text always returns empty.
class RecordingView final : public platform::FormView {
 public:
  std::string Text(std::string_view) const override { return {}; }
  void SetVisible(std::string_view c, bool v) override { visible[std::string(c)] = v; }
  void SetEnabled(std::string_view c, bool e) override { enabled[std::string(c)] = e; }
  void SetBusy(bool b) override { busy = b; }
  void SetText(std::string_view c, const std::u16string& t) override { texts[std::string(c)] = t; }
  void Focus(std::string_view c) override { focused = std::string(c); }
  void Close(platform::ModalResult r) override {
    closed = true;
    result = r;
  }
  std::map<std::string, bool> visible, enabled;
  std::map<std::string, std::u16string> texts;
  std::string focused;
  bool busy = false, closed = false;
  platform::ModalResult result = platform::ModalResult::Ok;
};

// Counts Start and Terminate calls and does nothing else.
class CountingWorker final : public TPadIdWorker {
 public:
  void Start() override { ++starts; }
  void Terminate() override { ++terminates; }
  int starts = 0, terminates = 0;
};

class PadIdFormLogic : public testing::Test {
 protected:
  // Moves the clock on in 1 ms steps, running what falls due.
  void Pass(uint32_t ms) {
    // Stepping one millisecond at a time runs each timer at the exact millisecond it falls due, so
    // a check after Pass(n - 1) sees nothing due at n.
    for (uint32_t i = 0; i < ms; ++i) {
      clock.Advance(1);
      thread.RunPending();
    }
  }
  platform::ManualClock clock;
  // Each Scoped member is declared after what it installs, so it is built after it and destroyed
  // before it.
  platform::ScopedClock useClock{clock};
  platform::FakeWindowThread thread;
  platform::ScopedWindowThread useThread{thread};
  RecordingView view;
  CountingWorker worker;
};

// One pad kind and version, with the expected settle time, the Label4 text key after 3000 ms and
// the picture then shown.
struct SettleCase {
  TDeviceKind kind;
  int32_t version;
  uint32_t cancelAfterMs;  // 0: at once, no overlay
  const char16_t* finalText;
  const char* picture;  // shown at the end, or ""
};

class PadIdSettling : public PadIdFormLogic, public testing::WithParamInterface<SettleCase> {};

TEST_P(PadIdSettling, OverlayCancelTextAndPictureFollowThePadKind) {
  const SettleCase& c = GetParam();
  TFormGetPID form(c.kind, c.version);
  form.SyncPidThread = &worker;
  form.Shown(view);
  // A nonzero cancelAfterMs means Shown puts up the Panel2 overlay and the busy cursor and
  // disables Cancel at once.
  const bool settles = c.cancelAfterMs != 0;
  EXPECT_EQ(view.visible["Panel2"], settles);
  EXPECT_EQ(view.busy, settles);
  EXPECT_EQ(view.enabled["BitBtn1"], !settles);
  EXPECT_EQ(view.texts["Panel2"], GetLV(u"Pwait"));
  EXPECT_EQ(view.texts["Label4"], GetLV(u"fiveSec"));
  EXPECT_FALSE(view.visible["Image8"]);
  EXPECT_FALSE(view.visible["ImageHID"]);
  if (settles) {
    // One millisecond before cancelAfterMs Cancel is still disabled; the next millisecond enables
    // it, hides Panel2, clears busy and focuses Cancel.
    Pass(c.cancelAfterMs - 1);
    EXPECT_FALSE(view.enabled["BitBtn1"]) << "still settling";
    Pass(1);
    EXPECT_TRUE(view.enabled["BitBtn1"]);
    EXPECT_FALSE(view.visible["Panel2"]);
    EXPECT_FALSE(view.busy) << "the cursor is restored";
    EXPECT_EQ(view.focused, "BitBtn1");
  }
  // After 3000 ms more Label4 holds the kind's final text; an empty picture leaves both Image8 and
  // ImageHID hidden.
  Pass(3000);
  EXPECT_EQ(view.texts["Label4"], GetLV(c.finalText));
  for (const char* picture : {"Image8", "ImageHID"}) EXPECT_EQ(view.visible[picture], std::string(picture) == c.picture);
  EXPECT_EQ(worker.starts, 1);
}

// Kinds 9 and 17 settle for 250 ms at versions 2 and 300, while kinds 1 and 9 at version 1 skip
// the wait; kind 1 at version 3 waits 2000 ms and shows Image8.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PadIdSettling,
    testing::Values(SettleCase{dkVireoGlyphV1, 1, 250, u"fiveSecHID", "ImageHID"},  // kind 6 always settles
                    SettleCase{TDeviceKind(9), 2, 250, u"fiveSecHID", "ImageHID"},
                    SettleCase{TDeviceKind(17), 300, 250, u"fiveSecHID", "ImageHID"},
                    SettleCase{TDeviceKind(1), 3, 2000, u"fiveSec2", "Image8"},   // an encrypted serial pad
                    SettleCase{TDeviceKind(1), 1, 0, u"fiveSec", ""},            // first generation: no wait
                    SettleCase{TDeviceKind(9), 1, 0, u"fiveSec", ""}));

TEST_F(PadIdFormLogic, TheWorkerStartsOnceTwentyFiveMillisecondsAfterShowing) {
  test::ScopedLogRecorder log;
  TFormGetPID form(TDeviceKind(1), 1);
  form.SyncPidThread = &worker;
  form.Shown(view);
  // Start is due exactly kPadIdTimer1Ms after Shown: not one millisecond earlier, once at the
  // mark, and never again in the next 500 ms.
  Pass(kPadIdTimer1Ms - 1);
  EXPECT_EQ(worker.starts, 0);
  Pass(1);
  EXPECT_EQ(worker.starts, 1);
  Pass(500);
  EXPECT_EQ(worker.starts, 1) << "Timer1 fires once";
  // The one run of takePID logs exactly one entering and one exiting line.
  EXPECT_EQ(log.Count("TFormGetPID.takePID: entering."), 1);
  EXPECT_EQ(log.Count("TFormGetPID.takePID: exiting."), 1);
}

TEST_F(PadIdFormLogic, CancelTheCloseImageAndACloseRequestTerminateTheWorker) {
  for (const char* way : {"Cancel", "close"}) {
    SCOPED_TRACE(way);
    // Each round gets a fresh view and worker, so counts and control states from the Cancel round
    // cannot leak into the close round.
    RecordingView v;
    CountingWorker w;
    TFormGetPID form(TDeviceKind(1), 3);
    form.SyncPidThread = &w;
    form.Shown(v);
    // Waiting kPadIdSettleMs plus 10 ms lets kind 1 version 3 finish settling, so busy is false
    // before the window is ended.
    Pass(kPadIdSettleMs + 10);
    EXPECT_FALSE(v.busy);
    if (std::string(way) == "Cancel") {
      form.Clicked(v, "BitBtn1");
    } else {
      // The worker closes the window with its result; the window does not close by itself.
      EXPECT_FALSE(form.CloseRequested(v));
    }
    // Either way the worker is terminated once and the busy cursor comes back while the view stays
    // open; only Closed clears it.
    EXPECT_EQ(w.terminates, 1);
    EXPECT_TRUE(v.busy) << "the busy cursor until the worker has ended";
    EXPECT_FALSE(v.closed);
    form.Closed(v);
    EXPECT_FALSE(v.busy) << "the cursor is restored";
  }
}

TEST_F(PadIdFormLogic, CancelBeforeTheWorkerStartedKeepsItFromStarting) {
  TFormGetPID form(TDeviceKind(1), 1);
  form.SyncPidThread = &worker;
  form.Shown(view);
  // Clicking Cancel before the start timer is due terminates the worker at once, and in the next
  // 100 ms Start is never called.
  form.Clicked(view, "BitBtn1");
  Pass(100);
  EXPECT_EQ(worker.starts, 0);
  EXPECT_EQ(worker.terminates, 1);
  EXPECT_TRUE(form.Cancelled());
}

TEST_F(PadIdFormLogic, WithoutAWorkerItLogsAndWaitsForCancel) {
  test::ScopedLogRecorder log;
  TFormGetPID form(TDeviceKind(1), 1);
  form.Shown(view);
  // With SyncPidThread unset the start timer logs the null worker once, and the form stays open
  // until Cancel closes it with ModalResult::Cancel.
  Pass(1000);
  EXPECT_EQ(log.Count("TFormGetPID.takePID: SyncPidThread is null."), 1);
  EXPECT_FALSE(view.closed);
  form.Clicked(view, "BitBtn1");
  EXPECT_TRUE(view.closed);
  EXPECT_EQ(view.result, platform::ModalResult::Cancel);
  EXPECT_TRUE(form.CloseRequested(view)) << "the window never refuses to close";
}

TEST_F(PadIdFormLogic, ClosingWhileSettlingStopsTheTimersAndRestoresTheCursor) {
  TFormGetPID form(dkVireoGlyphV1, 1);
  form.SyncPidThread = &worker;
  form.Shown(view);
  EXPECT_TRUE(view.busy);
  // Closed while the overlay is up clears busy and stops both timers, so Cancel is never enabled
  // and Start never runs.
  form.Closed(view);
  EXPECT_FALSE(view.busy);
  Pass(3000);
  EXPECT_EQ(worker.starts, 0) << "no timer fires after the window has gone";
  EXPECT_FALSE(view.enabled["BitBtn1"]);
}

TEST(PadIdFormSpec, CaptionPlacesAndTheBrandingLogo) {
  const platform::FormSpec spec = PadIdFormSpec();
  EXPECT_EQ(spec.caption, u"Pad ID");
  EXPECT_EQ(spec.width, 235);
  EXPECT_EQ(spec.height, 239);
  auto find = [&](const platform::FormSpec& s, const char* name) {
    for (const auto& c : s.controls)
      if (c.name == name) return c;
    throw std::logic_error(name);
  };
  const auto cancel = find(spec, "BitBtn1");
  // Cancel spans x 0 to 234 at y 185, 26 high, and starts disabled until the form enables it.
  EXPECT_EQ((std::array{cancel.x, cancel.y, cancel.width, cancel.height}), (std::array{0, 185, 234, 26}));
  EXPECT_FALSE(cancel.enabled);
  EXPECT_EQ(cancel.text, ConfigText(9));
  const auto logo = find(spec, "Logo");
  ASSERT_TRUE(logo.image.has_value());
  EXPECT_EQ(logo.image->Width(), 70);
  EXPECT_EQ(logo.image->Height(), 33);
  for (const char* picture : {"Header", "LeftImage", "NeutralImage", "Image8", "ImageHID"})
    EXPECT_TRUE(find(spec, picture).image.has_value()) << picture;
  const auto close = find(spec, "CloseImage");
  EXPECT_TRUE(close.image && close.hoverImage);
  // A 20 by 10 bitmap at 24 bits with one set pixel replaces the default 70 by 33 Logo; the pixel
  // check shows that its content is carried over, not only its size.
  TBitmap branding(20, 10, 24);
  branding.SetPixel(0, 0, 0x0000FF);
  const auto branded = find(PadIdFormSpec(branding), "Logo");
  ASSERT_TRUE(branded.image.has_value());
  EXPECT_EQ(branded.image->Width(), 20);
  EXPECT_EQ(branded.image->Pixel(0, 0), 0x0000FFu);
}

}  // namespace
}  // namespace pvpad
