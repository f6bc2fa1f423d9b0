# The ICC device-link template is computed by tools/make_icc_template.cpp at
# build time and compiled into the toolkit as hv::icc::template_data.
add_executable(tw_make_icc_template ${PROJECT_SOURCE_DIR}/tools/make_icc_template.cpp)
target_link_libraries(tw_make_icc_template PRIVATE Qt5::Core)

set(_tw_icc_template_cpp ${CMAKE_BINARY_DIR}/generated/icc_template_data.cpp)
set(_tw_icc_template_icc ${CMAKE_BINARY_DIR}/generated/icc_template.icc)
add_custom_command(
  OUTPUT ${_tw_icc_template_cpp} ${_tw_icc_template_icc}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:tw_make_icc_template> ${_tw_icc_template_cpp} ${_tw_icc_template_icc}
  DEPENDS tw_make_icc_template
  COMMENT "Generating the ICC device-link template"
  VERBATIM)

add_library(hv_icc_template OBJECT ${_tw_icc_template_cpp})
target_include_directories(hv_icc_template PRIVATE ${PROJECT_SOURCE_DIR}/hv_toolkit)
target_link_libraries(hv_icc_template PRIVATE Qt5::Core)
target_link_libraries(hv_toolkit PRIVATE hv_icc_template)
