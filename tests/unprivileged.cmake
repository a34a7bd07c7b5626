# The serial port tests and every end-to-end suite that opens a port, writes a
# file or stores a key once more as an unprivileged user (hosts are not root;
# root gets past a tty's exclusive mode and every file mode).
# Skipped when the tests already run unprivileged.
set(PVPAD_RUN_AS_NOBODY ${CMAKE_CURRENT_SOURCE_DIR}/unprivileged/run-as-nobody.sh)
set(PVPAD_UNPRIVILEGED_RUNS
  "unit_devices|ComPortMapping.*:SerialPort.*:PortProbe.*:Wrapper.*:TryOpenPort*:SerialDevice.*:*/SerialDeviceFamily.*:SerialCapture.*"
  "unit_driver|FastPadSearch.*:FastFindPad.*"
  "unit_platform|PortOpenError.*"
  "unit_security|EncKeyFile.*:EncKeyOpenSsl.*"
  "e2e_tests|*Serial*:CaptureStart*:*LiveInk*:PadEnumeration*:PadResets*:LogE2E*:HidFirstGeneration*:PadIdentity*:HostProgram*:*/HostProgramAnswers.*:GetBioDataString*:GetFrame*:OptionsE2E*:ReadoutImageE2E*:SignFinished*:StartupE2E*:*HidCapture*:OpenSslE2E*:DialogsE2E.HostileFiles*:*Digitizer*")
# Each run is split into shards (gtest's own sharding) that ctest runs side by
# side; a high COST starts them first, as they are the longest entries.
set(PVPAD_UNPRIVILEGED_SHARDS 8 CACHE STRING "Shards of each unprivileged run")
foreach(run ${PVPAD_UNPRIVILEGED_RUNS})
  string(REPLACE "|" ";" parts "${run}")
  list(GET parts 0 target)
  list(GET parts 1 filter)
  if(TARGET ${target})
    math(EXPR last "${PVPAD_UNPRIVILEGED_SHARDS} - 1")
    foreach(shard RANGE ${last})
      set(name unprivileged.${target}.${shard})
      add_test(NAME ${name} COMMAND sh ${PVPAD_RUN_AS_NOBODY} $<TARGET_FILE:${target}> "${filter}")
      set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300 LABELS unprivileged COST 1000
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${PVPAD_UNPRIVILEGED_SHARDS};GTEST_SHARD_INDEX=${shard}")
    endforeach()
  endif()
endforeach()
