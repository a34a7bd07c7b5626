# make install into a scratch DESTDIR puts the udev rule where udev reads it,
# unchanged. Arguments: BUILD_DIR, SOURCE_DIR, RULES_DIR, SCRATCH.
file(REMOVE_RECURSE ${SCRATCH})
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${SCRATCH} ${CMAKE_COMMAND} --install ${BUILD_DIR}
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "install failed: ${errors}")
endif()
set(installed ${SCRATCH}${RULES_DIR}/70-pvpad.rules)
if(NOT EXISTS ${installed})
  message(FATAL_ERROR "the udev rule is not installed at ${RULES_DIR}")
endif()
file(READ ${installed} got)
file(READ ${SOURCE_DIR}/udev/70-pvpad.rules want)
if(NOT got STREQUAL want)
  message(FATAL_ERROR "the installed udev rule differs from udev/70-pvpad.rules")
endif()
file(REMOVE_RECURSE ${SCRATCH})
