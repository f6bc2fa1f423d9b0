/*
 * Builds the main window: a header bar with settings, about and help buttons over two stacked
 * image panels (source above target) and a control column beside them. The constructor sets the
 * fonts, reads the last folders from the settings, builds the layout and configuration, picks the
 * display profile and only then reloads the last files, creating the two covering overlays last.
 * Resizes are acted on by a timer: the first resize starts it, and a tick redraws both display
 * images and the preview, then stops it.
 */
#include "main_window.h"

#include "engine/look_state.h"
#include "photoshop/photoshop_api.h"
#include "waiting_overlay.h"

#include "hv/gui/application_information_box.h"
#include "hv/gui/application_log.h"
#include "hv/gui/button_dark.h"
#include "hv/gui/language.h"
#include "hv/image/image_freeimage.h"
#include "hv/lut/lut_masks.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QResizeEvent>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <vector>

namespace {

constexpr int start_width = 750;
constexpr int start_height = 640;
// The first resize starts the timer; resizes while it runs only record their size, so redraws come
// at most once per interval.
constexpr int auto_resize_interval_ms = 250;

// The Pictures folder, or the home folder where there is none: a file dialog
// asked to start in a folder that does not exist starts wherever it was last.
QString pictures_folder()
{
    // An empty location from Qt also fails isDir and falls back to the home folder.
    QString const pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
}

// Both opaque; icon_button and the eye button pass them to the button in the same order, highlight
// first.
hv::pixel_argb const icon_colour(255, 240, 240, 240);
hv::pixel_argb const icon_highlight(255, 129, 136, 133);

// A text-less button showing `icon` in the window's icon colours.
hv::button_dark* icon_button(QString const& name, QSize size, QString const& icon, QString const& tool_tip)
{
    // Made without a parent; the layout it is added to reparents it to that layout's widget, which
    // then owns it.
    auto* button = new hv::button_dark(nullptr);
    button->setObjectName(name);
    button->setFixedSize(size);
    button->set_icon(icon, -1, -1, icon_highlight, icon_colour);
    button->setToolTip(tool_tip);
    return button;
}

// A layout without margins or spacing of its own.
template <typename Layout>
Layout* tight_layout(QWidget* parent)
{
    // With a null parent the layout is owned by whichever layout adds it; with a widget it becomes
    // that widget's layout.
    auto* layout = new Layout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

} // namespace

// last_resize_size starts at -1, -1, which matches no real size until a resize event records one.
MainWindow::MainWindow(QWidget* parent)
    : hv::main_window(parent)
    , lut_identity(17, false)
    , lut_current(17, false)
    , log(hv::application_log::instance())
    , last_resize_size(-1, -1)
{
    hv::install_log_window_shortcut(log, this);

    QFontDatabase::addApplicationFont(QStringLiteral(":/images/FreeSans.ttf"));
    QFontDatabase::addApplicationFont(QStringLiteral(":/images/FreeSansBold.ttf"));
    // Both files register the family "FreeSans", bold being one of its
    // styles: without this the bold family would resolve to another font.
    QFont::insertSubstitution(QStringLiteral("FreeSansBold"), QStringLiteral("FreeSans"));
    QFont application_font(QStringLiteral("FreeSans"));
    application_font.setPointSize(12);
    QApplication::setFont(application_font);
    font_bold.setFamily(QStringLiteral("FreeSansBold"));
    // On Qt 5's weight scale 75 is QFont::Bold.
    font_bold.setWeight(75);
    font_bold.setPointSize(14);

    // Set before the last files are reloaded below, so they load under it as well.
    hv::image_freeimage::ignore_non_d50_profile = true;
    // The members are first built with false in the initializer list; lut_identity alone is
    // rebuilt here with true, while lut_current keeps the false form.
    lut_identity = hv::lut_rgba_variable(17, true);

    // pictures_folder is evaluated for each call even when the setting is stored, and serves only
    // when it is not.
    last_source_dir = settings.value(QStringLiteral("last_source_dir"), pictures_folder()).toString();
    last_target_dir = settings.value(QStringLiteral("last_target_dir"), pictures_folder()).toString();
    last_save_dir = settings.value(QStringLiteral("last_save_dir"), pictures_folder()).toString();
    last_lut_save_dir = settings.value(QStringLiteral("last_lut_save_dir"), pictures_folder()).toString();

    // label_source and label_target are set by setup_layout, before any image is loaded below.
    setup_layout();
    update_configuration();
    // Must follow update_configuration: the mask is built from config's saturated chroma band,
    // e.g. 20 and 50 percent by default.
    mask_select_saturated = hv::build_protect_saturated_mask(config.saturated_c_start, config.saturated_c_stop);

    // Read before the last files come back: their display transforms are
    // built from it. An X server without a colour manager publishes no
    // profile; such a display is taken to be sRGB, or pixels in a wider
    // working space would be shown as they are, washed out.
    display_profile = monitor_helper.get_primary_display_profile();
    if (!display_profile)
        display_profile = cmsCreate_sRGBProfile();

    QString const last_source = settings.value(QStringLiteral("last_open_source"), QString()).toString();
    // A stored path to a file that has since been moved or deleted is skipped without a message.
    if (!last_source.isEmpty() && QFile::exists(last_source))
        load_source_image(last_source);
    QString const last_target = settings.value(QStringLiteral("last_open_target"), QString()).toString();
    if (!last_target.isEmpty() && QFile::exists(last_target))
        load_target_image(last_target);

    // Made after the images are loaded and sized to the window at this moment; resizeEvent keeps
    // them sized afterwards and tests them for null, since it may be reached before they exist.
    overlay_export = new widget_overlay(true, this);
    overlay_export->setObjectName(QStringLiteral("overlay_export"));
    overlay_export->set_text_top(tr("Exporting LUTs"));
    overlay_export->setFixedSize(size());
    overlay_export->hide();

    overlay_photoshop = new hv::photoshop_waiting_overlay(true, this);
    overlay_photoshop->setObjectName(QStringLiteral("overlay_photoshop"));
    overlay_photoshop->set_text_top(tr("Waiting for Photoshop"));
    overlay_photoshop->setFixedSize(size());
    overlay_photoshop->hide();
}

MainWindow::~MainWindow()
{
    if (display_profile)
        cmsCloseProfile(display_profile);
}

void MainWindow::setup_layout()
{
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("central"));
    // The universal rule gives every child widget the same text colour unless a narrower rule
    // overrides it.
    central->setStyleSheet(QStringLiteral("#central{background-color: rgb(47,47,47);}*{color: rgb(198,213,210);}"));
    setCentralWidget(central);

    auto* grid = new QGridLayout(central);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);

    auto* image_column = tight_layout<QVBoxLayout>(nullptr);
    auto* control_column = tight_layout<QVBoxLayout>(nullptr);
    // Row 0 holds the header across both columns; row 1 holds the images, which take all extra
    // width, and the controls, which are at least 350 wide.
    grid->addLayout(image_column, 1, 0);
    grid->addLayout(control_column, 1, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnMinimumWidth(1, 350);
    grid->setRowStretch(1, 1);

    setup_top_bar(grid);
    setup_left_side(image_column);
    setup_right_side(control_column);

    resize(start_width, start_height);
    hv::application_information_box::install(this, {});
}

void MainWindow::setup_top_bar(QGridLayout* grid)
{
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("header"));
    header->setStyleSheet(
        QStringLiteral("#header{margin-top: %1px;background-image: url(:/images/head_small_dark_without_shadow.png);}")
            .arg(4));
    header->setFixedHeight(42);
    grid->addWidget(header, 0, 0, 1, 2);

    auto* bar = new QHBoxLayout(header);
    bar->setContentsMargins(10, 4, 10, 0);
    bar->setSpacing(8);

    // Every header button gets the same size and the header type; handler is a member slot of this
    // window.
    auto header_button = [this](char const* name, char const* icon, QString const& tool_tip,
                             void (MainWindow::*handler)()) {
        hv::button_dark* button = icon_button(QLatin1String(name), QSize(27, 26), QLatin1String(icon), tool_tip);
        button->set_type(QStringLiteral("header"));
        connect(button, &hv::button_dark::clicked, this, handler);
        return button;
    };
    bar->addWidget(header_button("button_settings", ":/images/icon_settings.png", tr("Show settings dialog"),
        &MainWindow::show_settings_dialog));
    // The stretch pushes the logo and the about and help buttons to the right end of the bar.
    bar->addStretch(1);
    auto* logo = new QLabel;
    logo->setObjectName(QStringLiteral("logo"));
    logo->setFixedSize(304, 27);
    logo->setPixmap(QPixmap(QStringLiteral(":/images/logo_small.png")));
    bar->addWidget(logo);
    bar->addWidget(header_button("button_about", ":/images/icon_about.png", tr("Show information about this program"),
        &MainWindow::show_about_dialog));
    bar->addWidget(header_button("button_help", ":/images/icon_help.png", tr("Display the help page for this program"),
        &MainWindow::show_help));
}

void MainWindow::setup_left_side(QVBoxLayout* column)
{
    setup_image_panel(column, false);
    setup_image_panel(column, true);
}

void MainWindow::setup_image_panel(QVBoxLayout* column, bool target)
{
    // side names the widgets and resources, e.g. button_open_target, label_source or the title
    // image text_target_ followed by the language suffix.
    QString const side = target ? QStringLiteral("target") : QStringLiteral("source");

    auto* viewer = new QWidget;
    viewer->setMinimumWidth(500);
    viewer->setObjectName(QStringLiteral("viewer"));
    viewer->setStyleSheet(QStringLiteral("#viewer{background-color: rgb(25,25,25);}"));
    auto* viewer_layout = tight_layout<QVBoxLayout>(viewer);

    auto* controls = new QWidget;
    controls->setObjectName(QStringLiteral("controls"));
    controls->setStyleSheet(QStringLiteral("#controls{background-color: rgb(0,0,0);}"));
    controls->setFixedHeight(34);
    auto* bar = new QHBoxLayout(controls);
    bar->setContentsMargins(14, 6, 14, 6);
    bar->setSpacing(6);

    struct panel_button {
        char const* name;
        QSize size;
        char const* icon;
        QString tool_tip;
        std::function<void()> handler;
    };
    QSize const narrow(23, 22);
    QSize const wide(31, 22);
    // Each handler captures target, so one list serves both panels and calls the source or target
    // variant.
    std::vector<panel_button> buttons = {
        { "paste", narrow, ":/images/icon_paste.png", tr("Load image from clipboard"),
            [this, target] { target ? paste_target_image() : paste_source_image(); } },
        { "from_ps", wide, ":/images/icon_ps_down.png", tr("Load image from Adobe Photoshop"),
            [this, target] { target ? load_target_image_from_ps() : load_source_image_from_ps(); } },
        { "previous", narrow, ":/images/icon_arrow_left.png", tr("Load previous image"),
            [this, target] { open_previous_image(target); } },
        { "open", narrow, ":/images/icon_open.png", tr("Load image"), [this, target] { open_image(target); } },
        { "next", narrow, ":/images/icon_arrow_right.png", tr("Load next image"),
            [this, target] { open_next_image(target); } },
    };
    // Only the target panel can save or send the graded image; its two buttons follow next.
    if (target) {
        buttons.push_back(
            { "save", narrow, ":/images/icon_save.png", tr("Save graded image"), [this] { save_target_image(); } });
        buttons.push_back({ "to_ps", wide, ":/images/icon_ps_up.png", tr("Send graded image to Adobe Photoshop"),
            [this] { send_target_image_to_ps(); } });
    }
    for (panel_button const& b : buttons) {
        hv::button_dark* button = icon_button(
            QStringLiteral("button_%1_%2").arg(QLatin1String(b.name), side), b.size, QLatin1String(b.icon), b.tool_tip);
        // With this as context, the connection ends when the window is destroyed, so the captured
        // this is not called after that.
        connect(button, &hv::button_dark::clicked, this, b.handler);
        bar->addWidget(button);
    }

    bar->addStretch(1);
    if (target) {
        hv::button_dark* eye = icon_button(QStringLiteral("button_eye_target"), narrow,
            QStringLiteral(":/images/icon_eye_active.png"),
            tr("Click and hold to show original instead of graded image"));
        eye->set_multicolor_pressed_icon(QStringLiteral(":/images/icon_eye_inactive.png"), -1, -1, icon_highlight, icon_colour);
        eye->set_style(false, false, false, false);
        // Pressing shows the original and releasing shows the graded image again, so holding the
        // button compares the two.
        connect(eye, &hv::button_dark::pressed, this, &MainWindow::show_original_target);
        connect(eye, &hv::button_dark::released, this, &MainWindow::show_graded_target);
        bar->addWidget(eye);
    }

    auto* title = new QLabel;
    title->setObjectName(QStringLiteral("title_%1").arg(side));
    title->setPixmap(QPixmap(QStringLiteral(":/images/text_%1_%2.png").arg(side, hv::get_language_suffix("lang"))));
    bar->addWidget(title);

    viewer_layout->addWidget(controls);
    auto* picture = new QLabel(target ? tr("No Target Image Loaded") : tr("No Source Image Loaded"));
    picture->setObjectName(QStringLiteral("label_%1").arg(side));
    picture->setAlignment(Qt::AlignCenter);
    picture->setMinimumHeight(260);
    viewer_layout->addWidget(picture, 1);
    (target ? label_target : label_source) = picture;

    // Both viewers stretch by 1, so the two panels share the column's height equally.
    column->addWidget(viewer, 1);
}

bool MainWindow::event(QEvent* event)
{
    return QMainWindow::event(event);
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The timer is made on the first resize, not in the constructor.
    if (!timer_auto_resize) {
        timer_auto_resize = new QTimer(this);
        timer_auto_resize->setObjectName(QStringLiteral("timer_auto_resize"));
        timer_auto_resize->setInterval(auto_resize_interval_ms);
        connect(timer_auto_resize, &QTimer::timeout, this, &MainWindow::on_timer_auto_resize_timeout);
    }
    // A running timer is not restarted, so a continuous drag still gets a tick each interval
    // instead of waiting for the drag to end.
    if (!timer_auto_resize->isActive())
        timer_auto_resize->start();
    last_resize_size = event->size();
    // The overlays cover the whole window, also while hidden.
    if (overlay_export)
        overlay_export->setFixedSize(size());
    if (overlay_photoshop)
        overlay_photoshop->setFixedSize(size());
}

void MainWindow::on_timer_auto_resize_timeout()
{
    // Waits for another tick while the current size differs from the one the last resize event
    // reported.
    if (size() != last_resize_size)
        return;
    timer_auto_resize->stop();
    // Runs once per settled size; the timer stays stopped until the next resize starts it.
    update_source_display_image();
    update_target_display_image();
    update_preview();
}
