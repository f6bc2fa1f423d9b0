#include "main_window.h"

#include "busy_cursor.h"
#include "photoshop/photoshop_api.h"
#include "prompts.h"
#include "waiting_overlay.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <functional>

namespace {

// The editor blocks the event loop while it works: the overlay is shown and
// painted first, the work runs from the event loop, and the overlay hides when
// the work is done. With the window as the timer's context, work still
// pending when the window goes is dropped instead of running on a dead window.
void run_deferred(QObject* window, hv::photoshop_waiting_overlay* overlay, QString const& step,
    std::function<void()> work)
{
    std::shared_ptr<hv::photoshop_waiting_overlay::auto_hider> token
        = hv::photoshop_waiting_overlay::auto_show(overlay, step);
    QTimer::singleShot(0, window, [token, work = std::move(work)] {
        busy_cursor busy;
        work();
    });
}

// Where no editor can be reached, every action would fail after its wait
// (and sending the graded image after writing it): the user is told at once,
// under the action's own title.
bool editor_missing(MainWindow* window, hv::photoshop_api& link, QString const& title, bool as_warning)
{
    if (link.editor_available())
        return false;
    QString const text = MainWindow::tr("No image editor is available on this system to exchange images and LUTs "
                                        "with.");
    if (as_warning)
        prompts::current().warning(window, title, text);
    else
        prompts::current().information(window, title, text);
    return true;
}

// Hands the editor's active document, exported to a temporary PNG, to `load`
// and removes the file afterwards; false when the editor gave no file.
bool fetch_active_document(hv::photoshop_api& link, std::function<void(QString const&)> const& load)
{
    QString const path = link.save_active_layer(hv::photoshop_api::reduced);
    if (path.isEmpty())
        return false;
    load(path);
    QFile::remove(path);
    return true;
}

} // namespace

hv::photoshop_api* MainWindow::photoshop_link()
{
    if (!photoshop) {
        hv::settings_key::entry const& key = hv::photoshop_api::default_ps_version_key;
        photoshop = std::make_unique<hv::photoshop_api>(settings.value(key.key, key.default_value).toString(), false);
    }
    return photoshop.get();
}

void MainWindow::load_source_image_from_ps()
{
    if (editor_missing(this, *photoshop_link(), tr("Loading from Adobe Photoshop failed"), false))
        return;
    run_deferred(this, overlay_photoshop, tr("Loading source image"), [this] {
        bool const fetched = fetch_active_document(*photoshop_link(), [this](QString const& path) {
            if (do_load_source_image(path))
                source_origin = 2;
        });
        if (!fetched)
            prompts::current().information(this, tr("Loading from Adobe Photoshop failed"),
                tr("Failed to load a source image from Adobe Photoshop.\nPlease make sure Adobe Photoshop is running "
                   "and a document is open.%1")
                    .arg(get_ps_extra_text()));
    });
}

void MainWindow::load_target_image_from_ps()
{
    if (editor_missing(this, *photoshop_link(), tr("Loading from Adobe Photoshop failed"), false))
        return;
    run_deferred(this, overlay_photoshop, tr("Loading target image"), [this] {
        bool const fetched = fetch_active_document(*photoshop_link(), [this](QString const& path) {
            if (do_load_target_image(path))
                target_origin = 2;
        });
        if (!fetched)
            prompts::current().information(this, tr("Loading from Adobe Photoshop failed"),
                tr("Failed to load a target image from Adobe Photoshop.\nPlease make sure Adobe Photoshop is running "
                   "and a document is open.%1")
                    .arg(get_ps_extra_text()));
    });
}

void MainWindow::send_lut_to_ps()
{
    if (editor_missing(this, *photoshop_link(), tr("Sending LUT to Adobe Photoshop failed"), true))
        return;
    // Before any source the current LUT is all zero and would turn the
    // document black.
    if (image_source.empty()) {
        prompts::current().information(this, tr("No source image"),
            tr("No source image is loaded. Load a source image to send its look to Adobe Photoshop."));
        return;
    }
    run_deferred(this, overlay_photoshop, tr("Sending LUT"), [this] {
        if (!photoshop_link()->apply_lut(lut_current))
            prompts::current().warning(this, tr("Sending LUT to Adobe Photoshop failed"),
                tr("Failed to send the current LUT to Adobe Photoshop.\nPlease make sure Photoshop is running and a "
                   "document is open.%1")
                    .arg(get_ps_extra_text()));
    });
}

void MainWindow::send_target_image_to_ps()
{
    if (image_target.empty())
        return;
    if (editor_missing(this, *photoshop_link(), tr("Sending to Adobe Photoshop failed"), false))
        return;
    run_deferred(this, overlay_photoshop, tr("Sending graded image to Photoshop"), [this] {
        QString const path = hv::make_unique_temp_path("png", QCoreApplication::applicationName());
        if (!path.isEmpty())
            do_save_target_image(path);
        bool const sent = !path.isEmpty() && photoshop_link()->load_document(path);
        // The editor has read the file into a document of its own, or it
        // never will: either way the exchange file has done its work.
        if (!path.isEmpty())
            QFile::remove(path);
        if (!sent)
            prompts::current().information(this, tr("Sending to Adobe Photoshop failed"),
                tr("Failed to send the graded image to Adobe Photoshop.\nPlease make sure Adobe Photoshop is "
                   "running.%1")
                    .arg(get_ps_extra_text()));
    });
}

QString MainWindow::get_ps_extra_text() const
{
    return tr("\n\nPlease also check in \"System Settings\" → \"Privacy & Security\" → \"Automation\" that "
              "Tonewright.app is allowed to control Photoshop.");
}
