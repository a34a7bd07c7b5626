// A command the virtual HID pad holds: the call that sends it waits at a hold
// point until a release, its answer follows only then, the pad's other calls
// go on meanwhile, and the pad's removal ends the hold.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "PadComApi.h"
#include "VirtualPadOfKind.h"

namespace padcom {
namespace {

using namespace std::chrono_literals;
using TBytes = std::vector<uint8_t>;

constexpr uint8_t kCopyToRam = 56;
constexpr uint8_t kStatus = 39;
constexpr uint8_t kPublicKeyId = 2;
constexpr uint32_t kGuardMs = 30000;

std::unique_ptr<TVirtualHidPad> EncryptedPad() {
  return std::make_unique<TVirtualHidPad>(1, PadConfigOfKind(pvpad::dkVireoGlyphV3, "HELD00001"));
}

TBytes Command(uint8_t command, uint8_t param) {
  TBytes c(65, 0);
  c[1] = command;
  c[2] = param;
  return c;
}

void Send(TVirtualHidPad& pad, const TBytes& c) { pad.SetFeature(0, c.data(), uint32_t(c.size())); }

// The command byte of the next readable answer, or 0 when none is.
int NextAnswer(TVirtualHidPad& pad) {
  uint8_t answer[65] = {};
  return pad.GetFeature(0, answer, sizeof answer) ? answer[1] : 0;
}

TEST(VirtualHeldCommand, TheCallWaitsForTheReleaseAndTheAnswerFollowsIt) {
  auto pad = EncryptedPad();
  pad->SetValue(PVV_VALUE_HOLD_COMMAND, kCopyToRam);
  auto held = std::async(std::launch::async, [&] { Send(*pad, Command(kCopyToRam, kPublicKeyId)); });
  ASSERT_TRUE(pad->WaitHolds(1, kGuardMs)) << "the command did not reach its hold";
  EXPECT_EQ(held.wait_for(0s), std::future_status::timeout) << "the call returned before the release";
  EXPECT_EQ(pad->CommandCount(), 1u) << "recorded at once";
  // Meanwhile the pad takes and answers other commands.
  Send(*pad, Command(kStatus, 0));
  EXPECT_EQ(NextAnswer(*pad), kStatus);
  EXPECT_EQ(NextAnswer(*pad), 0) << "no answer of the held command yet";
  pad->SetValue(PVV_VALUE_RELEASE, 1);
  ASSERT_EQ(held.wait_for(std::chrono::milliseconds(kGuardMs)), std::future_status::ready);
  EXPECT_EQ(NextAnswer(*pad), kCopyToRam);
  // Only the next report of the command is held.
  Send(*pad, Command(kCopyToRam, kPublicKeyId));
  EXPECT_EQ(NextAnswer(*pad), kCopyToRam);
  EXPECT_FALSE(pad->WaitHolds(2, 0));
}

TEST(VirtualHeldCommand, ThePadsRemovalEndsTheHold) {
  auto pad = EncryptedPad();
  pad->SetValue(PVV_VALUE_HOLD_COMMAND, kCopyToRam);
  auto held = std::async(std::launch::async, [&] { Send(*pad, Command(kCopyToRam, kPublicKeyId)); });
  ASSERT_TRUE(pad->WaitHolds(1, kGuardMs));
  pad->Shutdown();
  EXPECT_EQ(held.wait_for(std::chrono::milliseconds(kGuardMs)), std::future_status::ready);
}

}  // namespace
}  // namespace padcom
