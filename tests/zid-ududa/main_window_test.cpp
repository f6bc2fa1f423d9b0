#include "main_window.h"

#include "start_up.h"
#include "waiting_overlay.h"

#include "support/window_settings.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <memory>

namespace {

class main_window : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(settings.valid()); }

    std::unique_ptr<MainWindow> make_window() { return std::make_unique<MainWindow>(nullptr); }

    tw_test::window_settings settings;
};

QString label_text(QWidget const& window, char const* name)
{
    auto const* label = window.findChild<QLabel*>(name);
    return label ? label->text() : QString("<no label %1>").arg(name);
}

} // namespace

TEST_F(main_window, first_start_shows_empty_panels_and_starts_in_pictures)
{
    auto window = make_window();
    QString const pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    EXPECT_EQ(window->start_folders(), QStringList({ pictures, pictures, pictures, pictures }));
    EXPECT_EQ(label_text(*window, "label_source"), "No Source Image Loaded");
    EXPECT_EQ(label_text(*window, "label_target"), "No Target Image Loaded");
    EXPECT_EQ(window->source_display().width(), 0);
    EXPECT_EQ(window->preview_display().width(), 0);
}

TEST_F(main_window, remembered_folders_are_read_back)
{
    settings.set("last_source_dir", "/photos/source");
    settings.set("last_lut_save_dir", "/photos/luts");
    auto window = make_window();
    QStringList const folders = window->start_folders();
    EXPECT_EQ(folders[0], "/photos/source");
    EXPECT_EQ(folders[3], "/photos/luts");
}

TEST_F(main_window, layout_holds_the_viewer_beside_the_control_column)
{
    auto window = make_window();
    EXPECT_EQ(window->size(), QSize(750, 640));
    auto* grid = qobject_cast<QGridLayout*>(window->centralWidget()->layout());
    ASSERT_NE(grid, nullptr);
    EXPECT_GE(grid->columnMinimumWidth(1), 350);
    // The viewers need 500 pixels and the control column 350: the window
    // cannot be narrower than both together.
    EXPECT_GE(window->minimumSizeHint().width(), 850);
}

TEST_F(main_window, overlays_cover_the_window_and_follow_its_size)
{
    auto window = make_window();
    auto* exporting = window->findChild<hv::photoshop_waiting_overlay*>("overlay_export");
    auto* photoshop = window->findChild<hv::photoshop_waiting_overlay*>("overlay_photoshop");
    ASSERT_NE(exporting, nullptr);
    ASSERT_NE(photoshop, nullptr);
    EXPECT_NE(dynamic_cast<widget_overlay*>(exporting), nullptr);
    EXPECT_EQ(exporting->top_text(), "Exporting LUTs");
    EXPECT_EQ(photoshop->top_text(), "Waiting for Photoshop");
    EXPECT_FALSE(exporting->isVisible());
    EXPECT_EQ(exporting->size(), window->size());

    window->resize(1000, 900);
    window->show();
    QSize const shown = window->size();
    EXPECT_EQ(exporting->size(), shown);
    EXPECT_EQ(photoshop->size(), shown);
    EXPECT_FALSE(photoshop->isVisible());
}

TEST_F(main_window, texts_follow_the_interface_language)
{
    struct row {
        char const* lang;
        char const* no_source;
        char const* no_target;
        char const* qt_cancel;
    };
    row const rows[] = {
        { "de", "Kein Quellbild geladen", "Kein Zielbild geladen", "Abbrechen" },
        { "en", "No Source Image Loaded", "No Target Image Loaded", "Cancel" },
        // No translation files at all: English, and nothing to complain about.
        { "xx", "No Source Image Loaded", "No Target Image Loaded", "Cancel" },
    };
    for (auto const& r : rows) {
        settings.set("lang", r.lang);
        QObject translators;
        install_translators(&translators, r.lang);
        auto window = make_window();
        EXPECT_EQ(label_text(*window, "label_source"), r.no_source) << r.lang;
        EXPECT_EQ(label_text(*window, "label_target"), r.no_target) << r.lang;
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), r.qt_cancel) << r.lang;
    }
}
