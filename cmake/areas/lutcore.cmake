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
