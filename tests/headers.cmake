# Every header compiles on its own (one generated translation unit each, which
# includes it twice), and one translation unit includes every header of src/.
# A header that misses an include or defines a non-inline function fails the
# build. Sanitizer and fuzz builds leave this to the plain build. The checks
# need no code: they compile unoptimised and without debug info, the parse
# and its warnings being what they test.
if(PVPAD_SANITIZE OR PVPAD_FUZZ)
  return()
endif()

set(_pvpad_header_dir ${CMAKE_BINARY_DIR}/generated/headers)

# pvpad_header_check(TARGET ROOT [GLOBS...]): headers below ROOT matching GLOBS.
function(pvpad_header_check target root)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${root} ${ARGN})
  list(SORT headers)
  set(sources "")
  foreach(h IN LISTS headers)
    string(MAKE_C_IDENTIFIER "${target}_${h}" id)
    set(src ${_pvpad_header_dir}/${id}.cpp)
    file(CONFIGURE OUTPUT ${src} CONTENT "#include \"${root}/${h}\"\n#include \"${root}/${h}\"\n" @ONLY)
    list(APPEND sources ${src})
  endforeach()
  add_library(${target} OBJECT ${sources})
  target_link_libraries(${target} PRIVATE pvpad_warnings)
  target_compile_options(${target} PRIVATE -O0 -g0)
  set(${target}_HEADERS ${headers} PARENT_SCOPE)
endfunction()

# The driver's headers, alone and all together.
pvpad_header_check(pvpad_headers_alone ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/src/*.h)
target_include_directories(pvpad_headers_alone PRIVATE $<TARGET_PROPERTY:pvpad_core,INCLUDE_DIRECTORIES>)
set(all "")
foreach(h IN LISTS pvpad_headers_alone_HEADERS)
  string(APPEND all "#include \"${h}\"\n")
endforeach()
file(CONFIGURE OUTPUT ${_pvpad_header_dir}/AllDriverHeaders.cpp CONTENT "${all}" @ONLY)
add_library(pvpad_headers_together OBJECT ${_pvpad_header_dir}/AllDriverHeaders.cpp)
target_include_directories(pvpad_headers_together PRIVATE $<TARGET_PROPERTY:pvpad_core,INCLUDE_DIRECTORIES>)
target_link_libraries(pvpad_headers_together PRIVATE pvpad_warnings)
target_compile_options(pvpad_headers_together PRIVATE -O0 -g0)

# The side libraries', the code they share and the virtual devices'.
pvpad_header_check(pvpad_headers_padcom ${PROJECT_SOURCE_DIR}/padcom ${PROJECT_SOURCE_DIR}/padcom/*.h)
target_include_directories(pvpad_headers_padcom PRIVATE ${PROJECT_SOURCE_DIR}/padcom ${PROJECT_SOURCE_DIR}/virtual/hid
                           ${PROJECT_SOURCE_DIR}/virtual ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/src)
if(TARGET PkgConfig::HIDAPI)
  target_link_libraries(pvpad_headers_padcom PRIVATE PkgConfig::HIDAPI)
endif()
pvpad_header_check(pvpad_headers_uidriver ${PROJECT_SOURCE_DIR}/uidriver ${PROJECT_SOURCE_DIR}/uidriver/*.h)
target_include_directories(pvpad_headers_uidriver PRIVATE ${PROJECT_SOURCE_DIR}/uidriver ${PROJECT_SOURCE_DIR})
pvpad_header_check(pvpad_headers_sidelib ${PROJECT_SOURCE_DIR}/sidelib ${PROJECT_SOURCE_DIR}/sidelib/*.h)
target_include_directories(pvpad_headers_sidelib PRIVATE ${PROJECT_SOURCE_DIR})
pvpad_header_check(pvpad_headers_virtual ${PROJECT_SOURCE_DIR}/virtual ${PROJECT_SOURCE_DIR}/virtual/*.h)
target_include_directories(pvpad_headers_virtual PRIVATE ${PROJECT_SOURCE_DIR}/virtual ${PROJECT_SOURCE_DIR}/virtual/hid
                           ${PROJECT_SOURCE_DIR}/padcom
                           $<TARGET_PROPERTY:pvpad_core,INCLUDE_DIRECTORIES>)
