// The text-out rule of the pad-maker bindings, on buffers a library could leave.
#include <gtest/gtest.h>

#include <string>

#include "bindings/PadLibraryBinding.h"

namespace pvpad {
namespace {

// Binding that never loads a library. Its name, "TEST_NOT_LOADED", reappears in its not-loaded
// error names. The using-declaration opens TextOutResult to these tests.
class TBareBinding final : public TPadLibraryBinding {
 public:
  TBareBinding() : TPadLibraryBinding("TEST_NOT_LOADED") {}
  void Unload() override { UnloadModule(); }
  using TPadLibraryBinding::TextOutResult;
};

// Builds a buffer of kTextBufferLength characters. The text goes at the start, fillWith occupies
// positions from the end of the text up to fill, and zeros follow. Buffer(u"", kTextBufferLength,
// u'q') therefore holds no zero at all.
std::u16string Buffer(std::u16string_view text, std::size_t fill = 0, char16_t fillWith = u'\0') {
  std::u16string buffer(TPadLibraryBinding::kTextBufferLength, u'\0');
  buffer.replace(0, text.size(), text);
  for (std::size_t i = text.size(); i < fill && i < buffer.size(); ++i) buffer[i] = fillWith;
  return buffer;
}

TEST(PadLibraryBindingTextOut, ReplyAboveCapacityGivesEmptyTextWhateverTheBuffer) {
  struct Case {
    const char* what;
    std::u16string buffer;
    uint32_t reply;
    std::u16string expected;
  };
  const std::u16string full(TPadLibraryBinding::kTextCapacity, u'z');
  // The result is the text up to the first zero, at most kTextCapacity characters. A reply below
  // the text's length does not shorten it. Any reply above kTextCapacity, including 0xFFFFFFFF,
  // gives the empty text whatever the buffer holds.
  const Case cases[] = {
      {"short text", Buffer(u"abc"), 3, u"abc"},
      {"reply larger than the text", Buffer(u"abc"), 200, u"abc"},
      {"empty", Buffer(u""), 0, u""},
      {"exactly the capacity", Buffer(full), TPadLibraryBinding::kTextCapacity, full},
      {"one above the capacity", Buffer(u"abc"), TPadLibraryBinding::kTextCapacity + 1, u""},
      {"reply -1", Buffer(u"abc"), 0xFFFFFFFFu, u""},
      {"stops at the first zero", Buffer(std::u16string(u"ab\0cd", 5)), 5, u"ab"},
      {"no zero anywhere", Buffer(u"", TPadLibraryBinding::kTextBufferLength, u'q'), 10,
       std::u16string(TPadLibraryBinding::kTextCapacity, u'q')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TBareBinding::TextOutResult(c.buffer, c.reply), c.expected);
  }
}

// The test expects a call on an unloaded binding to throw EPvException with code 1. Its name is
// built from the binding's own name plus the code in brackets, and its message names the function
// that was called.
TEST(PadLibraryBindingTextOut, BindingNamesItsOwnNotLoadedError) {
  TBareBinding binding;
  try {
    binding.GetExceptionCode(1);
    FAIL() << "no exception";
  } catch (const EPvException& e) {
    EXPECT_EQ(e.ExceptionType(), "PvPadComException");
    EXPECT_EQ(e.ExceptionCode(), 1u);
    EXPECT_EQ(e.ExceptionName(), "TEST_NOT_LOADED[1]");
    EXPECT_EQ(e.ExceptionMessage(), "function not found:GetExceptionCode");
  }
}

}  // namespace
}  // namespace pvpad
