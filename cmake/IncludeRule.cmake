# Run as a test (cmake -DSOURCE_DIR=<tree> -P IncludeRule.cmake): every
# #include "..." of src/ names its own folder or a folder of a lower layer;
# folders of one layer (the device families) do not include each other. The
# fakes of src/platform/testing/ are for tests only, and the side libraries
# reach into src/ only for the model table. The toolkit files of
# src/platform/toolkit/ (the only ones that include FLTK's or X11's headers)
# are part of the platform layer, behind the platform's own headers: they
# include those, no other folder includes them.
#
cmake_minimum_required(VERSION 3.25)

# Layers, lowest first; folders separated by "|" share a layer.
set(PVPAD_LAYERS
  "platform|platform/toolkit"
  "platform/testing"
  "base"
  "security/crypto"
  "model"
  "state"
  "record"
  "capture"
  "bindings"
  "devices/display"
  "devices/serial|devices/hid|devices/tablet|devices/digitizer"
  "security/keys"
  "security/encryptors"
  "windows"
  "driver"
  "api")
# The device families' folders, and the only files of driver/ and api/ that
# include one (by path, or by path without the extension for a header and its
# .cpp), each with the family folders it may include; the rest of the driver
# reaches a family through the selector and the family interface.
set(PVPAD_FAMILY_FOLDERS "devices/serial;devices/hid;devices/tablet;devices/digitizer")
set(PVPAD_FAMILY_USERS
  "driver/DeviceFamilies.cpp"
  "driver/ColourPads" "driver/DocViewer" "driver/HidV1Keys.h" "driver/PadPublicKey" "driver/SyncPidThread"
  "api/DialogExports" "api/EncryptedPadOptions" "api/LibraryEntry" "api/PadIdConfirm" "api/SecurityExports"
  "api/PadChoiceExports"
  "api/WindowServicesFill")
set(PVPAD_FAMILY_USES_driver/DeviceFamilies.cpp "devices/serial;devices/hid;devices/tablet;devices/digitizer")
foreach(user IN ITEMS driver/ColourPads driver/DocViewer driver/HidV1Keys.h driver/PadPublicKey driver/SyncPidThread
                      api/DialogExports api/EncryptedPadOptions api/LibraryEntry api/PadIdConfirm api/SecurityExports)
  set(PVPAD_FAMILY_USES_${user} "devices/hid")
endforeach()
set(PVPAD_FAMILY_USES_api/PadChoiceExports "devices/serial")
set(PVPAD_FAMILY_USES_api/WindowServicesFill "devices/serial;devices/tablet")

# What the side libraries (and the code they share) may include of src/.
set(PVPAD_SIDE_ALLOWED "model/ModelTable.h;model/PadDimensionRows.h")

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "IncludeRule: SOURCE_DIR not set")
endif()

set(folders "")
set(rank 0)
foreach(layer IN LISTS PVPAD_LAYERS)
  string(REPLACE "|" ";" members "${layer}")
  foreach(folder IN LISTS members)
    list(APPEND folders "${folder}")
    set(rank_${folder} ${rank})
  endforeach()
  math(EXPR rank "${rank} + 1")
endforeach()

# Sets OUT to the longest layer folder that `path` lies in, or "" for none.
function(_pvpad_folder_of path out)
  set(best "")
  foreach(folder IN LISTS folders)
    string(LENGTH "${folder}/" n)
    string(SUBSTRING "${path}" 0 ${n} head)
    if(head STREQUAL "${folder}/")
      string(LENGTH "${best}" b)
      string(LENGTH "${folder}" f)
      if(f GREATER b)
        set(best "${folder}")
      endif()
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

# Sets OUT to the quoted include targets of `file`.
function(_pvpad_includes file out)
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  set(result "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" target "${line}")
    list(APPEND result "${target}")
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

set(faults "")
set(checked 0)
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}/src"
     "${SOURCE_DIR}/src/*.h" "${SOURCE_DIR}/src/*.cpp" "${SOURCE_DIR}/src/*.inc")
foreach(rel IN LISTS sources)
  _pvpad_folder_of("${rel}" own)
  if(own STREQUAL "")
    list(APPEND faults "src/${rel}: its folder is in no layer (add it to cmake/IncludeRule.cmake)")
    continue()
  endif()
  if(NOT own STREQUAL "platform/toolkit")
    # FLTK's and X11's macros (Status, None, Bool) would reach the unity mates.
    file(STRINGS "${SOURCE_DIR}/src/${rel}" toolkit REGEX "^[ \t]*#[ \t]*include[ \t]*<(FL|X11)/")
    foreach(line IN LISTS toolkit)
      string(STRIP "${line}" line)
      list(APPEND faults "src/${rel}: ${line}: only src/platform/toolkit/ includes the toolkit")
    endforeach()
  endif()
  _pvpad_includes("${SOURCE_DIR}/src/${rel}" targets)
  foreach(target IN LISTS targets)
    math(EXPR checked "${checked} + 1")
    if(NOT target MATCHES "/")
      continue()  # the public header, generated headers
    endif()
    if(target MATCHES "^(sidelib|padcom|uidriver|virtual|wintab|tests)/")
      list(APPEND faults "src/${rel}: includes ${target}, which is not part of the driver")
      continue()
    endif()
    _pvpad_folder_of("${target}" theirs)
    if(theirs STREQUAL "")
      list(APPEND faults "src/${rel}: includes ${target}, whose folder is in no layer")
    elseif(theirs STREQUAL own)
      # its own folder
    elseif(theirs STREQUAL "platform/testing")
      list(APPEND faults "src/${rel}: includes ${target}: the fakes are for tests only")
    elseif(theirs STREQUAL "platform/toolkit")
      list(APPEND faults "src/${rel}: includes ${target}: the toolkit sits behind the platform's headers")
    elseif(own STREQUAL "platform/toolkit" AND theirs STREQUAL "platform")
      # the platform headers the toolkit files implement
    elseif(NOT rank_${theirs} LESS rank_${own})
      list(APPEND faults "src/${rel} (${own}): includes ${target} (${theirs}), which is not below it")
    elseif((own STREQUAL "driver" OR own STREQUAL "api") AND theirs IN_LIST PVPAD_FAMILY_FOLDERS)
      string(REGEX REPLACE "\\.[^./]*$" "" stem "${rel}")
      set(user "")
      if(rel IN_LIST PVPAD_FAMILY_USERS)
        set(user "${rel}")
      elseif(stem IN_LIST PVPAD_FAMILY_USERS)
        set(user "${stem}")
      endif()
      if(user STREQUAL "")
        list(APPEND faults "src/${rel}: includes ${target}: only the selector and the listed files reach a family folder")
      elseif(NOT theirs IN_LIST PVPAD_FAMILY_USES_${user})
        list(APPEND faults "src/${rel}: includes ${target}, a family folder it is not listed for")
      endif()
    endif()
  endforeach()
endforeach()

foreach(side IN ITEMS sidelib padcom uidriver wintab)
  file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${side}/*.h" "${SOURCE_DIR}/${side}/*.cpp")
  foreach(rel IN LISTS sources)
    _pvpad_includes("${SOURCE_DIR}/${rel}" targets)
    foreach(target IN LISTS targets)
      math(EXPR checked "${checked} + 1")
      _pvpad_folder_of("${target}" theirs)
      if(NOT theirs STREQUAL "" AND NOT target IN_LIST PVPAD_SIDE_ALLOWED)
        list(APPEND faults "${rel}: includes ${target} of the driver")
      endif()
      if(side STREQUAL "sidelib" AND target MATCHES "^(padcom|uidriver|virtual|wintab)/")
        list(APPEND faults "${rel}: includes ${target} of a side library")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(LENGTH faults n)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Include rule: ${n} fault(s):\n  ${text}")
endif()
message(STATUS "Include rule: ${checked} include lines keep the layer order")
