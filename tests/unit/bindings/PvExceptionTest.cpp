/*
 * Checks the exception that carries a type, a numeric code, a name and a message. what() must join
 * them as "type name: message", while the accessors return the fields unchanged. The last test
 * requires that both Copy and the copy constructor keep all four fields.
 */
#include <gtest/gtest.h>

#include "bindings/PvException.h"

namespace pvpad {
namespace {

TEST(PvException, MessageJoinsTypeNameAndMessage) {
  EPvException e("VgUiDriverException", 6, "VGUIDEC_ENGINE_NOT_BUILT[6]", "no engine");
  EXPECT_STREQ(e.what(), "VgUiDriverException VGUIDEC_ENGINE_NOT_BUILT[6]: no engine");
  EXPECT_EQ(e.ExceptionType(), "VgUiDriverException");
  EXPECT_EQ(e.ExceptionCode(), 6u);
  EXPECT_EQ(e.ExceptionName(), "VGUIDEC_ENGINE_NOT_BUILT[6]");
  EXPECT_EQ(e.ExceptionMessage(), "no engine");
}

TEST(PvException, EmptyTextsStillFormTheMessage) {
  // Even with every text empty the separators remain: "" + " " + "" + ": " + "" gives " : ".
  EPvException e("", 0xFFFFFFFFu, "", "");
  EXPECT_STREQ(e.what(), " : ");
}

TEST(PvException, CopiesKeepAllFourFields) {
  EPvException original("T", 7, "N", "M");
  std::unique_ptr<EPvException> copy = original.Copy();
  EPvException constructed(original);
  // Copy hands back a new exception owned by a unique_ptr, and the copy-constructed one is checked
  // the same way.
  for (const EPvException* e : {copy.get(), &constructed}) {
    EXPECT_EQ(e->ExceptionType(), "T");
    EXPECT_EQ(e->ExceptionCode(), 7u);
    EXPECT_EQ(e->ExceptionName(), "N");
    EXPECT_EQ(e->ExceptionMessage(), "M");
    EXPECT_STREQ(e->what(), "T N: M");
  }
}

}  // namespace
}  // namespace pvpad
