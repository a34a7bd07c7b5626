/*
 * Checks that a TVgUiDriverLog sink passes each text to the recording log under the VgUiDriver
 * branch, whether the text comes through its callback record or through AddLine, and that a
 * disabled log gets nothing.
 */
#include <gtest/gtest.h>

#include "DialogTestSupport.h"
#include "bindings/VgUiDriverLog.h"

namespace pvpad {
namespace {

TEST(VgUiDriverLog, WritesEachLineToTheVgUiDriverBranch) {
  test::TRecordingLog log;
  TVgUiDriverLog sink(log);
  TLoggingCallBackProcedure method = sink.CallBack();
  method.code(method.object, u"first line");
  sink.AddLine(u"zweite Zeile \u00e4");
  // A null text adds no line, so two lines are expected and not three.
  sink.AddLine(nullptr);
  auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].branch, "VgUiDriver");
  EXPECT_EQ(lines[0].text, u"first line");
  EXPECT_EQ(lines[1].text, u"zweite Zeile \u00e4");
}

TEST(VgUiDriverLog, DisabledLogGetsNothing) {
  test::TRecordingLog log(false);
  TVgUiDriverLog sink(log);
  sink.AddLine(u"line");
  EXPECT_TRUE(log.Lines().empty());
}

}  // namespace
}  // namespace pvpad
