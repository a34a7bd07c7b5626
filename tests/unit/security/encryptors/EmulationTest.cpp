// The emulation's frame encryption and picture in process: which pairs are
// encrypted on each call, and the picture's size from the sensor box. The
// bytes themselves are checked end to end against the openssl command.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/CpuFeatures.h"
#include "security/encryptors/Emulation.h"

namespace pvpad {
namespace {

TFramesEx EmulationInputFrames(size_t n, uint32_t seed) {
  TFramesEx frames;
  for (size_t i = 0; i < n; ++i) {
    const auto v = uint32_t(seed + 37 * i);
    frames.push_back({1000 + v, 2000 + v, 100 + v % 100, uint32_t(i), 1, 7 * uint32_t(i)});
  }
  return frames;
}

// The four encrypted fields of frames 2i and 2i+1: one AES block.
std::vector<uint32_t> EmulatedBlock(const TFramesEx& frames, size_t i) {
  std::vector<uint32_t> block;
  for (size_t k = 2 * i; k < 2 * i + 2; ++k)
    for (uint32_t v : {frames[k].LineNumber, frames[k].x, frames[k].y, frames[k].z}) block.push_back(v);
  return block;
}

TEST(EmulationEncryptBioData, OnlyNewPairsAreEncryptedAndAnOddFrameWaitsForItsPartner) {
  TVGV3Emulation emulation;
  TFramesEx out = EmulationInputFrames(4, 1);
  EXPECT_FALSE(emulation.EncryptBioData(out)) << "no data key yet";
  EXPECT_TRUE(out.empty());
  ASSERT_TRUE(emulation.GenerateAESKey());

  out = EmulationInputFrames(5, 1);
  ASSERT_TRUE(emulation.EncryptBioData(out));
  ASSERT_EQ(out.size(), 6u) << "three blocks, the fifth frame with a zero partner";
  EXPECT_EQ(out[5].FrameNumber, 0u);
  EXPECT_EQ(out[4].FrameNumber, 4u) << "fields outside the block stay";
  for (const TDataFrameEx& f : out)
    for (uint32_t v : {f.LineNumber, f.x, f.y, f.z}) EXPECT_LE(v, 0xFFFFu);
  const TFramesEx first = out;

  // Eight frames later: the first two pairs stand as they were (a changed
  // early frame shows they are not encrypted again), the third is encrypted
  // anew with its real partner, the fourth is new.
  TFramesEx more = EmulationInputFrames(8, 1);
  more[0].x += 1;
  out = more;
  ASSERT_TRUE(emulation.EncryptBioData(out));
  ASSERT_EQ(out.size(), 8u);
  EXPECT_EQ(EmulatedBlock(out, 0), EmulatedBlock(first, 0));
  EXPECT_EQ(EmulatedBlock(out, 1), EmulatedBlock(first, 1));
  EXPECT_NE(EmulatedBlock(out, 2), EmulatedBlock(first, 2));
  EXPECT_EQ(out[5].FrameNumber, 5u);

  // The same frames again: the same answer; a cleared record starts over.
  TFramesEx again = more;
  ASSERT_TRUE(emulation.EncryptBioData(again));
  EXPECT_EQ(EmulatedBlock(again, 3), EmulatedBlock(out, 3));
  emulation.ClearBioData();
  again = more;
  ASSERT_TRUE(emulation.EncryptBioData(again));
  EXPECT_NE(EmulatedBlock(again, 0), EmulatedBlock(out, 0)) << "the changed first frame is encrypted now";

  TFramesEx none;
  ASSERT_TRUE(emulation.EncryptBioData(none));
  EXPECT_TRUE(none.empty());
}

// A block depends on the low 16 bits of LineNumber, x, y, z of its two frames
// only, wherever the pair stands (ECB: equal pairs, equal blocks), also in a
// long record encrypted in two steps with an odd count; FrameNumber and
// timeCode stay.
TEST(EmulationEncryptBioData, ABlockIsTheLow16BitsOfFourFieldsWhereverThePairStands) {
  TVGV3Emulation emulation;
  ASSERT_TRUE(emulation.GenerateAESKey());
  const TDataFrameEx a{0x1234, 0x0FED, 0x0200, 11, 0x0042, 99}, b{0x8001, 0x7FFF, 0xFFFF, 12, 0x0043, 98};
  const struct {
    const char* change;
    uint32_t TDataFrameEx::*field;
    uint32_t xorBits;
    bool sameBlock;
  } cases[] = {
      {"x above 16 bits", &TDataFrameEx::x, 0x00010000, true},
      {"y's top bits", &TDataFrameEx::y, 0xFFFF0000, true},
      {"z above 16 bits", &TDataFrameEx::z, 0x80000000, true},
      {"LineNumber above 16 bits", &TDataFrameEx::LineNumber, 0x00030000, true},
      {"FrameNumber", &TDataFrameEx::FrameNumber, 0x5, true},
      {"timeCode", &TDataFrameEx::timeCode, 0x5, true},
      {"x's low bit", &TDataFrameEx::x, 0x1, false},
      {"y's bit 15", &TDataFrameEx::y, 0x8000, false},
      {"z's bit 15", &TDataFrameEx::z, 0x8000, false},
      {"LineNumber's bit 15", &TDataFrameEx::LineNumber, 0x8000, false},
  };
  constexpr size_t kFrames = 1101, kFirstStep = 301, kLate = 1030;
  TFramesEx record = EmulationInputFrames(kFrames, 5);
  record[0] = a;
  record[1] = b;
  for (size_t c = 0; c < std::size(cases); ++c) {
    record[kLate - 2 * c] = a;
    record[kLate - 2 * c + 1] = b;
    record[kLate - 2 * c].*cases[c].field ^= cases[c].xorBits;
  }
  TFramesEx firstStep(record.begin(), record.begin() + kFirstStep);
  ASSERT_TRUE(emulation.EncryptBioData(firstStep));
  TFramesEx out = record;
  ASSERT_TRUE(emulation.EncryptBioData(out));
  ASSERT_EQ(out.size(), kFrames + 1);
  for (size_t c = 0; c < std::size(cases); ++c) {
    SCOPED_TRACE(cases[c].change);
    const size_t at = kLate - 2 * c;
    EXPECT_EQ(EmulatedBlock(out, at / 2) == EmulatedBlock(out, 0), cases[c].sameBlock);
    EXPECT_EQ(out[at].FrameNumber, record[at].FrameNumber);
    EXPECT_EQ(out[at].timeCode, record[at].timeCode);
    EXPECT_EQ(out[at + 1].FrameNumber, b.FrameNumber);
  }
  for (size_t i = 0; i < kFrames; ++i) {
    ASSERT_EQ(out[i].FrameNumber, record[i].FrameNumber) << i;
    ASSERT_EQ(out[i].timeCode, record[i].timeCode) << i;
  }
  EXPECT_EQ(EmulatedBlock(out, 100), EmulatedBlock(firstStep, 100)) << "kept from the first step";
}

// The AES instructions' fused pack, rounds and unpack against the portable
// path (whose bytes the end-to-end check compares with the openssl command):
// the same frames from one data key, all at once and in two steps that
// change path between them, with fields above 16 bits and an odd count.
TEST(EmulationEncryptBioData, TheAesInstructionsAndThePortablePathGiveTheSameFrames) {
  if (!platform::CpuHasAesExtensions()) GTEST_SKIP() << "no AES instructions on this processor";
  struct TPortable {
    explicit TPortable(bool on) { platform::ForcePortable(on); }
    ~TPortable() { platform::ForcePortable(false); }
  };
  TVGV3Emulation emulation;
  ASSERT_TRUE(emulation.GenerateAESKey());
  TFramesEx record = EmulationInputFrames(1101, 9);
  for (size_t i = 0; i < record.size(); i += 3) record[i].x |= 0xABC0000u, record[i].LineNumber = 0xFFFF8000u + uint32_t(i);
  auto encrypt = [&](bool portableFirst, bool portableThen, size_t firstStep) {
    emulation.ClearBioData();
    if (firstStep > 0) {
      TPortable path(portableFirst);
      TFramesEx first(record.begin(), record.begin() + std::ptrdiff_t(firstStep));
      EXPECT_TRUE(emulation.EncryptBioData(first));
    }
    TPortable path(portableThen);
    TFramesEx out = record;
    EXPECT_TRUE(emulation.EncryptBioData(out));
    return out;
  };
  const TFramesEx portable = encrypt(true, true, 0);
  ASSERT_EQ(portable.size(), record.size() + 1);
  const struct {
    const char* steps;
    bool portableFirst, portableThen;
    size_t firstStep;
  } cases[] = {
      {"instructions at once", false, false, 0},
      {"instructions, then portable", false, true, 301},
      {"portable, then instructions", true, false, 301},
      {"instructions in two steps", false, false, 17},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.steps);
    const TFramesEx out = encrypt(c.portableFirst, c.portableThen, c.firstStep);
    ASSERT_EQ(out.size(), portable.size());
    for (size_t i = 0; i < out.size(); ++i) {
      ASSERT_EQ(EmulatedBlock(out, i / 2), EmulatedBlock(portable, i / 2)) << i;
      ASSERT_EQ(out[i].FrameNumber, portable[i].FrameNumber) << i;
      ASSERT_EQ(out[i].timeCode, portable[i].timeCode) << i;
    }
  }
}

TEST(EmulationHighResBitmap, SizeComesFromTheSensorBox) {
  const struct {
    TSensorSize box;
    int width, height;  // 0: no picture
  } cases[] = {
      {{0, 0, 9000, 4500, 0, 0}, 2000, 1000},
      {{40, 810, 4040, 3300, 0, 0}, 888, 553},
      {{0, 0, 0, 0, 0, 0}, 0, 0},
      {{100, 0, 50, 4500, 0, 0}, 0, 0},
      {{0, 0, 18432, 4500, 0, 0}, 4096, 1000},
      {{0, 0, 18437, 4500, 0, 0}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.box.MaxX) + " x " + std::to_string(c.box.MaxY));
    TVGV3Emulation emulation;
    auto record = std::make_unique<TBioData>();
    record->SensorSize = c.box;
    for (uint32_t i = 0; i < 20; ++i)
      record->InputFrames.push_back({c.box.MinX + 100u * i, c.box.MinY + 50u * i, 500, i, 1, 7 * i});
    emulation.DrawHighResBitmap(std::move(record), 0);
    const std::optional<TBitmap> bitmap = emulation.HighResBitmap();
    if (c.width == 0) {
      EXPECT_FALSE(bitmap);
      EXPECT_FALSE(emulation.HighResBitmapFrames());
      continue;
    }
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->Width(), c.width);
    EXPECT_EQ(bitmap->Height(), c.height);
    EXPECT_EQ(emulation.HighResBitmapFrames(), 20u);
  }
  TVGV3Emulation emulation;
  emulation.DrawHighResBitmap(std::make_unique<TBioData>(), 0);
  EXPECT_FALSE(emulation.HighResBitmap()) << "no frames, no picture";
}

}  // namespace
}  // namespace pvpad
