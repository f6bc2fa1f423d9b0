# The grading benchmark measures itself against OpenColorIO's CPU processor
# when Debian's libopencolorio-dev is present. Only that benchmark links it;
# the bench targets exist only after bench/ has been read, hence the deferral.
if(TONEWRIGHT_BUILD_BENCH)
  pkg_check_modules(TW_OCIO IMPORTED_TARGET OpenColorIO)
  function(_tw_lutcore_link_opencolorio)
    if(TARGET bench_grading AND TARGET PkgConfig::TW_OCIO)
      target_link_libraries(bench_grading PRIVATE PkgConfig::TW_OCIO)
      target_compile_definitions(bench_grading PRIVATE TW_HAVE_OPENCOLORIO=1)
    endif()
  endfunction()
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _tw_lutcore_link_opencolorio)
endif()

# The grading tests once more with every dispatcher forced to its baseline
# kernel, as on a processor without AVX2.
if(TONEWRIGHT_BUILD_TESTS)
  function(_tw_lutcore_forced_baseline_test)
    if(TARGET test_hv_lut_grading)
      add_test(NAME lut_grading_forced_baseline COMMAND test_hv_lut_grading --force-baseline)
      set_tests_properties(lut_grading_forced_baseline PROPERTIES
        TIMEOUT 600
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1")
    endif()
  endfunction()
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _tw_lutcore_forced_baseline_test)
endif()
