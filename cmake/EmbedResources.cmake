# Built-in resources: files compiled into pvpad_core as byte arrays, found by
# name through platform::FindBuiltinResource.
#
#   pvpad_add_resource(NAME FILE)
#
# may be called anywhere in src/CMakeLists.txt (also after the targets): the
# generating rule is made when that directory is done. FILE may be the output
# of a custom command of the same directory (an enciphered key made at build
# time). Names are letters, digits, ".", "_" and "-", and unique.
set(PVPAD_RESOURCES_CPP ${CMAKE_BINARY_DIR}/generated/BuiltinResources.cpp)
set(PVPAD_RESOURCES_LIST ${CMAKE_BINARY_DIR}/generated/BuiltinResources.list)

function(pvpad_add_resource NAME FILE)
  if(NOT NAME MATCHES "^[A-Za-z0-9._-]+$")
    message(FATAL_ERROR "pvpad_add_resource: bad resource name '${NAME}'")
  endif()
  get_property(names GLOBAL PROPERTY PVPAD_RESOURCE_NAMES)
  if(NAME IN_LIST names)
    message(FATAL_ERROR "pvpad_add_resource: resource '${NAME}' added twice")
  endif()
  get_filename_component(path "${FILE}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(GLOBAL APPEND PROPERTY PVPAD_RESOURCE_NAMES "${NAME}")
  set_property(GLOBAL APPEND PROPERTY PVPAD_RESOURCE_FILES "${path}")
endfunction()

# The rule that writes OUTPUT from the parallel lists NAMES and FILES.
function(_pvpad_resource_rule LIST OUTPUT NAMESPACE FUNCTION NAMES FILES)
  set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/EmbedResourcesScript.cmake)
  set(lines "")
  set(i 0)
  foreach(name IN LISTS NAMES)
    list(GET FILES ${i} file)
    string(APPEND lines "${name}|${file}\n")
    math(EXPR i "${i} + 1")
  endforeach()
  # Written only when it changes, so an unchanged list does not rebuild.
  file(CONFIGURE OUTPUT ${LIST} CONTENT "${lines}" @ONLY)
  add_custom_command(
    OUTPUT ${OUTPUT}
    COMMAND ${CMAKE_COMMAND} -DLIST_FILE=${LIST} -DOUTPUT=${OUTPUT}
            -DNAMESPACE=${NAMESPACE} -DFUNCTION=${FUNCTION} -P ${script}
    DEPENDS ${LIST} ${script} ${FILES}
    COMMENT "Embedding resources: ${NAMESPACE}::${FUNCTION}"
    VERBATIM)
endfunction()

# Makes the rule that writes the library's generated source; run deferred at
# the end of the directory that calls pvpad_embed_resources.
function(_pvpad_generate_resources)
  get_property(names GLOBAL PROPERTY PVPAD_RESOURCE_NAMES)
  get_property(files GLOBAL PROPERTY PVPAD_RESOURCE_FILES)
  _pvpad_resource_rule(${PVPAD_RESOURCES_LIST} ${PVPAD_RESOURCES_CPP} pvpad::platform BuiltinResources
                       "${names}" "${files}")
endfunction()

# Sets OUT_VAR to the generated source to compile.
function(pvpad_embed_resources OUT_VAR)
  cmake_language(DEFER CALL _pvpad_generate_resources)
  set(${OUT_VAR} ${PVPAD_RESOURCES_CPP} PARENT_SCOPE)
endfunction()

# A table of its own for other programs (the tests' data), not in the library:
#   pvpad_embed_resource_table(OUT_VAR NAMESPACE FUNCTION NAME FILE [NAME FILE]...)
# sets OUT_VAR to a generated source defining
# pvpad::platform::ResourceTable NAMESPACE::FUNCTION().
function(pvpad_embed_resource_table OUT_VAR NAMESPACE FUNCTION)
  set(names "")
  set(files "")
  set(args ${ARGN})
  while(args)
    list(POP_FRONT args name file)
    get_filename_component(path "${file}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND names "${name}")
    list(APPEND files "${path}")
  endwhile()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/generated/${FUNCTION}.cpp)
  _pvpad_resource_rule(${CMAKE_CURRENT_BINARY_DIR}/generated/${FUNCTION}.list ${out} ${NAMESPACE} ${FUNCTION}
                       "${names}" "${files}")
  set(${OUT_VAR} ${out} PARENT_SCOPE)
endfunction()
