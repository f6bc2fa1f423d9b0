find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Network LinguistTools Test)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET lcms2)
pkg_check_modules(LIBRAW REQUIRED IMPORTED_TARGET libraw_r)
# libraw_r names -fopenmp for static linking; the shared library brings its
# own OpenMP runtime (GCC's). Left in, it makes clang link LLVM's runtime in
# its place, which creates a shared-memory file when a decode first runs in
# parallel, and the decoder's session may open no file.
get_target_property(_tw_libraw_link_options PkgConfig::LIBRAW INTERFACE_LINK_OPTIONS)
if(_tw_libraw_link_options)
  list(REMOVE_ITEM _tw_libraw_link_options "-fopenmp")
  set_target_properties(PkgConfig::LIBRAW PROPERTIES INTERFACE_LINK_OPTIONS "${_tw_libraw_link_options}")
endif()
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(SECCOMP REQUIRED IMPORTED_TARGET libseccomp)
find_package(PNG REQUIRED)
find_package(ZLIB REQUIRED)
find_package(JPEG REQUIRED)
find_package(Threads REQUIRED)

# Debian's FreeImage ships neither a CMake config nor a pkg-config file.
find_path(FREEIMAGE_INCLUDE_DIR FreeImage.h REQUIRED)
find_library(FREEIMAGE_LIBRARY NAMES freeimage REQUIRED)
add_library(FreeImage::FreeImage UNKNOWN IMPORTED)
set_target_properties(FreeImage::FreeImage PROPERTIES
  IMPORTED_LOCATION ${FREEIMAGE_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${FREEIMAGE_INCLUDE_DIR})
