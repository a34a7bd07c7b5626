// The records of the public header have the layouts the API fixes, and a C99
// compiler lays them out exactly as the C++ compiler does.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

#include "LayoutList.h"
#include "PVPad.h"

extern "C" {
extern const size_t pvpad_c_sizes[];
extern const size_t pvpad_c_offsets[];
}

// The frame layouts are part of the binary interface: a change must not compile.
static_assert(sizeof(TDataFrame) == 20);
static_assert(offsetof(TDataFrame, x) == 0 && offsetof(TDataFrame, y) == 2);
static_assert(offsetof(TDataFrame, z) == 4 && offsetof(TDataFrame, FrameNumber) == 8);
static_assert(offsetof(TDataFrame, LineNumber) == 12 && offsetof(TDataFrame, timeCode) == 16);
static_assert(sizeof(TDataFrameEx) == 24 && offsetof(TDataFrameEx, timeCode) == 20);
static_assert(sizeof(PIDType) == 5);
static_assert(sizeof(GMTStampType) == 6);
static_assert(sizeof(PVSystemTime) == 16);
static_assert(sizeof(PVBool) == 1);
// The display-button callback: user first, then code and event.
static_assert(std::is_same_v<PVLcdButtonCallback, void (*)(void*, int32_t, int32_t)>);

namespace {

struct Layout {
  std::string name;
  size_t cpp;
  long expected;
};

std::vector<Layout> Sizes() {
#define PV_CPP_SIZE(type, expected) {#type, sizeof(type), expected},
  return {PV_LAYOUT_SIZES(PV_CPP_SIZE)};
#undef PV_CPP_SIZE
}

std::vector<Layout> Offsets() {
#define PV_CPP_OFFSET(type, field, expected) {#type "." #field, offsetof(type, field), expected},
  return {PV_LAYOUT_FIELDS(PV_CPP_OFFSET)};
#undef PV_CPP_OFFSET
}

void ExpectLayouts(const std::vector<Layout>& table, const size_t* fromC) {
  for (size_t i = 0; i < table.size(); ++i) {
    const Layout& row = table[i];
    EXPECT_EQ(fromC[i], row.cpp) << row.name << ": C99 and C++ disagree";
    if (row.expected >= 0) {
      EXPECT_EQ(row.cpp, size_t(row.expected)) << row.name;
    }
  }
}

TEST(HeaderLayout, RecordSizesAgreeAndMatchTheApi) { ExpectLayouts(Sizes(), pvpad_c_sizes); }

TEST(HeaderLayout, FieldOffsetsAgreeAndMatchTheApi) { ExpectLayouts(Offsets(), pvpad_c_offsets); }

TEST(HeaderLayout, PointerCarryingNumbersHoldAPointer) {
  EXPECT_EQ(sizeof(PVDialogHandle), sizeof(void*));
  EXPECT_EQ(sizeof(GetDriverLong(0)), sizeof(void*));
}

}  // namespace
