// Test entry point: every test process gets a QApplication so that Qt image,
// font and widget code can run; without a display it uses the offscreen
// platform (gtest_discover_tests runs the binaries at build time).
// --force-baseline makes every SIMD dispatcher take its baseline variant, so
// the baseline paths can be tested on a machine with AVX2. ExifTool gets the
// time a busy machine needs.
#include "hv/core/simd_availability.h"
#include "support/exiftool_files.h"
#include "support/sanitizer.h"

#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--force-baseline") == 0)
            simd_availability::force_baseline();
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Halvern");
    QCoreApplication::setApplicationName("Tonewright");
    tw_test::let_exiftool_take_its_time();
    return RUN_ALL_TESTS();
}

// Qt keeps process-lifetime allocations (screens, plugins) that LeakSanitizer
// reports at exit; leak detection stays off for the sanitizer build, which is
// there for out-of-bounds access and undefined behaviour. Defined beside main()
// so that it is linked, and so that it also holds when gtest_discover_tests
// runs the binaries at build time.
#if defined(TW_ADDRESS_SANITIZER)
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}
#endif
