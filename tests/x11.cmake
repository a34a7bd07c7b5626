# The window tests under Xvfb: one program that starts a server for the tests
# it runs, so its ctest entries (below) are whole suites. The FLTK host is a program with FLTK of its own (the
# shared library), which loads libpvpad.so as a host would.
find_package(X11 REQUIRED)
find_package(OpenSSL 3 REQUIRED)
file(GLOB PVPAD_X11_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/x11/*.cpp)
add_executable(x11_tests ${PVPAD_X11_SOURCES})
target_link_libraries(x11_tests PRIVATE pvpad_test_support pvpad_virtual_serial X11::X11 OpenSSL::Crypto pvpad_warnings)
# The digitizer region test plays the virtual digitizer in process.
target_link_libraries(x11_tests PRIVATE pvpad_virtual_digitizer)
# The pad-ID window's tests: the e2e hosts, and FLTK's own BMP reader as the
# independent decoder of the built pictures.
find_library(PVPAD_FLTK_IMAGES_STATIC NAMES libfltk_images.a REQUIRED)
target_include_directories(x11_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/e2e)
target_include_directories(x11_tests SYSTEM PRIVATE ${PVPAD_FLTK_INCLUDE})
target_link_libraries(x11_tests PRIVATE ${PVPAD_FLTK_IMAGES_STATIC} ${PVPAD_FLTK_STATIC})
target_include_directories(x11_tests PRIVATE ${PROJECT_SOURCE_DIR}/padcom ${PROJECT_SOURCE_DIR}/wintab)
add_dependencies(x11_tests pvPadCom)
target_compile_definitions(x11_tests PRIVATE PVPAD_WINPICS_DIR="${CMAKE_BINARY_DIR}/generated/winpics")

find_library(PVPAD_FLTK_SHARED NAMES libfltk.so REQUIRED)
add_executable(x11_fltk_host ${CMAKE_CURRENT_SOURCE_DIR}/x11/host/FltkHost.cpp)
target_include_directories(x11_fltk_host PRIVATE ${PROJECT_SOURCE_DIR}/include ${PVPAD_FLTK_INCLUDE})
target_link_libraries(x11_fltk_host PRIVATE ${PVPAD_FLTK_SHARED} ${CMAKE_DL_LIBS} pvpad_warnings)
target_compile_definitions(x11_tests PRIVATE PVPAD_FLTK_HOST="$<TARGET_FILE:x11_fltk_host>")
# A host without a toolkit whose X server the test ends (XServerLossTest).
add_executable(x11_xloss_host ${CMAKE_CURRENT_SOURCE_DIR}/x11/host/XServerLossHost.cpp)
target_include_directories(x11_xloss_host PRIVATE ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(x11_xloss_host PRIVATE X11::X11 ${CMAKE_DL_LIBS} Threads::Threads pvpad_warnings)
target_compile_definitions(x11_tests PRIVATE PVPAD_XLOSS_HOST="$<TARGET_FILE:x11_xloss_host>")
add_dependencies(x11_tests pvpad vgUiDriver pvWintab x11_fltk_host x11_xloss_host)

# Four ctest entries, each with a server of its own, so that the slow window
# suites run beside each other (under the sanitizers one program of all of them
# takes minutes); the X server loss cases run hosts and servers of their own.
set(PVPAD_X11_SHARDS
  "config_window=ConfigWindow*"
  "wizard=ConfigWizard*:SerialWizard*"
  "xserver_loss=*XServerLoss*"
  "other=-ConfigWindow*:ConfigWizard*:SerialWizard*:*XServerLoss*")
foreach(shard IN LISTS PVPAD_X11_SHARDS)
  string(REGEX REPLACE "=.*" "" name "${shard}")
  string(REGEX REPLACE "^[^=]*=" "" filter "${shard}")
  add_test(NAME x11_tests_${name} COMMAND x11_tests --gtest_filter=${filter})
  # Each shard keeps two of ctest's slots: its server, the toolkit host and the
  # library's probes answer in real time, which a full sanitizer run starves.
  set_tests_properties(x11_tests_${name} PROPERTIES TIMEOUT ${PVPAD_TEST_LONG_TIMEOUT} LABELS x11 COST 500 PROCESSORS 2
    ENVIRONMENT "PVPAD_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/x11-screenshots;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/x11/lsan.supp:detect_leaks=0;TSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/x11/tsan.supp")
endforeach()
# Leak checks are off for the window tests: the toolkit inside each copy of the
# library they load and unload keeps its X connection's objects, reported from
# modules already unmapped (no suppression can name them). The address and
# undefined-behaviour checks stay on.
