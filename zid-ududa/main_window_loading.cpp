#include "main_window.h"

#include "busy_cursor.h"
#include "decoder_memory_reason.h"
#include "engine/image_folder.h"
#include "engine/look_state.h"
#include "prompts.h"

#include "hv/core/assert.h"
#include "hv/core/qstring_stream.h"
#include "hv/io/freeimage_file_extensions.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <cstring>
#include <utility>
#include <iostream>

namespace {

using working_image = hv::image_unified<hv::image_freeimage>;

cmsHPROFILE load_working_profile(QString const& resource, QString const& name)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly)) {
        std::cout << "Couldn't load embedded profile: '" << name << "'!" << std::endl;
        hv::assert_check(false, __FILE__, __LINE__, __PRETTY_FUNCTION__, "false");
    }
    QByteArray const bytes = file.readAll();
    return cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
}

// The working colour spaces by their settings' name; the first is built into
// Little CMS, the others are resources with a display name.
struct working_space {
    char const* name;
    char const* resource;
    char const* display_name;
};

working_space const working_spaces[] = {
    { "sRGB", nullptr, nullptr },
    { "AdobeRGB", ":/data/icc/AdobeRGB1998.icc", "Adobe RGB" },
    { "Rec.709", ":/data/icc/ITU-R_BT709.icc", "Rec. 709" },
    { "Rec.2020", ":/data/icc/ITU-R_BT2020.icc", "Rec. 2020" },
};

working_space const* find_working_space(QString const& name)
{
    for (working_space const& space : working_spaces)
        if (name == QLatin1String(space.name))
            return &space;
    return nullptr;
}

// The checks of a file named by the user, each refusal printed as one line.
bool passes_file_checks(QString const& path)
{
    QString const suffix = QFileInfo(path).suffix().toLower();
    if (!is_supported_image_suffix(suffix)) {
        std::cout << "File extension is not supported:" << suffix << std::endl;
        return false;
    }
    if (!QFile::exists(path)) {
        std::cout << "File does not exist: " << path << std::endl;
        return false;
    }
    return true;
}

// Decodes the file with its tags and orientation into 4-byte pixels; false
// (and an image without bitmap) when it cannot be read or decoded.
bool decode_image_file(QString const& path, working_image& image)
{
    image = working_image(path, false, false, true);
    if (!image.impl)
        return false;
    image.impl.convert_to_32_bits();
    return true;
}

QString refusal_reason(hv::image_refusal refusal, QString const& path)
{
    switch (refusal) {
    case hv::image_refusal::empty:
        return MainWindow::tr("The file is empty.");
    case hv::image_refusal::not_an_image:
        return MainWindow::tr("The file is not an image.");
    case hv::image_refusal::unsupported:
        return MainWindow::tr("Its image format is not supported.");
    case hv::image_refusal::damaged:
        return MainWindow::tr("The file is damaged.");
    case hv::image_refusal::too_large:
        return MainWindow::tr("The image is too large for the memory of this computer.");
    case hv::image_refusal::no_decoder:
        return MainWindow::tr("The program's image decoder is missing or broken: reinstall Tonewright.");
    case hv::image_refusal::decoder_memory_unreadable:
        return decoder_memory_reason(yama_ptrace_scope());
    case hv::image_refusal::unreadable:
        if (QFileInfo(path).isDir())
            return MainWindow::tr("The name leads to a folder, not to a file.");
        break;
    case hv::image_refusal::none:
        break;
    }
    return MainWindow::tr("The file cannot be read.");
}

// A local file named on the clipboard, else its picture as 32-bit ARGB, else
// neither.
struct clipboard_offer {
    QString file;
    QImage picture;
};

clipboard_offer clipboard_contents()
{
    QMimeData const* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data)
        return {};
    // Each question for the contents is a new request to the program that
    // owns the clipboard, which may have answered its last: the list is
    // asked for once.
    QList<QUrl> const urls = data->urls();
    if (!urls.isEmpty() && urls.first().isLocalFile())
        return { urls.first().toLocalFile(), {} };
    if (data->hasImage()) {
        QVariant const picture = data->imageData();
        if (picture.isValid() && picture.canConvert<QImage>())
            return { {}, hv::image_unified<hv::image_crossbreed>(picture.value<QImage>()).impl };
    }
    return {};
}

} // namespace

working_image image_from_qimage(QImage const& q)
{
    // The rows are copied as one block of 4-byte pixels.
    hv::assert_check(q.isNull() || q.format() == QImage::Format_ARGB32, __FILE__, __LINE__, __PRETTY_FUNCTION__,
        "q.isNull()||q.format()==QImage::Format_ARGB32");
    working_image image(q.width(), q.height(), false);
    if (q.width() > 0 && q.height() > 0)
        std::memcpy(image.row(0), q.constBits(), size_t(q.width()) * size_t(q.height()) * 4);
    return image;
}

void MainWindow::load_source_image(QString const& path)
{
    if (!passes_file_checks(path))
        return;
    source_walk_file = QFileInfo(path).absoluteFilePath();
    if (!do_load_source_image(path))
        return;
    // Remembered only once the file loaded: a file that fails is not
    // opened again at the next start.
    QFileInfo const info(path);
    last_source_dir = info.absolutePath();
    source_file_name = info.fileName();
    settings.setValue("last_source_dir", last_source_dir);
    settings.setValue("last_open_source", path);
    source_origin = 0;
}

void MainWindow::load_target_image(QString const& path)
{
    if (!passes_file_checks(path))
        return;
    target_walk_file = QFileInfo(path).absoluteFilePath();
    if (!do_load_target_image(path))
        return;
    QFileInfo const info(path);
    last_target_dir = info.absolutePath();
    target_file_name = info.fileName();
    settings.setValue("last_target_dir", last_target_dir);
    settings.setValue("last_open_target", path);
    target_origin = 0;
}

bool MainWindow::decode_into_panel(QString const& path, bool target)
{
    working_image loaded;
    if (!decode_image_file(path, loaded)) {
        report_unopened_file(path, loaded.impl.load_refusal(), target);
        return false;
    }
    working_image& image = target ? image_target : image_source;
    image = std::move(loaded);
    apply_working_colorspace(image);
    image.impl.create_transform(display_profile);
    return true;
}

bool MainWindow::do_load_source_image(QString const& path)
{
    busy_cursor busy;
    if (!decode_into_panel(path, false))
        return false;
    // Events handled while the loader waited for the file's tags may have
    // built a LUT from the previous source and cached its points.
    analysis_results.new_source();
    analyze_source_image();
    update_source_display_image();
    update_lut();
    update_preview();
    return true;
}

bool MainWindow::do_load_target_image(QString const& path)
{
    busy_cursor busy;
    if (!decode_into_panel(path, true))
        return false;
    update_target_display_image();
    update_preview();
    return true;
}

// The panel keeps the image it had; the user learns which file failed and
// why. A window not shown yet (the last files reloaded at start) reports once
// it is on the screen.
void MainWindow::report_unopened_file(QString const& path, hv::image_refusal refusal, bool target)
{
    working_image const& kept = target ? image_target : image_source;
    if (!kept.impl)
        (target ? label_target : label_source)
            ->setText(target ? tr("No Target Image Loaded") : tr("No Source Image Loaded"));
    QString const text
        = tr("\"%1\" could not be opened.\n%2").arg(QDir::toNativeSeparators(path), refusal_reason(refusal, path));
    if (isVisible())
        prompts::current().warning(this, tr("Cannot open image"), text);
    else
        unreported_failures << text;
}

// Not from the constructor: while it loads the last target, ExifTool's wait
// runs queued calls, and a box shown then would stand alone on the screen
// until answered, with the window not yet shown behind it.
void MainWindow::showEvent(QShowEvent* event)
{
    hv::main_window::showEvent(event);
    if (unreported_failures.isEmpty())
        return;
    QTimer::singleShot(0, this, [this, texts = std::exchange(unreported_failures, {})] {
        for (QString const& text : texts)
            prompts::current().warning(this, tr("Cannot open image"), text);
    });
}

void MainWindow::apply_working_colorspace(working_image& image)
{
    QString const name = settings.value("working_colorspace").toString();
    if (name.isEmpty()) {
        std::cout << "No Working Colorspace selected." << std::endl;
        return;
    }
    // Only the settings dialog writes the value; anything else left there is
    // taken as its "Don't convert" entry.
    working_space const* space = find_working_space(name);
    if (!space) {
        std::cout << "Unknown Working Colorspace: " << name << ", no conversion" << std::endl;
        return;
    }
    std::cout << "Using Working Colorspace: " << name << std::endl;
    cmsHPROFILE const profile
        = space->resource ? load_working_profile(space->resource, space->display_name) : cmsCreate_sRGBProfile();
    hv::assert_check(profile != nullptr, __FILE__, __LINE__, __PRETTY_FUNCTION__, "convert_profile!=nullptr");
    image.impl.create_transform(profile);
    image.apply_icc_profile(image.impl.get_icc_profile_transform());
    image.impl.set_icc_profile(static_cast<void*>(profile));
    cmsCloseProfile(profile);
}

void MainWindow::paste_source_image()
{
    clipboard_offer const offer = clipboard_contents();
    if (!offer.file.isEmpty())
        return load_source_image(offer.file);
    if (offer.picture.isNull())
        return report_unsupported_clipboard();
    busy_cursor busy;
    source_origin = 1;
    image_source = image_from_qimage(offer.picture);
    image_source.impl.convert_to_32_bits();
    analysis_results.new_source();
    update_source_display_image();
    analyze_source_image();
    update_lut();
    update_preview();
}

void MainWindow::paste_target_image()
{
    clipboard_offer const offer = clipboard_contents();
    if (!offer.file.isEmpty())
        return load_target_image(offer.file);
    if (offer.picture.isNull())
        return report_unsupported_clipboard();
    busy_cursor busy;
    target_origin = 1;
    image_target = image_from_qimage(offer.picture);
    image_target.impl.convert_to_32_bits();
    update_target_display_image();
    update_preview();
}

void MainWindow::report_unsupported_clipboard()
{
    prompts::current().information(this, tr("Unsupported clipboard contents"),
        tr("The contens of your clipboard can't be processed by Tonewright.\nOnly images and local files are "
           "supported."),
        QMessageBox::Ok, QMessageBox::NoButton);
}

void MainWindow::open_image(bool target)
{
    QString const title = tr("Select %1 to open").arg(target ? tr("Target Image") : tr("Source Image"));
    QString const path = prompts::current().open_file(
        this, title, target ? last_target_dir : last_source_dir, hv::freeimage_file_extensions::normal());
    if (path.isEmpty())
        return;
    if (target)
        load_target_image(path);
    else
        load_source_image(path);
}

void MainWindow::open_previous_image(bool target) { open_neighbour_image(target, false); }

void MainWindow::open_next_image(bool target) { open_neighbour_image(target, true); }

void MainWindow::open_neighbour_image(bool target, bool next)
{
    QString const& place = target ? target_walk_file : source_walk_file;
    if (place.isEmpty())
        return;
    QFileInfo const at(place);
    QString path = neighbour_image_path(at.absolutePath(), at.fileName(), next);
    // A file that failed is often removed since: the walk then steps from the
    // last file that loaded, as it did before the failure.
    QString const& loaded = target ? target_file_name : source_file_name;
    if (path.isEmpty() && !loaded.isEmpty())
        path = neighbour_image_path(target ? last_target_dir : last_source_dir, loaded, next);
    if (path.isEmpty())
        return;
    if (target)
        load_target_image(path);
    else
        load_source_image(path);
}
