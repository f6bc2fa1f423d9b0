# Image loading: the generator of the working-space ICC profiles, and a check
# that the profiles in resources/data/icc are exactly what it writes.
add_executable(tw_make_working_space_profiles ${PROJECT_SOURCE_DIR}/tools/make_working_space_profiles.cpp)
target_link_libraries(tw_make_working_space_profiles PRIVATE PkgConfig::LCMS2)

if(TONEWRIGHT_BUILD_TESTS)
  add_test(NAME working_space_profiles_reproducible
    COMMAND tw_make_working_space_profiles --check ${PROJECT_SOURCE_DIR}/resources/data/icc)
endif()
