# The serial pads' 8x8 font: generated at build time from the console fonts
# of console-setup-linux and embedded as the resource "LCDFont8x8.bin".
find_package(ZLIB REQUIRED)
set(PVPAD_CONSOLE_FONTS /usr/share/consolefonts)
add_executable(pvpad_lcdfont ${PROJECT_SOURCE_DIR}/tools/lcdfont/MakeLcdFont.cpp)
target_link_libraries(pvpad_lcdfont PRIVATE ZLIB::ZLIB pvpad_warnings)
set(PVPAD_LCDFONT_FILE ${CMAKE_BINARY_DIR}/generated/LCDFont8x8.bin)
add_custom_command(
  OUTPUT ${PVPAD_LCDFONT_FILE}
  COMMAND pvpad_lcdfont ${PVPAD_LCDFONT_FILE} ${PVPAD_CONSOLE_FONTS}/Arabic-VGA8.psf.gz
          ${PVPAD_CONSOLE_FONTS}/Uni2-VGA8.psf.gz
  DEPENDS pvpad_lcdfont ${PVPAD_CONSOLE_FONTS}/Arabic-VGA8.psf.gz ${PVPAD_CONSOLE_FONTS}/Uni2-VGA8.psf.gz
  COMMENT "Generating the 8x8 display font"
  VERBATIM)
pvpad_add_resource(LCDFont8x8.bin ${PVPAD_LCDFONT_FILE})
