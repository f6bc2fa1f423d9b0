# The grading benchmark measures itself against OpenColorIO's CPU processor
# when Debian's libopencolorio-dev is present. Only that benchmark links it.
# GLOBAL: the target is made after bench/ has been read and must be seen there.
if(TARGET bench_grading)
  pkg_check_modules(TW_OCIO IMPORTED_TARGET GLOBAL OpenColorIO)
  if(TARGET PkgConfig::TW_OCIO)
    target_link_libraries(bench_grading PRIVATE PkgConfig::TW_OCIO)
    target_compile_definitions(bench_grading PRIVATE TW_HAVE_OPENCOLORIO=1)
  endif()
endif()

# The grading tests once more with every dispatcher forced to its baseline
# kernel, as on a processor without AVX2.
if(TARGET test_hv_lut_grading)
  add_test(NAME lut_grading_forced_baseline COMMAND test_hv_lut_grading --force-baseline)
  set_tests_properties(lut_grading_forced_baseline PROPERTIES
    TIMEOUT 600
    ENVIRONMENT "${TW_TEST_ENVIRONMENT}")
endif()
