# The colour pads' default pictures: drawn at build time (with the 8x8 font of
# LcdFont.cmake) as 16-bit image streams and embedded as resources.
add_executable(pvpad_padpictures ${PROJECT_SOURCE_DIR}/tools/padpictures/MakePadPictures.cpp)
target_link_libraries(pvpad_padpictures PRIVATE pvpad_warnings)
set(PVPAD_PADPICTURES_DIR ${CMAKE_BINARY_DIR}/generated/padpictures)
set(PVPAD_PADPICTURES IDR_BACKGROUND_TINZELPAD IDR_FOREGROUND_TINZELPAD_EN IDR_BACKGROUND_PUREVON
                      IDR_FOREGROUND_PUREVON_EN)
set(PVPAD_PADPICTURES_FILES "")
foreach(name IN LISTS PVPAD_PADPICTURES)
  list(APPEND PVPAD_PADPICTURES_FILES ${PVPAD_PADPICTURES_DIR}/${name}.img)
endforeach()
add_custom_command(
  OUTPUT ${PVPAD_PADPICTURES_FILES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PVPAD_PADPICTURES_DIR}
  COMMAND pvpad_padpictures ${PVPAD_PADPICTURES_DIR} ${PVPAD_LCDFONT_FILE}
  DEPENDS pvpad_padpictures ${PVPAD_LCDFONT_FILE}
  COMMENT "Drawing the colour pads' default pictures"
  VERBATIM)
foreach(name IN LISTS PVPAD_PADPICTURES)
  pvpad_add_resource(${name} ${PVPAD_PADPICTURES_DIR}/${name}.img)
endforeach()
