# Run at build time (cmake -P): writes OUTPUT, one C++ source holding every
# resource of LIST_FILE ("name|path" lines) as a byte array and a table sorted
# by name for a binary search, returned by NAMESPACE::FUNCTION().
if(NOT NAMESPACE OR NOT FUNCTION)
  message(FATAL_ERROR "EmbedResourcesScript: NAMESPACE and FUNCTION must be set")
endif()
file(STRINGS "${LIST_FILE}" entries)
set(names "")
foreach(entry IN LISTS entries)
  string(FIND "${entry}" "|" bar)
  string(SUBSTRING "${entry}" 0 ${bar} name)
  math(EXPR start "${bar} + 1")
  string(SUBSTRING "${entry}" ${start} -1 path_${name})
  list(APPEND names "${name}")
endforeach()
# Byte order of the names, the order std::string_view compares in.
list(SORT names COMPARE STRING CASE SENSITIVE)
set(arrays "")
set(table "")
set(i 0)
foreach(name IN LISTS names)
  set(path "${path_${name}}")
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "resource ${name}: missing file ${path}")
  endif()
  file(SIZE "${path}" size)
  if(size EQUAL 0)
    set(bytes "0")  # an array needs one element; the size says 0
  else()
    file(READ "${path}" hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    # Lines of 16 bytes keep the source readable for compilers and people.
    string(REPEAT "0x..," 16 sixteen)
    string(REGEX REPLACE "(${sixteen})" "\\1\n    " bytes "${bytes}")
  endif()
  string(APPEND arrays "// ${name}: ${size} bytes\nalignas(16) const uint8_t kData${i}[] = {\n    ${bytes}};\n")
  string(APPEND table "    {\"${name}\", kData${i}, ${size}u},\n")
  math(EXPR i "${i} + 1")
endforeach()
if(i EQUAL 0)
  set(table "    {\"\", nullptr, 0u},\n")  # an array needs one element
  set(count 0)
else()
  set(count ${i})
endif()
set(content "// Generated at build time from the resource list; do not edit.
#include <cstddef>
#include <cstdint>

#include \"platform/Resources.h\"

namespace ${NAMESPACE} {
namespace {

${arrays}
// Sorted by name.
const pvpad::platform::ResourceEntry kResources[] = {
${table}};
constexpr size_t kResourceCount = ${count};

}  // namespace

pvpad::platform::ResourceTable ${FUNCTION}() { return {kResources, kResourceCount}; }

}  // namespace ${NAMESPACE}
")
file(WRITE "${OUTPUT}" "${content}")
