#include "main_window.h"

#include "busy_cursor.h"
#include "dialog_settings.h"
#include "engine/save_thread.h"
#include "photoshop/photoshop_api.h"
#include "prompts.h"
#include "waiting_overlay.h"

#include "hv/gui/language.h"
#include "hv/io/freeimage_file_extensions.h"
#include "hv/lut/lut_grading.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The name a save dialog proposes for a result of an image from `origin`
// (0 a file, 1 the clipboard, 2 Photoshop).
QString proposed_name(int origin, QString const& file_name)
{
    switch (origin) {
    case 1:
        return QStringLiteral("clipboard");
    case 2:
        return QStringLiteral("photoshop");
    default:
        // The file dialog reads a name holding double quotes as a list of
        // quoted names and hands back only a piece of it.
        return QFileInfo(file_name).baseName().replace(QLatin1Char('"'), QLatin1Char('\''));
    }
}

// A name typed without an extension takes that of the file type chosen in
// the dialog, the first pattern of its entry ("TIFF(*.tif *.tiff)").
QString with_chosen_extension(QString const& path, QString const& chosen_filter)
{
    if (!QFileInfo(path).suffix().isEmpty())
        return path;
    QRegularExpressionMatch const pattern = QRegularExpression(QStringLiteral("\\*\\.(\\w+)")).match(chosen_filter);
    if (!pattern.hasMatch())
        return path;
    QString base = path;
    if (base.endsWith(QLatin1Char('.')))
        base.chop(1);
    return base + "." + pattern.captured(1);
}

// Why a graded image or a LUT file could not be saved, in the user's words.
QString failure_reason(hv::save_result const& result, QString const& path)
{
    switch (result.failure) {
    case hv::save_failure::no_extension:
        return MainWindow::tr("The file name has no extension to choose the file type by.");
    case hv::save_failure::unknown_extension:
        return MainWindow::tr("The extension \"%1\" names no file type the image can be saved as.")
            .arg(QFileInfo(path).suffix());
    case hv::save_failure::not_a_file:
        return MainWindow::tr("The name leads to a folder or a device, not to a file.");
    case hv::save_failure::folder_not_writable:
        return MainWindow::tr("The folder is not writable.");
    case hv::save_failure::file_not_writable:
        return MainWindow::tr("The existing file is not writable.");
    case hv::save_failure::system:
        if (!result.system_error.isEmpty())
            return result.system_error;
        break;
    case hv::save_failure::disk_full:
        return MainWindow::tr("The disk is full.");
    case hv::save_failure::empty_image:
        return MainWindow::tr("There is no image to save.");
    case hv::save_failure::metadata:
        return MainWindow::tr("The metadata could not be written into the file.");
    case hv::save_failure::encoder:
    case hv::save_failure::none:
        break;
    }
    return MainWindow::tr("The image could not be encoded in this file type.");
}

// The files of an export that failed, grouped by their reason: a full disk
// or a read-only folder fails every file for the same reason, said once after
// the files it failed.
class failed_lut_files {
public:
    void add(QString const& file, QString const& reason)
    {
        auto group
            = std::find_if(groups.begin(), groups.end(), [&](group_of_files const& g) { return g.reason == reason; });
        if (group == groups.end())
            group = groups.insert(groups.end(), { {}, reason });
        group->files << file;
    }
    bool empty() const { return groups.empty(); }
    QString text() const
    {
        QStringList blocks;
        for (group_of_files const& g : groups)
            blocks << g.files.join("\n") + "\n\n" + g.reason;
        return blocks.join("\n\n");
    }

private:
    struct group_of_files {
        QStringList files;
        QString reason;
    };
    std::vector<group_of_files> groups;
};

// Bitmap and Targa files have no place for tags: that they were left out is no
// loss to report, unlike for the JPEG, PNG and TIFF files of the save dialog.
bool file_type_keeps_metadata(QString const& path)
{
    static QStringList const suffixes { "jpg", "jpeg", "png", "tif", "tiff" };
    return suffixes.contains(QFileInfo(path).suffix().toLower());
}

} // namespace

void MainWindow::export_lut()
{
    // Before any source there is no look: the current LUT is not one to hand
    // out.
    if (image_source.empty()) {
        prompts::current().information(
            this, tr("LUT export"), tr("No source image is loaded. Load a source image to export its look."));
        return;
    }
    QString const path = prompts::current().save_file(this, tr("Save LUT"),
        last_lut_save_dir + "/" + proposed_name(source_origin, source_file_name) + "_Look", "LUT ()", nullptr);
    if (path.isEmpty() || !may_replace_lut_files(path))
        return;

    auto* const thread = new save_thread(path, lut_current, this);
    // The files that could not be written, gathered until the export's end so
    // that one box names them all.
    auto const failed = std::make_shared<failed_lut_files>();
    connect(thread, &save_thread::working_on_format, this, &MainWindow::on_save_format_done);
    connect(thread, &save_thread::write_failed, this,
        [failed](QString const& file, hv::save_result const& why) { failed->add(file, failure_reason(why, file)); });
    connect(thread, &save_thread::done, this, &MainWindow::on_save_done);
    connect(thread, &save_thread::done, this, [this, failed, folder = QFileInfo(path).absolutePath()] {
        if (!failed->empty()) {
            prompts::current().warning(
                this, tr("LUT export"), tr("These LUT files could not be written:\n%1").arg(failed->text()));
            return;
        }
        // Only a folder that took the files is where the next export starts:
        // one that refused them would greet the user again.
        last_lut_save_dir = folder;
        settings.setValue("last_lut_save_dir", last_lut_save_dir);
    });
    overlay_export->show();
    thread->start(QThread::InheritPriority);
}

bool MainWindow::may_replace_lut_files(QString const& base)
{
    // The dialog only confirmed the base name, which is not a file written.
    QStringList existing;
    for (lut_export_file const& file : lut_export_files(settings, base))
        if (QFileInfo::exists(file.path))
            existing << QDir::toNativeSeparators(file.path);
    return existing.isEmpty()
        || prompts::current().question(this, tr("Replace LUT files"),
               tr("These files exist already:\n%1\n\nDo you want to replace them?").arg(existing.join("\n")),
               tr("Replace"), tr("Cancel"), QMessageBox::No)
        == QMessageBox::Yes;
}

void MainWindow::save_target_image()
{
    if (image_target.empty())
        return;
    QString chosen_filter;
    QString const answer = prompts::current().save_file(this, tr("Export preview"),
        last_save_dir + "/" + proposed_name(target_origin, target_file_name) + "_Graded.jpg",
        hv::freeimage_file_extensions::save_filter_normal(image_target.impl.profile_is_d50()), &chosen_filter);
    if (answer.isEmpty())
        return;
    QString const path = with_chosen_extension(answer, chosen_filter);
    // The dialog asked about replacing the name as typed, not this one.
    if (path != answer && QFileInfo::exists(path)
        && prompts::current().question(this, tr("Saving the graded image"),
               tr("%1 already exists.\nDo you want to replace it?").arg(QDir::toNativeSeparators(path)),
               tr("Replace"), tr("Cancel"), QMessageBox::No)
            != QMessageBox::Yes)
        return;
    busy_cursor busy;
    if (!do_save_target_image(path))
        return;
    last_save_dir = QFileInfo(path).absolutePath();
    settings.setValue("last_save_dir", last_save_dir);
}

bool MainWindow::do_save_target_image(QString const& path)
{
    update_lut();
    hv::image_unified<hv::image_freeimage> graded(image_target);
    hv::lut_grade_image(graded.access_argb32(), lut_current);
    hv::save_result result;
    bool const saved
        = graded.save(path, std::string(), -1, hv::save_libraries::freeimage, true, true, false, &result);
    if (!saved)
        prompts::current().warning(this, tr("Saving the graded image"),
            tr("The graded image could not be written:\n%1").arg(path) + "\n\n" + failure_reason(result, path));
    else if (!result.metadata_written && file_type_keeps_metadata(path))
        prompts::current().warning(
            this, tr("Saving the graded image"), tr("The graded image was saved without its metadata:\n%1").arg(path));
    return saved;
}

void MainWindow::on_save_format_done(QString name, int number, int total)
{
    overlay_export->set_text_bot(tr("Format (%1/%2): %3").arg(QString::number(number), QString::number(total), name));
}

void MainWindow::on_save_done() { overlay_export->hide(); }

void MainWindow::show_settings_dialog()
{
    hv::settings_key::entry const& version_key = hv::photoshop_api::default_ps_version_key;
    hv::photoshop_api* const link = photoshop_link();
    QString const old_version = settings.value(version_key.key, version_key.default_value).toString();
    QString const old_language = hv::get_language_suffix("lang");
    {
        dialog_settings dialog(&settings, link, this);
        dialog.exec();
    }
    if (hv::ask_for_application_restart_if_language_changed(this, old_language))
        return;
    QString const new_version = settings.value(version_key.key, version_key.default_value).toString();
    if (new_version != old_version) {
        qInfo("Selected PS version changed from '%s' to '%s'", qPrintable(old_version), qPrintable(new_version));
        photoshop = std::make_unique<hv::photoshop_api>(new_version, false);
    }
}
