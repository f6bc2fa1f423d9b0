# Writes the build information header: the short commit id of each source
# component and the build time.
#   cmake -DSOURCE_DIR=<checkout> -DOUTPUT=<header> -P write_build_info.cmake
# Runs at every build; the header is rewritten only when an id changed (or it
# does not exist yet), so an unchanged tree compiles nothing again. The build
# time is the moment of that writing. A tree without source-control history
# still builds: its ids read "no history".

# Component name, then the folders whose last commit is the component's id.
set(_components
  "APPLICATION|zid-ududa resources data"
  "HV_INFRASTRUCTURE|CMakeLists.txt cmake scripts tools"
  "HV_TOOLKIT|hv_toolkit")

find_program(_git git)
set(_ids "")
foreach(_component IN LISTS _components)
  string(REPLACE "|" ";" _parts "${_component}")
  list(GET _parts 0 _name)
  list(GET _parts 1 _paths)
  separate_arguments(_paths UNIX_COMMAND "${_paths}")
  set(_id "no history")
  if(_git)
    execute_process(
      COMMAND ${_git} -C ${SOURCE_DIR} log -1 --format=%H -- ${_paths}
      OUTPUT_VARIABLE _hash
      RESULT_VARIABLE _result
      OUTPUT_STRIP_TRAILING_WHITESPACE
      ERROR_QUIET)
    if(_result EQUAL 0 AND _hash MATCHES "^[0-9a-f]+$")
      string(SUBSTRING "${_hash}" 0 7 _id)
    endif()
  endif()
  string(APPEND _ids "#define TW_GIT_${_name} \"${_id}\"\n")
endforeach()

set(_old "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} _old)
endif()
string(FIND "${_old}" "${_ids}" _found)
if(_found EQUAL -1)
  string(TIMESTAMP _time "%b %d %Y %H:%M:%S")
  file(WRITE ${OUTPUT}
    "// Written by tools/write_build_info.cmake at build time.\n#pragma once\n${_ids}#define TW_BUILD_TIME \"${_time}\"\n")
endif()
