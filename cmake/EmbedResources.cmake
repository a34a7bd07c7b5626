# Built-in resources: files compiled into pvpad_core as byte arrays, found by
# name through platform::FindBuiltinResource.
#
#   pvpad_add_resource(NAME FILE)
#
# may be called anywhere in src/CMakeLists.txt (also after the targets): the
# generating rule is made when that directory is done. FILE may be the output
# of a custom command of the same directory (an enciphered key made at build
# time). Names are letters, digits, ".", "_" and "-", and unique.
set(PVPAD_RESOURCE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedResourcesScript.cmake)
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

# Makes the rule that writes the generated source; run deferred at the end of
# the directory that calls pvpad_embed_resources.
function(_pvpad_generate_resources)
  get_property(names GLOBAL PROPERTY PVPAD_RESOURCE_NAMES)
  get_property(files GLOBAL PROPERTY PVPAD_RESOURCE_FILES)
  set(lines "")
  set(i 0)
  foreach(name IN LISTS names)
    list(GET files ${i} file)
    string(APPEND lines "${name}|${file}\n")
    math(EXPR i "${i} + 1")
  endforeach()
  # Written only when it changes, so an unchanged list does not rebuild.
  file(CONFIGURE OUTPUT ${PVPAD_RESOURCES_LIST} CONTENT "${lines}" @ONLY)
  add_custom_command(
    OUTPUT ${PVPAD_RESOURCES_CPP}
    COMMAND ${CMAKE_COMMAND} -DLIST_FILE=${PVPAD_RESOURCES_LIST} -DOUTPUT=${PVPAD_RESOURCES_CPP}
            -P ${PVPAD_RESOURCE_SCRIPT}
    DEPENDS ${PVPAD_RESOURCES_LIST} ${PVPAD_RESOURCE_SCRIPT} ${files}
    COMMENT "Embedding built-in resources"
    VERBATIM)
endfunction()

# Sets OUT_VAR to the generated source to compile.
function(pvpad_embed_resources OUT_VAR)
  cmake_language(DEFER CALL _pvpad_generate_resources)
  set(${OUT_VAR} ${PVPAD_RESOURCES_CPP} PARENT_SCOPE)
endfunction()
