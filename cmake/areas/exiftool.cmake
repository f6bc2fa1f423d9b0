# ExifTool tag tables: the names ExifTool reads but cannot write are taken from
# the ExifTool the program runs, at build time.
find_program(TW_PERL perl REQUIRED)
find_file(TW_EXIFTOOL_SCRIPT exiftool PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT TW_EXIFTOOL_SCRIPT)
  find_program(TW_EXIFTOOL_SCRIPT exiftool REQUIRED)
endif()

set(_tw_exiftool_generated ${CMAKE_BINARY_DIR}/generated/exiftool)
set(_tw_exiftool_tags ${_tw_exiftool_generated}/hv/exiftool_forbidden_tags.inc)
add_custom_command(
  OUTPUT ${_tw_exiftool_tags}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_tw_exiftool_generated}/hv
  COMMAND ${TW_PERL} ${PROJECT_SOURCE_DIR}/tools/exiftool_forbidden_tags.pl ${TW_EXIFTOOL_SCRIPT} ${_tw_exiftool_tags}
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/exiftool_forbidden_tags.pl ${TW_EXIFTOOL_SCRIPT}
  COMMENT "Listing the tags ExifTool cannot write"
  VERBATIM)
add_custom_target(hv_exiftool_tables DEPENDS ${_tw_exiftool_tags})
add_dependencies(hv_toolkit hv_exiftool_tables)
target_include_directories(hv_toolkit PRIVATE ${_tw_exiftool_generated})

# The bridge looks for ExifTool beside the program first. The test of the
# cases a real ExifTool cannot produce (a process that dies, a marker split
# across reads, a slow answer) runs from a folder of its own, with a Perl
# stand-in in that place.
if(TARGET test_hv_exiftool_standin)
  set(_tw_standin_root ${CMAKE_BINARY_DIR}/exiftool_standin)
  set_target_properties(test_hv_exiftool_standin PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${_tw_standin_root}/bin)
  configure_file(${PROJECT_SOURCE_DIR}/tests/data/exiftool_standin.pl ${_tw_standin_root}/Resources/exiftool/exiftool COPYONLY)
endif()
