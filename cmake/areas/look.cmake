# The two skin-tone masks ship as data (data/skin_tones_*.txt, made by
# tools/skin_tone_tables.py) and become compiled-in constants of the toolkit
# at build time.
add_executable(tw_embed_skin_tones ${PROJECT_SOURCE_DIR}/tools/embed_skin_tones.cpp)
# A host tool: no sanitizer, so the build step does not depend on its runtime.
target_compile_options(tw_embed_skin_tones PRIVATE -fno-sanitize=all)
target_link_options(tw_embed_skin_tones PRIVATE -fno-sanitize=all)

set(_tw_skin_tables ${PROJECT_SOURCE_DIR}/data/skin_tones_normal.txt ${PROJECT_SOURCE_DIR}/data/skin_tones_extreme.txt)
set(_tw_skin_source ${CMAKE_CURRENT_BINARY_DIR}/generated/skin_tone_masks.cpp)
add_custom_command(
  OUTPUT ${_tw_skin_source}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
  COMMAND tw_embed_skin_tones ${_tw_skin_tables} ${_tw_skin_source}
  DEPENDS tw_embed_skin_tones ${_tw_skin_tables}
  COMMENT "Embedding the skin-tone mask tables"
  VERBATIM)
add_library(tw_skin_tone_masks OBJECT ${_tw_skin_source})
target_include_directories(tw_skin_tone_masks PRIVATE ${PROJECT_SOURCE_DIR}/hv_toolkit)
target_link_libraries(hv_toolkit PRIVATE tw_skin_tone_masks)
