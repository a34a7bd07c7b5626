// The string forms of the exported API read and write host buffers, which
// are outside input: lengths, capacities and null pointers are checked.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "base/ShortString.h"

namespace pvpad {
namespace {

// Lays out a length-prefixed buffer: byte 0 holds the length, then the text, and 0xA5 fills every
// other byte. Any read or write past the text therefore stands out. Callers pass at most 255
// characters, the most a length byte can hold.
std::array<unsigned char, 258> Filled(const std::string& text) {
  std::array<unsigned char, 258> b;
  b.fill(0xA5);
  b[0] = static_cast<unsigned char>(text.size());
  std::memcpy(b.data() + 1, text.data(), text.size());
  return b;
}

TEST(ShortString, ReadsTheLengthByteAndNull) {
  auto b = Filled("abc");
  EXPECT_EQ(FromShortString(b.data()), "abc");
  EXPECT_EQ(FromShortString(nullptr), "");
}

// 300 characters are cut to 255. The length byte becomes 255, the last character lands at index
// 255, and index 256 keeps the 0xA5 filler.
TEST(ShortString, WritesAtMost255Characters) {
  std::array<unsigned char, 258> out;
  out.fill(0xA5);
  ToShortString(std::string(300, 'x'), out.data());
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(out[255], 'x');
  EXPECT_EQ(out[256], 0xA5);
  ToShortString("x", nullptr);  // no buffer: nothing written
}

// The read takes the smaller of the length byte and the capacity: "abcdef" with capacity 3 gives
// "abc". A capacity of zero or below gives the empty text.
TEST(CapacityString, ReadsNoMoreThanTheCapacitySays) {
  struct Case {
    std::string text;
    int32_t capacity;
    std::string expected;
  };
  const Case cases[] = {
      {"abcdef", 3, "abc"},  // length byte beyond the capacity
      {"abc", 10, "abc"},    {"abc", 0, ""}, {"abc", -4, ""},
      {std::string(255, 'z'), 1000, std::string(255, 'z')},
  };
  for (const Case& c : cases) {
    auto b = Filled(c.text);
    EXPECT_EQ(FromCapacityString(b.data(), c.capacity), c.expected) << c.capacity;
  }
  EXPECT_EQ(FromCapacityString(nullptr, 10), "");
}

// After each write, index capacity + 1 must still hold 0xA5; it is the first byte past a buffer of
// one length byte plus capacity characters. With capacity 3, for example, index 4 stays untouched.
TEST(CapacityString, WritesNoMoreThanTheCapacityAllows) {
  struct Case {
    std::string text;
    int32_t capacity;
    std::string expected;
  };
  const Case cases[] = {
      {"abcdef", 3, "abc"}, {"ab", 3, "ab"}, {"abc", 0, ""},
      {std::string(300, 'q'), 255, std::string(255, 'q')},
  };
  for (const Case& c : cases) {
    auto b = Filled("");
    ToCapacityString(c.text, b.data(), c.capacity);
    EXPECT_EQ(FromShortString(b.data()), c.expected);
    EXPECT_EQ(b[size_t(c.capacity) + 1], 0xA5) << "byte after the buffer written, capacity " << c.capacity;
  }
  auto untouched = Filled("keep");
  // A negative capacity leaves the buffer exactly as it was.
  ToCapacityString("new", untouched.data(), -1);
  EXPECT_EQ(FromShortString(untouched.data()), "keep");
  ToCapacityString("x", nullptr, 10);
}

// "No Pad" must begin at index 18, that is characters 19 to 24, and is matched without regard to
// case. Anything may follow it, as ";rest" shows. Seventeen leading zeros put it one place too
// early.
TEST(SettingsText, NoPadIsCharacters19To24InAnyCase) {
  EXPECT_TRUE(IsNoPadSettings("000000000000000000No Pad"));
  EXPECT_TRUE(IsNoPadSettings("000000000000000000no pad;rest"));
  EXPECT_FALSE(IsNoPadSettings("00000000000000000no pad"));  // one short: at 18
  EXPECT_FALSE(IsNoPadSettings(""));
}

TEST(LogText, HexAndPointersAtFullWidth) {
  EXPECT_EQ(HexText(0xAB, 8), "000000AB");
  // The width is a minimum only: 0x123456789 needs nine digits and keeps all nine.
  EXPECT_EQ(HexText(0x123456789, 8), "123456789");
  // A pointer prints with two hex digits per byte, so its length depends on the platform's pointer
  // size.
  EXPECT_EQ(PointerText(nullptr).size(), sizeof(void*) * 2);
}

}  // namespace
}  // namespace pvpad
