/*
 * Builds the About dialog top to bottom in one vertical layout: a fixed-height header with the
 * logo between two stretches, a grid with version and web site, a clickable line that runs the
 * show_libs callback, and a notice line with the current year and the build's commit id. logo_size
 * gives the logo's size, and exec_centered_on uses centered_on to place the dialog. The library
 * line does nothing until default_3rdparty_libs sets show_libs, which then builds a new library
 * dialog on every click.
 */
#include "hv/gui/dialog_about.h"

#include "hv/core/global_storage.h"
#include "hv/gui/dialog_3rd_part_lib_info.h"
#include "hv/gui/git_version.h"
#include "hv/gui/label.h"

#include <QApplication>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>
#include <string>

namespace hv {

namespace {

QString const dialog_sheet
    = QStringLiteral("#dialog_about{ background-color:rgb(47,47,47); }*{ color:rgb(198,213,210); }");
QString const logo_sheet = QStringLiteral("background-image:none; background-color:none;");
QString const web_site = QStringLiteral("https://www.halvern.example/");
int const widest_logo = 999999;

QString logo_path()
{
    return QString::fromStdString(global_storage<std::string, std::string>::get("image_logo", ":/images/logo.png"));
}

QLabel* heading(QString const& text, QFont const& font)
{
    auto* label = new QLabel(text);
    label->setFont(font);
    return label;
}

} // namespace

// Keeps the image's aspect at the given height unless the width would pass widest_logo. Example: a
// 200x100 image with 80 pixels gives aspect 2; 2 is not above 999999/80, so the size is 160x80. An
// empty image returns 0x0 before any division by its height.
QSize dialog_about::logo_size(QSize image, int available_height)
{
    if (image.isEmpty())
        return QSize(0, 0);
    double const aspect = double(image.width()) / double(image.height());
    double const height = available_height;
    if (aspect > widest_logo / height)
        return QSize(widest_logo, int(widest_logo / aspect));
    return QSize(int(height * aspect), available_height);
}

// Takes right minus left, one less than the width, as the span and rebuilds the rect from two
// corners, so the size is kept. Example: a 100-wide rect and a target from 0 to 399 give centre
// 199, span 99, left edge 150 and right edge 249.
QRect dialog_about::centered_on(QRect const& rect, QRect const& target)
{
    int const cx = (target.left() + target.right()) / 2;
    int const cy = (target.top() + target.bottom()) / 2;
    int const dx = rect.right() - rect.left();
    int const dy = rect.bottom() - rect.top();
    int const x1 = cx - dx / 2;
    int const y1 = cy - dy / 2;
    return QRect(QPoint(x1, y1), QPoint(x1 + dx, y1 + dy));
}

dialog_about::dialog_about(QWidget* parent, bool, QString const& header_style, int header_height, int logo_margin)
    : QDialog(parent)
    , main_layout(new QVBoxLayout)
{
    QFont const normal_font(QStringLiteral("FreeSans"), 12);
    QFont const heading_font(QStringLiteral("FreeSansBold"), 14, QFont::Bold);
    setFont(normal_font);
    setObjectName(QStringLiteral("dialog_about"));
    setStyleSheet(dialog_sheet);
    setWindowTitle(tr("About"));
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    main_layout->setContentsMargins(0, 0, 0, 0);
    setLayout(main_layout);

    auto* header = new QWidget;
    header->setFixedHeight(header_height);
    header->setObjectName(QStringLiteral("logobg"));
    header->setStyleSheet(header_style);
    auto* header_layout = new QHBoxLayout(header);
    header_layout->setContentsMargins(0, 0, 0, 0);
    header_layout->setSpacing(0);
    main_layout->addWidget(header);

    // Loaded once per process: later dialogs show the same logo whatever the
    // store holds by then.
    static QImage const logo(logo_path());
    auto* logo_label = new label(QString(), nullptr);
    // The logo may use the header height less logo_margin; the label's fixed size lets the
    // stretches on each side centre it.
    logo_label->setFixedSize(logo_size(logo.size(), header_height - logo_margin));
    // Draws the whole image scaled into the label's current rectangle, so the fixed size set above
    // decides the shown size.
    logo_label->paint_function = [logo_label](QPainter& painter) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, logo_label->width(), logo_label->height()), logo, logo.rect(), Qt::AutoColor);
    };
    logo_label->setStyleSheet(logo_sheet);
    header_layout->addStretch(1);
    header_layout->addWidget(logo_label);
    header_layout->addStretch(1);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(20, 0, 20, 0);
    main_layout->addLayout(grid, 1);
    grid->addWidget(heading(tr("Version:"), heading_font), 0, 0);
    grid->addWidget(
        new QLabel(QCoreApplication::applicationVersion() + QStringLiteral(" - %1 Bit").arg(64)), 0, 1, Qt::AlignLeft);
    grid->addWidget(heading(tr("Webseite:"), heading_font), 1, 0);
    auto* link = new QLabel(QStringLiteral("<a style=\"color:#728a84;\" href=\"%1\">%2</a>")
                                .arg(web_site, QStringLiteral("www.halvern.example")));
    link->setOpenExternalLinks(true);
    grid->addWidget(link, 1, 1);

    main_layout->addSpacing(20);

    auto* libraries = new clickable_label(tr("Click here for 3rd party library information"), true, nullptr);
    // The click does nothing while show_libs is empty.
    connect(libraries, &clickable_label::clicked, this, [this] {
        if (show_libs)
            show_libs(this);
    });
    main_layout->addWidget(libraries, 0, Qt::AlignCenter);

    // The year is read from the UTC clock each time a dialog is built.
    int const year = QDateTime::currentDateTimeUtc().date().year();
    main_layout->addWidget(new QLabel(tr("© %1 Halvern. All rights reserved.").arg(year) + QStringLiteral(" (")
                               + QString::fromStdString(git_version::version()) + QStringLiteral(")")),
        0, Qt::AlignCenter);

    // Fixes the size once all widgets are in: the hint's height, and its width widened by a fifth,
    // e.g. a 300-pixel hint gives 360.
    setFixedHeight(sizeHint().height());
    setFixedWidth(int(sizeHint().width() * 1.2));
}

dialog_about::~dialog_about() = default;

void dialog_about::default_3rdparty_libs(bool exiftool, bool freeimage_lcms)
{
    // The flags are copied into the lambda, and a later call replaces the whole callback rather
    // than adding entries to it.
    show_libs = [exiftool, freeimage_lcms](QWidget* parent) {
        // Owned by the parent: every click builds a fresh list that goes away
        // with the About dialog.
        auto* libraries = new dialog_3rd_part_lib_info(parent);
        if (exiftool)
            libraries->add_entry({ QStringLiteral("Exiftool"),
                QStringLiteral("ExifTool by Phil Harvey\nhttps://exiftool.org/"), QString() });
        if (freeimage_lcms) {
            libraries->add_entry({ QStringLiteral("FreeImage"),
                QStringLiteral("This software uses the FreeImage open source image library.\n"
                               "See https://freeimage.sourceforge.io/ for details.\n"
                               "FreeImage is used under the FIPL, version 1.0."),
                QString() });
            libraries->add_entry({ QStringLiteral("Little CMS"),
                QStringLiteral("This software uses the Little CMS open source color management library.\n"
                               "See https://www.littlecms.com/ for details."),
                QString() });
        }
        libraries->exec();
    };
}

void dialog_about::exec_centered_on(QWidget* widget)
{
    // Placement uses the current geometries of both windows; when the centred rect does not lie
    // wholly on the primary screen the dialog keeps its position.
    QRect const centred = centered_on(geometry(), widget->geometry());
    if (QGuiApplication::primaryScreen()->geometry().contains(centred))
        move(centred.topLeft());
    setWindowModality(Qt::ApplicationModal);
    exec();
}

} // namespace hv
