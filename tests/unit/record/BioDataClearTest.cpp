/*
 * Checks that TakeBioDataStringBuffer turns the captured record into text and clears the capture
 * in the same call: input frames, the Pad255 flag, the frame read cursor and the export manager's
 * blocks. A second call gives the text of the cleared record. Default-constructed globals, with
 * none of these objects, make it throw.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "record/BioData.h"
#include "record/BioDataClear.h"
#include "record/BioDataExport.h"
#include "state/DriverGlobals.h"

namespace pvpad {
namespace {

// Reading the text consumes the capture: record, read cursor and frame blocks.
TEST(TakeBioDataStringBuffer, ReturnsTheRecordAndClearsTheCapture) {
  DriverGlobals g;
  // The lock, the record and the export manager must all exist before the call.
  g.BioDataLock = std::make_unique<std::mutex>();
  g.globBioData = std::make_unique<TBioData>();
  g.globBioDataExport = std::make_unique<TBioDataExportManager>();
  g.globBioData->AddInputFrame({1200, 800, 45, 0, 1, 0});
  g.globBioData->PID = {12, 34, 56, 78, 90};
  g.globBioData->Pad255 = true;
  g.FrameReadIndex = 1;
  // One block is allocated so the test can see LiveBlocks drop to zero afterwards.
  ASSERT_NE(g.globBioDataExport->AllocateMemory(24), nullptr);

  const char* text = TakeBioDataStringBuffer(g);
  EXPECT_STREQ(text, "x1200y800z45f0l1t0p12-34-56-78-90g0:0:0 0.0.0bd0-0-0-0-0-0");
  EXPECT_TRUE(g.globBioData->InputFrames.empty());
  EXPECT_FALSE(g.globBioData->Pad255);
  EXPECT_EQ(g.FrameReadIndex, 0);
  EXPECT_EQ(g.globBioDataExport->LiveBlocks(), 0);
  // The capture is already cleared, so the text no longer holds the frame or the PID set above.
  EXPECT_STREQ(TakeBioDataStringBuffer(g), "p0-0-0-0-0g0:0:0 0.0.0d0-0-0-0-0-0");

  DriverGlobals empty;
  EXPECT_THROW(TakeBioDataStringBuffer(empty), std::runtime_error);
}

}  // namespace
}  // namespace pvpad
