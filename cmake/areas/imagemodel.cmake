# The built-in Adobe RGB (1998) profile is checked in under
# resources/data/icc/; this tool rebuilds it:
#   cmake --build <dir> --target make_adobe_rgb_icc
#   <dir>/tools/make_adobe_rgb_icc resources/data/icc/AdobeRGB1998.icc
add_executable(make_adobe_rgb_icc EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/tools/make_adobe_rgb_icc.cpp)
target_link_libraries(make_adobe_rgb_icc PRIVATE PkgConfig::LCMS2)
set_target_properties(make_adobe_rgb_icc PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
