#pragma once
// The link to the image editor: fills one of three script resources, runs it
// through the script host and reads back its result. Every call is
// synchronous; "undefined" (the script ran to its end) is the only success.
#include "hv/core/settings_key.h"
#include "hv/lut/lut_rgba_variable.h"

#include <QString>

#include <memory>

class QSettings;
class QWidget;

namespace hv {

class script_host;

class photoshop_api {
public:
    enum ImageResolution { reduced = 0, full = 1 };

    // The settings key of the editor version; the link ignores the version here.
    static const settings_key::entry default_ps_version_key;

    // Both arguments have no effect on this platform.
    photoshop_api(QString const& version, bool);
    // A link over the given host.
    explicit photoshop_api(std::unique_ptr<script_host> host);
    ~photoshop_api();
    photoshop_api(photoshop_api const&) = delete;
    photoshop_api& operator=(photoshop_api const&) = delete;

    // The text sent for a script: wrapped in an anonymous function when asked,
    // so that a script that runs to its end evaluates to undefined.
    QString prepare_js(QString const& script, bool wrap) const;
    QString eval_js(QString const& script, bool wrap);

    // Whether an editor can be reached at all: without one every action
    // fails, so callers can say so before any work.
    bool editor_available() const;

    // Adds the LUT (edge 17) to the active document as a colour lookup layer.
    bool apply_lut(lut_rgba_variable const& lut);
    // Opens the file as a new document.
    bool load_document(QString const& path);
    // Exports the active document (or its selected layers) to a new PNG file
    // and returns its path, or an empty text when no file was written. The
    // caller owns the file.
    QString save_active_layer(ImageResolution resolution);

    // With dump set, every prepared script is also written to a new file in
    // the program's private temporary folder.
    void dump_js(bool on) { dump_ = on; }
    void debug_js(bool on) { debug_ = on; }

    // The editor version chooser of the settings dialog; this platform has
    // none and returns null.
    static QWidget* create_version_selector(
        QSettings* settings, bool, bool, settings_key::entry const& key, QWidget* parent);

private:
    std::unique_ptr<script_host> host_;
    bool dump_ = false;
    bool debug_ = false;
};

// A new, empty file "<prefix>-<six letters>.<suffix>" created exclusively in
// the program's private temporary folder (mode 0700, made once per process and
// removed with its files at exit); an empty text when no such file can be
// made.
QString make_unique_temp_path(QString const& suffix, QString const& prefix);

} // namespace hv
