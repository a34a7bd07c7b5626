# Run as a test (cmake -DSOURCE_DIR=<tree> -DBINARY_DIR=<build> -DCXX=<compiler>
# -DWORK_DIR=<scratch folder> -P ContributingRecipe.cmake): the recipe for a
# new pad model in docs/contributing.md compiles as written. Its three code
# blocks (the row, the class with its maker, the virtual model) are put on a
# copy of src/model/ModelRows.def and compiled with the driver's headers; the
# checks are what the recipe says follows from the row: kind 18 in the Hid
# family, its sets, its USB ids, its dimension row, its maker, its virtual
# model's generation.
cmake_minimum_required(VERSION 3.25)

foreach(var SOURCE_DIR BINARY_DIR CXX WORK_DIR)
  if(NOT ${var})
    message(FATAL_ERROR "ContributingRecipe: ${var} not set")
  endif()
endforeach()

file(READ "${SOURCE_DIR}/docs/contributing.md" doc)
string(FIND "${doc}" "## Adding a pad model" at)
if(at EQUAL -1)
  message(FATAL_ERROR "ContributingRecipe: docs/contributing.md has no section \"Adding a pad model\"")
endif()
string(SUBSTRING "${doc}" ${at} -1 recipe)

# The fenced C++ blocks of the section, in order, without their indentation.
set(blocks "")
set(rest "${recipe}")
while(TRUE)
  string(FIND "${rest}" "```cpp\n" open)
  if(open EQUAL -1)
    break()
  endif()
  math(EXPR open "${open} + 7")
  string(SUBSTRING "${rest}" ${open} -1 rest)
  string(FIND "${rest}" "```" close)
  if(close EQUAL -1)
    message(FATAL_ERROR "ContributingRecipe: an unclosed code block")
  endif()
  string(SUBSTRING "${rest}" 0 ${close} block)
  math(EXPR close "${close} + 3")
  string(SUBSTRING "${rest}" ${close} -1 rest)
  string(REGEX REPLACE "(^|\n)   " "\\1" block "${block}")
  list(LENGTH blocks n)
  file(WRITE "${WORK_DIR}/block${n}.inc" "${block}")
  list(APPEND blocks "${WORK_DIR}/block${n}.inc")
endwhile()
list(LENGTH blocks n)
if(NOT n EQUAL 3)
  message(FATAL_ERROR "ContributingRecipe: the recipe has ${n} C++ blocks, not the row, the class and the virtual model")
endif()
list(GET blocks 0 rowBlock)
list(GET blocks 1 classBlock)
list(GET blocks 2 modelBlock)

file(READ "${SOURCE_DIR}/src/model/ModelRows.def" rows)
file(READ "${rowBlock}" row)
file(WRITE "${WORK_DIR}/model/ModelRows.def" "${rows}${row}")

file(WRITE "${WORK_DIR}/recipe.cpp" [=[
#include <memory>
#include <string>
#include <type_traits>

#include "devices/hid/HidClassTable.h"
#include "devices/hid/HidInputVGEncryptedM.h"
#include "model/DeviceKind.h"
#include "model/ModelTable.h"
#include "model/PadDimensionRows.h"
#include "virtual/hid/VirtualPadModels.h"

namespace pvpad {
#include "block1.inc"

static_assert(dkVireoGlyphNew == 18 && kDeviceKindCount == 19, "the new row is kind 18");
static_assert(ModelRowOfKind(18)->Family == TFamilyId::Hid);
static_assert(HidKinds.Contains(18) && PadHidKinds.Contains(18) && EncryptedPadKinds.Contains(18));
static_assert(!TinzelKinds.Contains(18) && !WintabKinds.Contains(18) && !DigitizerKinds.Contains(18));
static_assert(KnownDeviceKinds.Contains(18) && AllDeviceKinds.Contains(18));

constexpr bool HasIds() {
  for (const TModelRow& r : kModelTable)
    if (r.Kind == dkVireoGlyphNew)
      return r.ProductId == 0x0218 && r.Vendors == TModelVendorList::Models && r.DefaultVid == kSharedVid &&
             r.ProductName == "vireoGlyph New";
  return false;
}
static_assert(HasIds(), "kind 18's USB ids are in the id table");
static_assert(kModelTable.size() == 10, "one id row more");
static_assert(ModelRowOfKind(18)->DimensionRow == 7 && DefaultPadDimensionOfKind(18) == &kDefaultPadDimensions[7]);
static_assert(ModelRowOfKind(18)->MaxPressure == 512);
static_assert(std::is_same_v<decltype(&MakeHidInputVGNew), THidClassMaker>, "the maker the row names");
}  // namespace pvpad

namespace padcom {
constexpr TVirtualModel kRecipeModel =
#include "block2.inc"
    ;
static_assert(kRecipeModel.Kind == pvpad::dkVireoGlyphNew && kRecipeModel.Family == TPadFamily::Encrypted);
static_assert(kRecipeModel.InterfaceNames[0] == "vireoGlyph New");
}  // namespace padcom
]=])

execute_process(
  COMMAND "${CXX}" -std=c++20 -fsyntax-only -Wall -Wextra -Werror
          -I "${WORK_DIR}" -I "${SOURCE_DIR}/src" -I "${SOURCE_DIR}/include" -I "${SOURCE_DIR}"
          -I "${BINARY_DIR}/generated" -I "${BINARY_DIR}/generated/private"
          "${WORK_DIR}/recipe.cpp"
  RESULT_VARIABLE result
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ContributingRecipe: the recipe does not compile:\n${out}${err}")
endif()
message(STATUS "ContributingRecipe: the row, class and virtual model of docs/contributing.md compile")
