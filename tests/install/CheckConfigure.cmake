# A fresh configure with GoogleTest, Google Benchmark and libpng hidden
# succeeds and says that no tests are built. Arguments: SOURCE_DIR, SCRATCH, GENERATOR.
file(REMOVE_RECURSE ${SCRATCH})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${SCRATCH} -G ${GENERATOR}
                        -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
                        -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configure without GTest, benchmark and PNG failed:\n${out}\n${err}")
endif()
if(NOT err MATCHES "No tests are built")
  message(FATAL_ERROR "configure without GTest did not say that no tests are built:\n${err}")
endif()
file(REMOVE_RECURSE ${SCRATCH})
