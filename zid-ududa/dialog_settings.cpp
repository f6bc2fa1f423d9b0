/*
 * Builds the settings dialog's widgets inside one hv::panel, fills them from the QSettings keys,
 * and only then connects them, so that every click or new choice calls save_settings, which writes
 * all seven keys back at once. The Photoshop version section appears only when a photoshop_api is
 * given and it returns a selector. Without that section, the language section moves up to take its
 * rows. Since values are set before any connection exists, building the dialog stores nothing.
 */
#include "dialog_settings.h"

#include "hv/gui/checkbox.h"
#include "hv/gui/combobox.h"
#include "hv/gui/language.h"
#include "hv/gui/panel.h"
#include "photoshop/photoshop_api.h"

#include <QGridLayout>
#include <QLabel>
#include <QSettings>

dialog_settings::dialog_settings(QSettings* settings_, hv::photoshop_api* photoshop, QWidget* parent)
    : QDialog(parent)
    , settings(settings_)
{
    // The light text of the dark theme needs the dark ground of the other
    // windows; tool tips take the theme's look as everywhere else.
    setStyleSheet("QDialog{background-color: rgb(47,47,47);}*{color: rgb(198,213,210);}"
                  "QToolTip{border:1px solid rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}");
    setWindowTitle(tr("Settings"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowMinimizeButtonHint
        & ~Qt::WindowMaximizeButtonHint & ~Qt::WindowFullscreenButtonHint);

    QFont section_font("FreeSansBold");
    section_font.setWeight(75);
    section_font.setPointSize(14);
    auto section = [&](QString const& text) {
        auto* const label = new QLabel(text);
        label->setFont(section_font);
        return label;
    };

    // The outer grid has no margins, so the panel fills the whole dialog; the inner grid holds the
    // padding and the spacing between sections.
    auto* const outer = new QGridLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* const inner = new QGridLayout;
    inner->setContentsMargins(20, 10, 20, 10);
    inner->setVerticalSpacing(15);
    inner->setHorizontalSpacing(4);
    outer->addWidget(new hv::panel(inner, false, this), 0, 0);

    inner->addWidget(section(tr("Export Options")), 0, 0);
    // On a first run, with no keys stored, 3dl and cube 17 start ticked and the other formats
    // start unticked.
    checkbox_3dl = new hv::checkbox(tr("3dl"), this, settings->value("save_lut_3dl", true).toBool());
    checkbox_cube17 = new hv::checkbox(tr("cube 17"), this, settings->value("save_lut_cube17", true).toBool());
    checkbox_cube32 = new hv::checkbox(tr("cube 32"), this, settings->value("save_lut_cube32", false).toBool());
    checkbox_mga = new hv::checkbox(tr("mga"), this, settings->value("save_lut_mga", false).toBool());
    checkbox_fernwick = new hv::checkbox(tr("Fernwick"), this, settings->value("save_lut_fw", false).toBool());
    // The checkboxes take rows 1 to 5, and row 6 stays empty as a 10 pixel gap before the colour
    // space section.
    int row = 1;
    for (hv::checkbox* box : { checkbox_3dl, checkbox_cube17, checkbox_cube32, checkbox_mga, checkbox_fernwick })
        inner->addWidget(box, row++, 0);
    inner->setRowMinimumHeight(6, 10);

    QString const colorspace_tip = tr("Source and Target image will be converted to this colorspace so that LUTs "
                                      "applied to viedos or images with this color profile have the same effect as "
                                      "the Tonewright preview function.");
    QLabel* const colorspace_label = section(tr("Working Colorspace"));
    colorspace_label->setToolTip(colorspace_tip);
    inner->addWidget(colorspace_label, 7, 0);
    combobox_colorspace = new hv::combobox(true, this);
    combobox_colorspace->setEditable(false);
    combobox_colorspace->setToolTip(colorspace_tip);
    // Each item's data is the value stored under working_colorspace, and it differs from the shown
    // text; the last item, Don't convert, stores an empty string.
    combobox_colorspace->addItem("sRGB", QString("sRGB"));
    combobox_colorspace->addItem("Adobe RGB", QString("AdobeRGB"));
    combobox_colorspace->addItem("Rec. 709", QString("Rec.709"));
    combobox_colorspace->addItem("Rec. 2020", QString("Rec.2020"));
    combobox_colorspace->addItem(tr("Don't convert"), QString(""));
    inner->addWidget(combobox_colorspace, 8, 0);
    inner->setRowMinimumHeight(9, 10);

    // Row is where the language section starts: 10 without a version selector, or 13 when the
    // selector takes rows 10 to 12.
    row = 10;
    photoshop_version_selector = photoshop
        ? photoshop->create_version_selector(settings, false, false, hv::photoshop_api::default_ps_version_key, nullptr)
        : nullptr;
    if (photoshop_version_selector) {
        inner->addWidget(section(tr("Photoshop Version")), 10, 0);
        inner->addWidget(photoshop_version_selector, 11, 0);
        inner->setRowMinimumHeight(12, 10);
        row = 13;
    }

    inner->addWidget(section(tr("Language")), row, 0);
    combobox_language = new hv::combobox(true, this);
    combobox_language->setEditable(false);
    combobox_language->addItem("English", QString("en"));
    combobox_language->addItem("Deutsch", QString("de"));
    inner->addWidget(combobox_language, row + 1, 0);
    // The stretching row under the language box takes any extra height, so the sections stay
    // packed at the top.
    inner->setRowStretch(row + 2, 1);

    // Chosen before anything is connected, so that opening the dialog stores
    // nothing.
    int const colorspace = combobox_colorspace->findData(settings->value("working_colorspace").toString());
    // findData gives -1 for a value that matches no item, and then the last item, Don't convert,
    // is chosen; a stored Rec.709 gives index 2.
    combobox_colorspace->setCurrentIndex(colorspace >= 0 ? colorspace : combobox_colorspace->count() - 1);
    // A language suffix of de selects Deutsch; anything else selects English.
    combobox_language->setCurrentIndex(hv::get_language_suffix("lang") == "de" ? 1 : 0);

    // The dialog keeps its content's size hint plus 20 pixels of height and cannot be resized.
    setFixedSize(sizeHint() + QSize(0, 20));

    for (hv::checkbox* box : { checkbox_3dl, checkbox_mga, checkbox_fernwick })
        connect(box, &QCheckBox::clicked, this, &dialog_settings::save_settings);
    // The two cube sizes share one file name, so ticking one unticks the other.
    auto exclusive = [this](hv::checkbox* ticked, hv::checkbox* other) {
        // The other box is cleared before saving, so the two cube sizes are never stored as both
        // true. setChecked does not emit clicked, so the other box's handler does not run.
        // Unticking a box leaves the other one unchanged.
        connect(ticked, &QCheckBox::clicked, this, [this, ticked, other] {
            if (ticked->isChecked())
                other->setChecked(false);
            save_settings();
        });
    };
    exclusive(checkbox_cube17, checkbox_cube32);
    exclusive(checkbox_cube32, checkbox_cube17);
    // currentIndexChanged also fires on changes made by code, which is why the current indexes
    // were set before this line.
    for (hv::combobox* box : { combobox_colorspace, combobox_language })
        connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &dialog_settings::save_settings);
}

dialog_settings::~dialog_settings() = default;

// Writes every key, not only the one that changed, so the stored values always match the widgets
// as a whole.
void dialog_settings::save_settings() const
{
    settings->setValue("save_lut_3dl", checkbox_3dl->isChecked());
    settings->setValue("save_lut_cube17", checkbox_cube17->isChecked());
    settings->setValue("save_lut_cube32", checkbox_cube32->isChecked());
    settings->setValue("save_lut_mga", checkbox_mga->isChecked());
    settings->setValue("save_lut_fw", checkbox_fernwick->isChecked());
    settings->setValue("working_colorspace", combobox_colorspace->currentData().toString());
    settings->setValue("lang", combobox_language->currentData().toString());
}
