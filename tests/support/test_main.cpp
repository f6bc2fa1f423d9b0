// Test entry point: every test process gets a QApplication so that Qt image,
// font and widget code can run; without a display it uses the offscreen
// platform (gtest_discover_tests runs the binaries at build time).
#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Halvern");
    QCoreApplication::setApplicationName("Tonewright");
    return RUN_ALL_TESTS();
}
