# The serial port tests and the end-to-end serial tests once more as an
# unprivileged user (hosts are not root; root gets past a tty's exclusive mode).
# Skipped when the tests already run unprivileged.
set(PVPAD_RUN_AS_NOBODY ${CMAKE_CURRENT_SOURCE_DIR}/unprivileged/run-as-nobody.sh)
set(PVPAD_UNPRIVILEGED_RUNS
  "unit_devices|ComPortMapping.*:SerialPort.*:PortProbe.*:Wrapper.*:TryOpenPort*:SerialDevice.*:*/SerialDeviceFamily.*:SerialCapture.*"
  "unit_driver|FastPadSearch.*:FastFindPad.*"
  "e2e_tests|*Serial*")
foreach(run ${PVPAD_UNPRIVILEGED_RUNS})
  string(REPLACE "|" ";" parts "${run}")
  list(GET parts 0 target)
  list(GET parts 1 filter)
  if(TARGET ${target})
    add_test(NAME unprivileged.${target} COMMAND sh ${PVPAD_RUN_AS_NOBODY} $<TARGET_FILE:${target}> "${filter}")
    set_tests_properties(unprivileged.${target} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300 LABELS unprivileged)
  endif()
endforeach()
