# The windows' pictures: drawn at build time by tools/winpics/ and embedded
# as the resources "<Name>.bmp".
set(PVPAD_WINPICS_NAMES PadIdLogo PadIdHeader PadIdClose PadIdCloseHover PadIdNeutral PadIdLeft PadIdSerial PadIdHid
    ConfigBackground ConfigSettings ConfigStatus ConfigClose ConfigCloseHover ConfigTestArea)
# The configuration wizard's; its glyphs are the resources "IDB_..." without ".bmp".
list(APPEND PVPAD_WINPICS_NAMES WizardBackground WizardIntro WizardClose WizardCloseHover)
set(PVPAD_WIZARD_GLYPHS IDB_V1 IDB_V2 IDB_WINTAB IDB_TABLETPC IDB_INTERLINK IDB_TOPAZ IDB_HID IDB_2D_REPEAT)
set(PVPAD_WINPICS_DIR ${CMAKE_BINARY_DIR}/generated/winpics)
add_executable(pvpad_winpics ${PROJECT_SOURCE_DIR}/tools/winpics/MakeWindowPictures.cpp
               ${PROJECT_SOURCE_DIR}/src/platform/Bitmap.cpp ${PROJECT_SOURCE_DIR}/src/platform/ImageCodec.cpp)
target_include_directories(pvpad_winpics PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(pvpad_winpics PRIVATE JPEG::JPEG pvpad_warnings)
set(PVPAD_WINPICS_FILES "")
foreach(name ${PVPAD_WINPICS_NAMES})
  list(APPEND PVPAD_WINPICS_FILES ${PVPAD_WINPICS_DIR}/${name}.bmp)
endforeach()
foreach(name ${PVPAD_WIZARD_GLYPHS})
  list(APPEND PVPAD_WINPICS_FILES ${PVPAD_WINPICS_DIR}/${name}.bmp)
endforeach()
add_custom_command(
  OUTPUT ${PVPAD_WINPICS_FILES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PVPAD_WINPICS_DIR}
  COMMAND pvpad_winpics ${PVPAD_WINPICS_DIR}
  DEPENDS pvpad_winpics
  COMMENT "Drawing the windows' pictures"
  VERBATIM)
foreach(name ${PVPAD_WINPICS_NAMES})
  pvpad_add_resource(${name}.bmp ${PVPAD_WINPICS_DIR}/${name}.bmp)
endforeach()
foreach(name ${PVPAD_WIZARD_GLYPHS})
  pvpad_add_resource(${name} ${PVPAD_WINPICS_DIR}/${name}.bmp)
endforeach()
# The configuration window's test area loads its picture by this name.
pvpad_add_resource(picfile ${PVPAD_WINPICS_DIR}/ConfigTestArea.bmp)
