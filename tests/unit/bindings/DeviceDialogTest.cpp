// The dialog objects over the real dialog library: operations that need a
// dialog, the 64-bit variable ids, the runner's steps and its retirement,
// also from its own check handler.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "DialogTestSupport.h"
#include "LogRecorder.h"
#include "bindings/DeviceDialog.h"
#include "bindings/DialogRunner.h"
#include "bindings/VgUiDriver.h"
#include "platform/Event.h"

namespace pvpad {
namespace {

constexpr char16_t kConfig[] = uR"(<dialogs><dialog name="d">
  <variable name="low" id="0x100000005" value="first"/>
  <variable name="clash" id="0x200000005" value="second"/>
  <state name="idle"/>
  <state name="run" type="3"/>
</dialog></dialogs>)";

struct THandlerState {
  std::mutex lock;
  std::condition_variable changed;
  int calls = 0;
  bool stopFromInside = false;
  std::shared_ptr<TDeviceDialog> dialog;
};
THandlerState* g_state = nullptr;

uint8_t Handler(intptr_t, intptr_t) {
  std::shared_ptr<TDeviceDialog> dialog;
  bool stop;
  {
    std::scoped_lock guard(g_state->lock);
    ++g_state->calls;
    stop = g_state->stopFromInside;
    dialog = g_state->dialog;
  }
  g_state->changed.notify_all();
  if (stop && dialog) dialog->StopRunner();  // from the runner's own thread
  return 1;
}

class DeviceDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { g_state = &state_; }
  void TearDown() override {
    if (dialog_) dialog_->StopRunner();
    graveyard_.JoinAll(platform::kInfinite);
    {
      std::scoped_lock guard(state_.lock);
      state_.dialog.reset();
    }
    g_state = nullptr;
  }
  std::shared_ptr<TDeviceDialog> Make() {
    dialog_ = std::make_shared<TDeviceDialog>(driver_, 42, graveyard_);
    return dialog_;
  }
  bool WaitForCalls(int n) {
    std::unique_lock guard(state_.lock);
    return state_.changed.wait_for(guard, std::chrono::seconds(20), [&] { return state_.calls >= n; });
  }

  test::TRecordingLog log_;
  TVgUiDriverLog sink_{log_};
  TVgUiDriver driver_{test::RealUiDriverPath(), sink_};
  TRunnerGraveyard graveyard_;
  THandlerState state_;
  std::shared_ptr<TDeviceDialog> dialog_;
};

TEST_F(DeviceDialogTest, OperationsNeedingADialogCallNothingWithoutOne) {
  auto dialog = Make();
  uint32_t id = 99;
  EXPECT_TRUE(dialog->SetConfigurationFromStream(kConfig));
  EXPECT_FALSE(dialog->SetName(u"nope"));
  EXPECT_FALSE(dialog->GetStateIdByName(u"idle", id));
  EXPECT_FALSE(dialog->GetStateIdByType(3, id));
  EXPECT_FALSE(dialog->DialogGetVariableId(u"low", id));
  EXPECT_EQ(id, 99u);
  // A later SetName that finds the dialog makes them work.
  EXPECT_TRUE(dialog->SetName(u"d"));
  EXPECT_TRUE(dialog->GetStateIdByType(3, id));
  EXPECT_EQ(id, 2u);
  // And one that fails takes the dialog away again.
  EXPECT_FALSE(dialog->SetName(u"nope"));
  EXPECT_FALSE(dialog->GetStateIdByName(u"idle", id));
}

TEST_F(DeviceDialogTest, LowBitsMapBackToTheFullIdAndAClashIsRefused) {
  auto dialog = Make();
  ASSERT_TRUE(dialog->SetConfigurationFromStream(kConfig));
  ASSERT_TRUE(dialog->SetName(u"d"));
  uint32_t low = 0, clash = 0;
  ASSERT_TRUE(dialog->DialogGetVariableId(u"low", low));
  EXPECT_EQ(low, 5u);
  EXPECT_FALSE(dialog->DialogGetVariableId(u"clash", clash));
  const char16_t* value = nullptr;
  ASSERT_TRUE(dialog->VariableGetValue(low, value));
  EXPECT_EQ(std::u16string(value), u"first");
  ASSERT_TRUE(dialog->VariableSetValue(low, u"changed"));
  ASSERT_TRUE(dialog->VariableGetValue(low, value));
  EXPECT_EQ(std::u16string(value), u"changed");
  // An id never looked up goes to the library as it is: 7 is no variable.
  EXPECT_FALSE(dialog->VariableGetValue(7, value));
}

TEST_F(DeviceDialogTest, AValueReadOnOneThreadOutlivesAReadOnAnother) {
  auto dialog = Make();
  ASSERT_TRUE(dialog->SetConfigurationFromStream(kConfig));
  ASSERT_TRUE(dialog->SetName(u"d"));
  uint32_t low = 0;
  ASSERT_TRUE(dialog->DialogGetVariableId(u"low", low));
  // A value longer than the small-string buffer, so a replaced text is freed.
  const std::u16string first = u"the host's value, long enough to live on the heap";
  ASSERT_TRUE(dialog->VariableSetValue(low, first.c_str()));
  const char16_t* hostText = nullptr;
  ASSERT_TRUE(dialog->VariableGetValue(low, hostText));
  // The runner's handler reads the same variable on its own thread meanwhile.
  std::thread other([&] {
    ASSERT_TRUE(dialog->VariableSetValue(low, u"the handler's value, also long enough for the heap"));
    const char16_t* handlerText = nullptr;
    ASSERT_TRUE(dialog->VariableGetValue(low, handlerText));
    EXPECT_EQ(std::u16string(handlerText), u"the handler's value, also long enough for the heap");
  });
  other.join();
  EXPECT_EQ(std::u16string(hostText), first);
}

TEST_F(DeviceDialogTest, RunnerStoppedFromItsOwnHandlerIsJoinedLater) {
  auto dialog = Make();
  ASSERT_TRUE(dialog->SetConfigurationFromStream(kConfig));
  ASSERT_TRUE(dialog->SetName(u"d"));
  {
    std::scoped_lock guard(state_.lock);
    state_.stopFromInside = true;
    state_.dialog = dialog;
  }
  ASSERT_TRUE(dialog->Run(&Handler, 0));
  ASSERT_TRUE(WaitForCalls(1));
  // The runner went to the graveyard; once it has ended, joining it returns.
  graveyard_.JoinAll(platform::kInfinite);
  EXPECT_EQ(state_.calls, 1);
}

TEST_F(DeviceDialogTest, RunWithoutARunningStateAnswersFalse) {
  auto dialog = Make();
  ASSERT_TRUE(dialog->SetConfigurationFromStream(u"<dialogs><dialog name=\"d\"><state name=\"s\"/></dialog></dialogs>"));
  ASSERT_TRUE(dialog->SetName(u"d"));
  EXPECT_FALSE(dialog->Run(&Handler, 0));
  dialog->StopRunner();
  EXPECT_EQ(state_.calls, 0);
}

uint8_t ThrowingHandler(intptr_t, intptr_t) {
  {
    std::scoped_lock guard(g_state->lock);
    ++g_state->calls;
  }
  g_state->changed.notify_all();
  throw std::runtime_error("handler failed");
}

TEST_F(DeviceDialogTest, AFailureOnTheRunnerThreadIsReportedByTheThreadTop) {
  test::ScopedLogRecorder log;
  auto dialog = Make();
  ASSERT_TRUE(dialog->SetConfigurationFromStream(kConfig));
  ASSERT_TRUE(dialog->SetName(u"d"));
  ASSERT_TRUE(dialog->Run(&ThrowingHandler, 0));
  ASSERT_TRUE(WaitForCalls(1));
  dialog->StopRunner();  // the runner has ended: the join returns
  EXPECT_EQ(state_.calls, 1);
  EXPECT_EQ(log.Count("Unhandled exception in TDialogRunner.Execute: handler failed"), 1);
}

}  // namespace
}  // namespace pvpad
