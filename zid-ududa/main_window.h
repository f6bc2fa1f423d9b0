#pragma once
// The program's one main window: the source and target images with their
// on-screen copies, the identity and current LUTs, the look settings and the
// controls that feed them, the two waiting overlays and the Photoshop link.
// Its members are spread over main_window*.cpp by subject.
#include "engine/tw_config.h"

#include "hv/gui/main_window.h"
#include "hv/image/image_unified.h"
#include "hv/io/bgra_transform.h"
#include "hv/io/monitor_profile_helper.h"
#include "hv/lut/lut_rgba_variable.h"

#include <QFont>
#include <QImage>
#include <QSettings>
#include <QSize>
#include <QString>
#include <QStringList>
#include <lcms2.h>
#include <memory>

class QGridLayout;
class QLabel;
class QTimer;
class QVBoxLayout;
class widget_overlay;

namespace hv {
class application_log;
class checkbox;
class fader_long;
class lineedit;
class photoshop_api;
class photoshop_waiting_overlay;
} // namespace hv

class MainWindow : public hv::main_window {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent);
    ~MainWindow() override;

    // Read access for tests.
    tw_config const& configuration() const { return config; }
    hv::lut_rgba_variable const& current_lut() const { return lut_current; }
    hv::image_unified<hv::image_crossbreed> const& source_display() const { return display_source; }
    hv::image_unified<hv::image_crossbreed> const& target_display() const { return display_target; }
    hv::image_unified<hv::image_crossbreed> const& preview_display() const { return display_preview; }
    hv::image_unified<hv::image_freeimage> const& target_image() const { return image_target; }
    // The start folders of the dialogs: source, target, graded image, LUT.
    QStringList start_folders() const { return {last_source_dir, last_target_dir, last_save_dir, last_lut_save_dir}; }

protected:
    bool event(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private slots:
    void convert_lut2bin();
    void convert_lut2array();
    void convert_mask2array();
    void on_timer_auto_resize_timeout();
    void on_save_format_done(QString name, int number, int total);
    void on_save_done();

private:
    // Construction and layout.
    void setup_layout();
    void setup_top_bar(QGridLayout* grid);
    void setup_left_side(QVBoxLayout* column);
    void setup_image_panel(QVBoxLayout* column, bool target);
    void setup_right_side(QVBoxLayout* column);

    // Look controls and the look engine.
    void update_configuration();
    void analyze_source_image();
    hv::lut_rgba_variable image_to_lut(hv::image_unified<hv::image_freeimage>& source, tw_config const& config);

    // Loading.
    void load_source_image(QString const& path);
    void load_target_image(QString const& path);
    // False when the file could not be opened; the panel then keeps its image.
    bool do_load_source_image(QString const& path);
    bool do_load_target_image(QString const& path);
    // The decoded file becomes the panel's image in the working colour space;
    // false, with the user told, when it could not be opened.
    bool decode_into_panel(QString const& path, bool target);
    void apply_working_colorspace(hv::image_unified<hv::image_freeimage>& image);
    void paste_source_image();
    void paste_target_image();
    void open_image(bool target);
    void open_previous_image(bool target);
    void open_next_image(bool target);

    // Display images and the graded preview.
    void update_source_display_image();
    void update_target_display_image();
    void update_lut();
    void update_preview();
    void show_original_target();
    void show_graded_target();

    // Export, saving and settings.
    void export_lut();
    // Asks once, naming them, before files of an export to `base` are
    // replaced; true when nothing exists or the user agreed.
    bool may_replace_lut_files(QString const& base);
    void save_target_image();
    // Grades the target and writes it to `path`; false when it was not written.
    bool do_save_target_image(QString const& path);
    void show_settings_dialog();

    // Photoshop.
    void load_source_image_from_ps();
    void load_target_image_from_ps();
    void send_lut_to_ps();
    void send_target_image_to_ps();
    QString get_ps_extra_text() const;
    // The link, created on first use from the "photoshop_version" setting.
    hv::photoshop_api* photoshop_link();

    // About and help.
    void show_about_dialog();
    void show_help();

    hv::fader_long* fader_tint = nullptr;
    hv::fader_long* fader_protect_skin_tones = nullptr;
    hv::fader_long* fader_boost_skin_tones = nullptr;
    hv::fader_long* fader_protect_contrasts = nullptr;
    hv::checkbox* checkbox_exclude_skin_tones = nullptr;
    hv::checkbox* checkbox_protect_skin_tones = nullptr;
    hv::checkbox* checkbox_boost_skin_tones = nullptr;
    hv::checkbox* checkbox_protect_contrasts = nullptr;
    hv::checkbox* checkbox_protect_saturated_colors = nullptr;
    hv::lineedit* edit_boost_colors_c_min = nullptr;
    hv::lineedit* edit_desaturate_colors_c_max = nullptr;
    hv::checkbox* checkbox_one_color_look = nullptr;
    hv::lineedit* edit_saturated_c_start = nullptr;
    hv::lineedit* edit_saturated_c_stop = nullptr;
    hv::lineedit* edit_desaturate_c_dark = nullptr;
    hv::lineedit* edit_desaturate_c_mid = nullptr;
    hv::lineedit* edit_desaturate_c_light = nullptr;
    hv::lineedit* edit_offset_tint_c = nullptr;
    QFont font_bold;
    QSettings settings;
    QString last_source_dir;
    QString last_target_dir;
    QString source_file_name;
    QString target_file_name;
    // The file the previous and next buttons step from: the last one named to
    // the panel, also one that could not be opened, or a broken file in a
    // folder would hold the walk in place.
    QString source_walk_file;
    QString target_walk_file;
    QString last_save_dir;
    QString last_lut_save_dir;
    int source_origin = 0;
    int target_origin = 0;
    QLabel* label_source = nullptr;
    QLabel* label_target = nullptr;
    hv::image_unified<hv::image_freeimage> image_source;
    hv::image_unified<hv::image_freeimage> image_target;
    hv::image_unified<hv::image_crossbreed> display_source;
    // The target fitted into its panel, ungraded and unconverted: every look
    // change grades a copy of it.
    hv::image_unified<hv::image_crossbreed> fitted_target;
    // From the target's profile to the display's, built with fitted_target.
    hv::bgra_transform target_to_display;
    hv::image_unified<hv::image_crossbreed> display_preview;
    hv::image_unified<hv::image_crossbreed> display_target;
    hv::lut_rgba_variable lut_identity;
    hv::lut_rgba_variable lut_current;
    tw_config config;
    hv::application_log* log = nullptr;
    QTimer* timer_auto_resize = nullptr;
    QSize last_resize_size;
    widget_overlay* overlay_export = nullptr;
    cmsHPROFILE display_profile = nullptr;
    hv::monitor_profile_helper monitor_helper;
    std::unique_ptr<hv::photoshop_api> photoshop;
    hv::photoshop_waiting_overlay* overlay_photoshop = nullptr;

    void open_neighbour_image(bool target, bool next);
    void report_unsupported_clipboard();
    void report_unopened_file(QString const& path, hv::image_refusal refusal, bool target);
    // What the files reloaded at start could not open, told once the window shows.
    QStringList unreported_failures;
};

// A 32-bit working image with the pixels of a 32-bit ARGB QImage.
hv::image_unified<hv::image_freeimage> image_from_qimage(QImage const& image);
