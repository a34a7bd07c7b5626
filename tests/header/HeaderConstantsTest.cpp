// Every named number of the public header has the value the API fixes, C99
// sees the same values, and no name of the header is left unchecked.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "ConstantList.h"
#include "PVPad.h"

extern "C" {
// Filled by the C99 unit from the same list plus a trailing 0, so entry i belongs to the same name
// as Constants()[i].
extern const long long pvpad_c_constants[];
}

namespace {

// One row: the name as text, the value the C++ compiler gives it, and the value the list fixes.
struct Constant {
  std::string name;
  long long cpp;
  long long expected;
};

std::vector<Constant> Constants() {
// Stringizes the name and casts the value to long long, so hex option bits and small codes compare
// in one type.
#define PV_CPP_CONSTANT(name, expected) {#name, (long long)(name), expected},
  return {PV_CONSTANTS(PV_CPP_CONSTANT)};
#undef PV_CPP_CONSTANT
}

// The names the header defines, but its guard and its export macro.
std::set<std::string> HeaderDefines() {
  // If the header cannot be read, the text is empty, no name is found and the coverage test fails.
  std::ifstream in(std::string(PVPAD_SOURCE_DIR) + "/include/PVPad.h");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Multiline lets ^ match at each line start; a define may be indented or spaced after #, and
  // only the PVPAD_ name is captured, so a function-like macro counts by its name alone.
  static const std::regex define(R"(^[ \t]*#[ \t]*define[ \t]+(PVPAD_[A-Za-z0-9_]+))", std::regex::multiline);
  std::set<std::string> names;
  for (std::sregex_iterator it(text.begin(), text.end(), define), end; it != end; ++it) names.insert((*it)[1]);
  // The guard and the export macro have no value the API fixes, so the list does not carry them.
  names.erase("PVPAD_H");
  names.erase("PVPAD_API");
  return names;
}

TEST(HeaderConstants, EachNameHasItsValueInCAndCpp) {
  const auto table = Constants();
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].cpp, table[i].expected) << table[i].name;
    // One index serves both sides because both tables expand PV_CONSTANTS in the same order.
    EXPECT_EQ(pvpad_c_constants[i], table[i].cpp) << table[i].name << ": C99 and C++ disagree";
  }
}

TEST(HeaderConstants, EveryNameOfTheHeaderIsChecked) {
  std::set<std::string> checked;
  // insert's second is false when the name is already in the set, which catches a row listed
  // twice.
  for (const auto& c : Constants()) EXPECT_TRUE(checked.insert(c.name).second) << c.name << " twice";
  // Set equality fails both ways: a header define missing from the list, or a listed name the
  // header no longer defines.
  EXPECT_EQ(checked, HeaderDefines());
}

TEST(HeaderConstants, OptionBitsAreDistinctSingleBits) {
  const unsigned bits[] = {PVPAD_OPT_NO_PAD_SEARCH,       PVPAD_OPT_PAD_ID_BEEP,
                           PVPAD_OPT_NO_PEN_ECHO,         PVPAD_OPT_IMAGE_INK_ONLY,
                           PVPAD_OPT_SILENT_SEARCH,       PVPAD_OPT_TRANSPARENT_FILTER,
                           PVPAD_OPT_EMULATE_SECURITY,    PVPAD_OPT_NO_LIVE_PREVIEW,
                           PVPAD_OPT_WAIT_FOR_BITMAP,     PVPAD_OPT_KEY_PAIR_PASSWORD,
                           PVPAD_OPT_FORCE_EMULATION,     PVPAD_OPT_NO_SIGN_INFO_BACKGROUND,
                           PVPAD_OPT_REFUSE_PAD_IN_USE,   PVPAD_OPT_KEY_PAIRS_IN_MEMORY,
                           PVPAD_OPT_FIT_INK_TO_BITMAP,   PVPAD_OPT_CROP_TO_INK};
  unsigned seen = 0;
  for (unsigned bit : bits) {
    // x & (x - 1) clears the lowest set bit, so 0x40 & 0x3F gives 0, while 0x6 & 0x5 gives 4 and
    // fails.
    EXPECT_EQ(bit & (bit - 1), 0u) << bit;
    // seen holds the bits of the earlier entries, so a value sharing a bit with any of them fails.
    EXPECT_EQ(seen & bit, 0u) << bit;
    seen |= bit;
  }
}

}  // namespace
