/*
 * Builds the right-hand column of the main window and turns its controls into look settings. Every
 * fader, every check box and the hidden debug panel's Apply button lead to update_configuration.
 * It copies all widget state into config and rebuilds the saturated-colour mask only when its C
 * range changed. It reruns the source analysis only when skin-tone use or the tint offset changed,
 * then refreshes the LUT and the preview. analyze_source_image writes config values back into the
 * debug fields, which update_configuration reads again, and image_to_lut hands config,
 * analysis_results and the mask to the engine.
 */
#include "main_window.h"

#include "engine/look_analysis.h"
#include "engine/look_building.h"
#include "engine/look_state.h"

#include "hv/gui/button_dark.h"
#include "hv/gui/checkbox.h"
#include "hv/gui/fader.h"
#include "hv/gui/lineedit.h"
#include "hv/gui/panel.h"
#include "hv/lut/lut_masks.h"

#include <QGridLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <iostream>

namespace {

// Every panel shares the 20/10 margins; only the spacing between cells differs from panel to
// panel.
QGridLayout* panel_grid(int horizontal_spacing, int vertical_spacing)
{
    auto* grid = new QGridLayout;
    grid->setContentsMargins(20, 10, 20, 10);
    grid->setHorizontalSpacing(horizontal_spacing);
    grid->setVerticalSpacing(vertical_spacing);
    return grid;
}

// A null font leaves the label with QLabel's default font.
QLabel* label(QString const& text, QFont const* font = nullptr)
{
    auto* l = new QLabel(text);
    if (font)
        l->setFont(*font);
    return l;
}

// The tool tip and the optional font are applied the same way as in label; the spacing of 8 is
// shared by every look check box.
hv::checkbox* look_checkbox(QString const& text, QString const& tool_tip, QFont const* font)
{
    auto* box = new hv::checkbox(text, nullptr, false);
    if (font)
        box->setFont(*font);
    box->set_spacing(8);
    box->setToolTip(tool_tip);
    return box;
}

// Every fader starts at 0 and works in scaled integers that update_configuration divides back: the
// tint fader with maximum 3000 and default 1200 gives 0 to 3.0, starting at 1.2.
hv::fader_long* look_fader(double maximum, double default_value, QString const& tool_tip)
{
    auto* fader = new hv::fader_long(0, maximum, default_value, false);
    fader->setToolTip(tool_tip);
    return fader;
}

// The underline of the contrast fader's upper half, the range that boosts.
void paint_boost_marker(QWidget const* fader, QPainter& painter)
{
    // save and restore keep this pen and brush from leaking into whatever the fader paints after
    // the underlay.
    painter.save();
    int const w = fader->width() - 1;
    // For a fader 201 pixels wide, w is 200, x1 is 100, the horizontal middle, and x2 is 194, so
    // the line ends 6 pixels short of the right edge.
    int const x1 = (w + 1) / 2;
    int const x2 = w - 6;
    // The gradient vector runs from x1 to x2, so the colour changes along the line's length; the y
    // step of 1 barely tilts it.
    QLinearGradient gradient(QPointF(x1, 0), QPointF(x2, 1));
    gradient.setColorAt(0, QColor(104, 64, 27));
    gradient.setColorAt(1, QColor(105, 38, 28));
    QBrush const brush(gradient);
    painter.setPen(QPen(brush, 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(brush);
    // Drawn at a fixed y of 15 whatever the fader's height.
    painter.drawLine(x1, 15, x2, 15);
    painter.restore();
}

} // namespace

// Assigns every widget pointer that update_configuration and analyze_source_image dereference, so
// it must finish before either of them runs.
void MainWindow::setup_right_side(QVBoxLayout* column)
{
    {
        QGridLayout* grid = panel_grid(0, 0);
        grid->addWidget(label(tr("Color Tint"), &font_bold), 0, 0, 1, 4, Qt::AlignTop);
        grid->setRowMinimumHeight(0, 25);
        // 0 to 3000, divided by 1000 in update_configuration: 0 to 3.0, default 1.2.
        fader_tint = look_fader(3000, 1200, tr("This adjusts the strength of the tint which is calculated from the source image."));
        grid->addWidget(fader_tint, 1, 0, 1, 4, Qt::AlignCenter);
        grid->addWidget(label(tr("None")), 2, 0, Qt::AlignLeft);
        grid->addWidget(label(tr("Light")), 2, 1, Qt::AlignCenter);
        grid->addWidget(label(tr("Medium")), 2, 2, Qt::AlignCenter);
        grid->addWidget(label(tr("Heavy")), 2, 3, Qt::AlignRight);
        // Row 3 stays empty as a spacer above the check box.
        grid->setRowMinimumHeight(3, 20);
        // A null font here, so unlike the titles of the other panels this box is not bold.
        checkbox_exclude_skin_tones = look_checkbox(tr("Exclude Skin Tones from Tint Color Calculation"),
            tr("Especially with Teal & Orange looks areas with the same lightness can have opposing hues. The hues "
               "would cancel out each other when calculating the look.\nIt is recommended that you exclude the skin "
               "tones from the calculation and restore them in the target image with the \"Protect Skin Tones\" and "
               "\"Boost Skin Tones\" sliders."),
            nullptr);
        grid->addWidget(checkbox_exclude_skin_tones, 4, 0, 1, 4);
        column->addWidget(new hv::panel(grid, true, nullptr), 0);
    }
    // Panels 2 to 4: a titled check box over its fader and the fader's scale.
    auto fader_panel = [&](hv::checkbox*& box, QString const& title, hv::fader_long*& fader, double maximum,
                           double default_value, QString const& tool_tip, QStringList const& scale) {
        QGridLayout* grid = panel_grid(0, 0);
        // The column count comes from the scale: the box and the fader span all columns, so a
        // three-entry scale puts its middle label under the fader's centre.
        int const columns = scale.size();
        box = look_checkbox(title, tool_tip, &font_bold);
        grid->addWidget(box, 0, 0, 1, columns, Qt::AlignTop);
        grid->setRowMinimumHeight(0, 25);
        fader = look_fader(maximum, default_value, tool_tip);
        grid->addWidget(fader, 1, 0, 1, columns, Qt::AlignCenter);
        for (int i = 0; i < columns; ++i) {
            // The first label sits left, the last right and any between centred; a one-entry scale
            // is left-aligned, because i == 0 is tested first.
            Qt::Alignment const alignment = i == 0 ? Qt::AlignLeft : i == columns - 1 ? Qt::AlignRight : Qt::AlignCenter;
            grid->addWidget(label(scale[i]), 2, i, alignment);
        }
        column->addWidget(new hv::panel(grid, false, nullptr), 0);
    };
    // 0 to 100, divided by 100: 0 to 1.0, default 0.5.
    fader_panel(checkbox_protect_skin_tones, tr("Protect Skin Tones"), fader_protect_skin_tones, 100, 50,
        tr("Tinted skin tones can look unnatural and are not wanted in some cases. With this slider you can remove "
           "unwanted tinting in the skin tone range."),
        { tr("0%"), tr("100%") });
    // Same scale as above, default 0.2.
    fader_panel(checkbox_boost_skin_tones, tr("Boost Skin Tones"), fader_boost_skin_tones, 100, 20,
        tr("Especially with Teal & Orange looks it is often desirable to boost skin tones to create a better color "
           "contrast with the blue-green hues."),
        { tr("0%"), tr("100%") });
    // 0 to 2000, divided by 1000: 0 to 2.0, default 1.0, which leaves room for the tool tip's
    // range above 100%.
    fader_panel(checkbox_protect_contrasts, tr("Protect Contrasts"), fader_protect_contrasts, 2000, 1000,
        tr("If the black- and white-points of the source image are not at 0% and 100% the reduced contrast range "
           "will be transferred to the target image. With this slider you can protect the contrasts.\n0%: "
           "Contrasts of the source image will be fully transferred.\n100%: No contrast changes in the target "
           "image.\n>100%: Contrasts in the target image will be boosted independently of the source image."),
        { tr("0%"), tr("100%"), tr("Boost") });
    // The lambda captures this local pointer by value and is stored on the fader itself; its two
    // int references are ignored.
    hv::fader_long* const contrasts = fader_protect_contrasts;
    fader_protect_contrasts->paint_underlay
        = [contrasts](QPainter& painter, int&, int&) { paint_boost_marker(contrasts, painter); };
    {
        QGridLayout* grid = panel_grid(8, 8);
        checkbox_protect_saturated_colors = look_checkbox(tr("Protect Saturated Colors"),
            tr("This prevents highly saturated colors being affected by the look of the source image."), &font_bold);
        grid->addWidget(checkbox_protect_saturated_colors, 0, 0);
        checkbox_one_color_look = look_checkbox(tr("One Color Look"),
            tr("Different image areas will be tinted according to the colors in the source image.\nThe One Color "
               "Look only tints the image in the primary color of the source image (except colors affected by the "
               "skin tone sliders if enabled)."),
            &font_bold);
        grid->addWidget(checkbox_one_color_look, 1, 0);
        column->addWidget(new hv::panel(grid, false, nullptr), 0);
    }
    {
        QGridLayout* grid = panel_grid(0, 12);
        auto* export_button = new hv::button_dark(tr("Export LUT"), nullptr);
        export_button->setFixedHeight(30);
        export_button->setToolTip(tr("Exports the LUT in the formats selected in the settings dialog."));
        // With this as the context object, the connection ends when the window is destroyed.
        connect(export_button, &QPushButton::clicked, this, [this] { export_lut(); });
        grid->addWidget(export_button, 0, 0);
        auto* photoshop_button = new hv::button_dark(tr("LUT → Photoshop"), nullptr);
        photoshop_button->setFixedHeight(30);
        photoshop_button->setToolTip(tr("Applies the current LUT as a \"Color Lookup\" layer in Adobe Photoshop."));
        connect(photoshop_button, &QPushButton::clicked, this, [this] { send_lut_to_ps(); });
        grid->addWidget(photoshop_button, 1, 0);
        // Row 2's stretch keeps both buttons at the top, while the panel's stretch of 1 in the
        // column lets it take the column's spare height.
        grid->setRowStretch(2, 1);
        column->addWidget(new hv::panel(grid, false, nullptr), 1);
    }
    // Declared outside the block so the connect at the end of the method can still reach it.
    hv::button_dark* apply_button = nullptr;
    {
        QGridLayout* grid = panel_grid(4, 4);
        auto* title = label("Debug Controls", &font_bold);
        grid->addWidget(title, 0, 0, 1, 2, Qt::AlignLeft);
        // A null initial value leaves the field empty; update_configuration reads empty text as 0
        // until analyze_source_image fills in the dark, mid and light fields.
        auto field = [&](int row, char const* text, hv::lineedit*& edit, QString const* initial) {
            grid->addWidget(label(text), row, 0, Qt::AlignLeft);
            edit = initial ? new hv::lineedit(*initial, nullptr) : new hv::lineedit(nullptr);
            grid->addWidget(edit, row, 1);
        };
        // These fields start from config's current values, so pressing Apply at once writes the
        // same numbers back.
        QString const c_max = QString::number(config.desaturate_colors_c_max);
        QString const c_min = QString::number(config.boost_colors_c_min);
        QString const start = QString::number(config.saturated_c_start);
        QString const stop = QString::number(config.saturated_c_stop);
        QString const zero = "0";
        field(1, "Desaturate Colors at C <", edit_desaturate_colors_c_max, &c_max);
        field(2, "Boost Colors for C >=", edit_boost_colors_c_min, &c_min);
        field(3, "Saturated C Start", edit_saturated_c_start, &start);
        field(4, "Saturated C Stop", edit_saturated_c_stop, &stop);
        field(5, "Desaturate C Dark", edit_desaturate_c_dark, nullptr);
        field(6, "Desaturate C Mid", edit_desaturate_c_mid, nullptr);
        field(7, "Desaturate C Light", edit_desaturate_c_light, nullptr);
        field(8, "Offset Tint C", edit_offset_tint_c, &zero);
        apply_button = new hv::button_dark("Apply", nullptr);
        grid->addWidget(apply_button, 9, 0, 1, 2);
        auto* debug_panel = new hv::panel(grid, false, nullptr);
        // Hidden, yet update_configuration reads every field on each call, so these values still
        // shape the LUT.
        debug_panel->setVisible(false);
        column->addWidget(debug_panel, 0);
    }

    // The tint has no check box, so moving its fader only triggers an update.
    fader_tint->on_value_changed = [this](float) { update_configuration(); };
    // A fader moved with its box unticked ticks the box before the update, so
    // the update already applies the setting the user is changing.
    auto tick_and_update = [this](hv::checkbox* box) {
        return [this, box](float) {
            // setChecked does not emit clicked, so the clicked connection below stays silent and
            // the update runs only once.
            if (!box->isChecked())
                box->setChecked(true);
            update_configuration();
        };
    };
    fader_protect_contrasts->on_value_changed = tick_and_update(checkbox_protect_contrasts);
    fader_protect_skin_tones->on_value_changed = tick_and_update(checkbox_protect_skin_tones);
    fader_boost_skin_tones->on_value_changed = tick_and_update(checkbox_boost_skin_tones);

    // clicked fires only on user clicks, not on the setChecked calls made by the fader callbacks.
    for (hv::checkbox* box : { checkbox_exclude_skin_tones, checkbox_boost_skin_tones, checkbox_protect_contrasts,
             checkbox_protect_saturated_colors, checkbox_protect_skin_tones, checkbox_one_color_look })
        connect(box, &QCheckBox::clicked, this, [this] { update_configuration(); });
    connect(apply_button, &QPushButton::clicked, this, [this] { update_configuration(); });
}

void MainWindow::update_configuration()
{
    // The old values are kept so that, at the end, reanalysis can be limited to the changes that
    // affect it.
    bool const used_skin_tones = config.use_skin_tones_for_tint;
    int const offset_tint_c = config.offset_tint_c;

    config.use_skin_tones_for_tint = !checkbox_exclude_skin_tones->isChecked();
    // Each divisor matches its fader's range: 1000 for tint and contrasts, 100 for the skin-tone
    // faders.
    config.tint_amount = float(fader_tint->value()) / 1000.0f;
    config.protect_skin_tones = checkbox_protect_skin_tones->isChecked();
    config.protect_skin_tones_amount = float(fader_protect_skin_tones->value()) / 100.0f;
    config.boost_skin_tones = checkbox_boost_skin_tones->isChecked();
    config.boost_skin_tones_amount = float(fader_boost_skin_tones->value()) / 100.0f;
    config.protect_contrasts = checkbox_protect_contrasts->isChecked();
    config.protect_contrasts_amount = float(fader_protect_contrasts->value()) / 1000.0f;
    config.protect_saturated_colors = checkbox_protect_saturated_colors->isChecked();
    config.one_color_look = checkbox_one_color_look->isChecked();

    // toInt gives 0 for empty or non-numeric text, so such a field silently sets its value to 0.
    config.desaturate_colors_c_max = edit_desaturate_colors_c_max->text().toInt();
    config.boost_colors_c_min = edit_boost_colors_c_min->text().toInt();

    // Compared with the new values so that an unchanged C range keeps the mask built earlier.
    int const saturated_start = config.saturated_c_start;
    int const saturated_stop = config.saturated_c_stop;
    config.saturated_c_start = edit_saturated_c_start->text().toInt();
    config.saturated_c_stop = edit_saturated_c_stop->text().toInt();
    if (config.saturated_c_start != saturated_start || config.saturated_c_stop != saturated_stop)
        mask_select_saturated = hv::build_protect_saturated_mask(config.saturated_c_start, config.saturated_c_stop);

    config.desaturate_c_dark = edit_desaturate_c_dark->text().toInt();
    config.desaturate_c_mid = edit_desaturate_c_mid->text().toInt();
    config.desaturate_c_light = edit_desaturate_c_light->text().toInt();
    config.offset_tint_c = edit_offset_tint_c->text().toInt();

    // The analysis runs before update_lut, so the new LUT already uses fresh analysis_results.
    if (config.use_skin_tones_for_tint != used_skin_tones || config.offset_tint_c != offset_tint_c)
        analyze_source_image();
    update_lut();
    update_preview();
}

void MainWindow::analyze_source_image()
{
    // With no source image, both the analysis and the field refresh are skipped, leaving
    // analysis_results and the fields unchanged.
    if (!image_source.impl)
        return;
    ::analyze_source_image(image_source.access_argb32(), config, analysis_results, std::cout);
    // Copies config's current values into the debug fields; update_configuration reads these
    // fields back into config, so stale text there would overwrite them.
    edit_desaturate_colors_c_max->setText(QString::number(config.desaturate_colors_c_max));
    edit_desaturate_c_dark->setText(QString::number(config.desaturate_c_dark));
    edit_desaturate_c_mid->setText(QString::number(config.desaturate_c_mid));
    edit_desaturate_c_light->setText(QString::number(config.desaturate_c_light));
}

// The config parameter shadows the member, while analysis_results and mask_select_saturated still
// come from the window.
hv::lut_rgba_variable MainWindow::image_to_lut(hv::image_unified<hv::image_freeimage>& source, tw_config const& config)
{
    return ::image_to_lut(source.access_argb32(), config, analysis_results, mask_select_saturated);
}
