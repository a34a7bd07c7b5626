# make install into a scratch DESTDIR: everything lands below the prefix, the
# library folder holds the driver alone with its side libraries in pvpad/, the
# udev rules and the root certificate are the build's, and the installed host
# program finds its library (beside it, through the loader, or not at all).
# Arguments: BUILD_DIR, SOURCE_DIR, PREFIX, LIBDIR, BINDIR, DATADIR, RULES_DIR
# (empty: the default), SCRATCH, GENERATOR, MAKE_PROGRAM.
function(fail)
  message(FATAL_ERROR ${ARGN})
endfunction()

file(REMOVE_RECURSE ${SCRATCH})
set(root ${SCRATCH}/root)
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${root} ${CMAKE_COMMAND} --install ${BUILD_DIR}
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  fail("install failed: ${errors}")
endif()

# Every installed path is below DESTDIR + prefix, and nothing else was
# written; but for the udev rules of a folder the build names.
file(STRINGS ${BUILD_DIR}/install_manifest.txt manifest)
if(NOT manifest)
  fail("the install manifest is empty")
endif()
# The manifest names the paths without DESTDIR.
file(GLOB_RECURSE written LIST_DIRECTORIES false ${root}/*)
foreach(path IN LISTS manifest written)
  string(FIND "${path}" "${root}/" staged)
  if(NOT staged EQUAL 0)
    set(path "${root}${path}")
  endif()
  string(FIND "${path}" "${root}${PREFIX}/" at)
  if(RULES_DIR)
    string(FIND "${path}" "${root}${RULES_DIR}/" atRules)
  else()
    set(atRules -1)
  endif()
  if(NOT at EQUAL 0 AND NOT atRules EQUAL 0)
    fail("installed outside the prefix ${PREFIX}: ${path}")
  endif()
endforeach()

# The udev rules, unchanged, where the prefix keeps them (or the folder named).
if(RULES_DIR)
  set(rules ${root}${RULES_DIR})
else()
  set(rules ${root}${PREFIX}/lib/udev/rules.d)
endif()
foreach(rule 70-pvpad.rules 70-pvpad-tablets.rules)
  if(NOT EXISTS ${rules}/${rule})
    fail("the udev rule ${rule} is not in ${rules}")
  endif()
  file(READ ${rules}/${rule} got)
  file(READ ${SOURCE_DIR}/udev/${rule} want)
  if(NOT got STREQUAL want)
    fail("the installed udev rule differs from udev/${rule}")
  endif()
endforeach()

# The library folder: libpvpad.so* and folders only; the side libraries in pvpad/.
set(lib ${root}${LIBDIR})
file(GLOB entries LIST_DIRECTORIES false RELATIVE ${lib} ${lib}/*)
foreach(entry IN LISTS entries)
  if(NOT entry MATCHES "^libpvpad\\.so")
    fail("the library folder holds ${entry}; only libpvpad.so* belongs there")
  endif()
endforeach()
foreach(name libpvpad.so libpvpad.so.1)
  if(NOT EXISTS ${lib}/${name})
    fail("${name} is not installed in ${LIBDIR}")
  endif()
endforeach()
foreach(side libvgUiDriver.so libpvPadCom.so libpvWintab.so)
  if(NOT EXISTS ${lib}/pvpad/${side})
    fail("${side} is not installed in ${LIBDIR}/pvpad")
  endif()
endforeach()

# The root certificate: the build's, readable by all, no key with it.
set(ca ${root}${DATADIR}/pvpad/root-ca.pem)
if(NOT EXISTS ${ca})
  fail("root-ca.pem is not installed in ${DATADIR}/pvpad")
endif()
file(READ ${ca} got)
file(READ ${BUILD_DIR}/generated/root-ca.pem want)
if(NOT got STREQUAL want)
  fail("the installed root-ca.pem differs from the build's")
endif()
if(got MATCHES "PRIVATE KEY")
  fail("the installed root-ca.pem holds a private key")
endif()
execute_process(COMMAND stat -c %a ${ca} OUTPUT_VARIABLE mode OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT mode STREQUAL "644")
  fail("root-ca.pem has mode ${mode}, not 644")
endif()

# The installed host program starts the installed library and names it.
set(registry ${SCRATCH}/registry)
file(MAKE_DIRECTORY ${registry})
set(env ${CMAKE_COMMAND} -E env PVPAD_REGISTRY_DIR=${registry} --unset=LD_LIBRARY_PATH --unset=PVPADCOM_VIRTUAL)
set(tool ${root}${BINDIR}/pvpad)
execute_process(COMMAND ${env} ${tool} version RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REAL_PATH ${lib}/libpvpad.so.1 installed)
string(FIND "${out}" "(${lib}/libpvpad.so.1)" at)
string(FIND "${out}" "(${installed})" atReal)
if(NOT result EQUAL 0 OR (at EQUAL -1 AND atReal EQUAL -1))
  fail("installed pvpad version: rc ${result}, '${out}${err}', not the installed ${lib}/libpvpad.so.1")
endif()

# Copied elsewhere it finds the library through the loader's path only.
file(MAKE_DIRECTORY ${SCRATCH}/elsewhere)
file(COPY ${tool} DESTINATION ${SCRATCH}/elsewhere)
execute_process(COMMAND ${env} LD_LIBRARY_PATH=${lib} ${SCRATCH}/elsewhere/pvpad version
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  fail("pvpad copied elsewhere with LD_LIBRARY_PATH: rc ${result}, '${out}${err}'")
endif()
execute_process(COMMAND ${env} ${SCRATCH}/elsewhere/pvpad version
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 1 OR NOT err MATCHES "libpvpad\\.so\\.1 not found in .*nor by the loader")
  fail("pvpad copied elsewhere without LD_LIBRARY_PATH: rc ${result}, '${err}'")
endif()

# The installed pad-communication library lists a virtual third-generation pad.
set(pads ${SCRATCH}/pads.ini)
file(WRITE ${pads} "[hid pad]\nkind = vireoGlyph V3\nserial = 123456789\nrelease = 0x0215\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E env PVPAD_REGISTRY_DIR=${registry} --unset=LD_LIBRARY_PATH
                        PVPADCOM_VIRTUAL=${pads} ${tool} list
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR NOT out MATCHES "vireoGlyph V3")
  fail("installed pvpad list: rc ${result}, '${out}${err}', no virtual vireoGlyph V3")
endif()

# make install builds what it installs, nothing of the tests, benchmarks or fuzz targets.
if(GENERATOR STREQUAL "Ninja")
  execute_process(COMMAND ${MAKE_PROGRAM} -C ${BUILD_DIR} -t commands pvpad_installed
                  RESULT_VARIABLE result OUTPUT_VARIABLE commands ERROR_VARIABLE err)
  if(NOT result EQUAL 0 OR NOT commands MATCHES "libpvpad")
    fail("ninja -t commands pvpad_installed: rc ${result}, ${err}")
  endif()
  foreach(folder tests bench fuzz)
    if(commands MATCHES "${SOURCE_DIR}/${folder}/")
      fail("make install builds from ${folder}/")
    endif()
  endforeach()
endif()
file(REMOVE_RECURSE ${SCRATCH})
