# Configures the project with PVPAD_RESOURCE_PASSPHRASE_FILE and checks that
# the passphrase reaches the build's private file but not CMakeCache.txt.
# -DSOURCE_DIR, -DSCRATCH, -DGENERATOR.
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
set(secret "Only-In-The-File-7f3a9c")
file(WRITE ${SCRATCH}/passphrase "${secret}\n")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${SCRATCH}/build -G ${GENERATOR} -DPVPAD_TESTS=OFF
          -DPVPAD_RESOURCE_PASSPHRASE_FILE=${SCRATCH}/passphrase
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configure failed:\n${out}")
endif()
file(READ ${SCRATCH}/build/CMakeCache.txt cache)
string(FIND "${cache}" "${secret}" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "the passphrase is in CMakeCache.txt")
endif()
file(READ ${SCRATCH}/build/generated/private/resource_passphrase used)
if(NOT used STREQUAL secret)
  message(FATAL_ERROR "the build enciphers with \"${used}\", not the file's passphrase")
endif()
file(REMOVE_RECURSE ${SCRATCH})
