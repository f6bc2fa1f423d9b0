/*
 * Tests the settings dialog against a private settings store: which check boxes and combo box
 * entries it shows for stored values, that opening writes nothing, that any change writes all
 * seven keys, that ticking one cube size unticks the other, and that its texts stand out from the
 * dark ground. The fixture's open builds a fresh dialog on the fixture's QSettings, indexes the
 * check boxes by their text and takes the two combo boxes in order. ticked and stored then read
 * the dialog's and the store's state back. Tests that open inside a loop rely on open replacing
 * those pointers each time.
 */
#include "dialog_settings.h"

#include "hv/gui/checkbox.h"
#include "hv/gui/combobox.h"
#include "hv/gui/language.h"
#include "support/private_settings.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QSettings>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <gtest/gtest.h>
#include <memory>

namespace {

class dialog_settings_test : public testing::Test {
protected:
    // Stops the test before it can touch real settings when the private folder is not valid.
    void SetUp() override { ASSERT_TRUE(isolated.valid()); }

    std::unique_ptr<dialog_settings> open()
    {
        // The dialog reads and writes through the fixture's settings object, the same one stored
        // reads back.
        auto dialog = std::make_unique<dialog_settings>(&settings, nullptr, nullptr);
        auto boxes = dialog->findChildren<hv::checkbox*>();
        // Keyed by label text, so a later open overwrites the entries with the new dialog's boxes.
        for (hv::checkbox* box : boxes)
            checkbox[box->text()] = box;
        auto selectors = dialog->findChildren<hv::combobox*>();
        EXPECT_EQ(boxes.size(), 5);
        EXPECT_EQ(selectors.size(), 2);
        // Colour space is the first selector and language the second; value gives nullptr, not a
        // failure, when one is missing.
        colorspace = selectors.value(0);
        language = selectors.value(1);
        return dialog;
    }

    // The check boxes' states in the order of the dialog.
    std::vector<bool> ticked() const
    {
        std::vector<bool> states;
        for (const char* text : { "3dl", "cube 17", "cube 32", "mga", "Fernwick" })
            states.push_back(checkbox.value(text)->isChecked());
        return states;
    }

    QVariantMap stored() const
    {
        QVariantMap values;
        // Every key is read back, so keys that should not have been written show up as
        // differences.
        for (QString const& key : settings.allKeys())
            values[key] = settings.value(key);
        return values;
    }

    // Built before settings, since members are constructed in declaration order, so the private
    // folder is in place when QSettings is created.
    tw_test::private_settings isolated;
    QSettings settings;

public:
    // Public so the row lambdas of every_change_stores_all_seven_keys can reach them through a
    // fixture reference.
    QMap<QString, hv::checkbox*> checkbox;
    hv::combobox* colorspace = nullptr;
    hv::combobox* language = nullptr;
};

} // namespace

TEST_F(dialog_settings_test, defaults_are_shown_and_opening_stores_nothing)
{
    auto const dialog = open();
    // Defaults: 3dl and cube 17 ticked, the rest off.
    EXPECT_EQ(ticked(), (std::vector<bool> { true, true, false, false, false }));
    EXPECT_EQ(colorspace->currentText(), "Don't convert");
    // The default language follows the suffix hv::get_language_suffix gives for "lang".
    EXPECT_EQ(language->currentText(), hv::get_language_suffix("lang") == "de" ? "Deutsch" : "English");
    // Showing the defaults must not write them.
    EXPECT_TRUE(settings.allKeys().isEmpty());
    EXPECT_EQ(dialog->windowTitle(), "Settings");
    EXPECT_FALSE(dialog->windowFlags()
        & (Qt::WindowContextHelpButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
}

TEST_F(dialog_settings_test, stored_values_choose_the_entries)
{
    struct row {
        const char* colorspace;
        const char* lang;
        const char* shown_colorspace;
        const char* shown_language;
    };
    // Colour space names match exactly: lower-case "adobergb" and an empty string fall back to
    // Don't convert; "fr" and upper-case "DE" show English.
    row const rows[] = {
        { "sRGB", "de", "sRGB", "Deutsch" },
        { "AdobeRGB", "en", "Adobe RGB", "English" },
        { "Rec.709", "fr", "Rec. 709", "English" },
        { "Rec.2020", "DE", "Rec. 2020", "English" },
        { "adobergb", "de", "Don't convert", "Deutsch" },
        { "", "de", "Don't convert", "Deutsch" },
    };
    for (row const& r : rows) {
        settings.setValue("working_colorspace", r.colorspace);
        settings.setValue("lang", r.lang);
        // The same check box values apply in every row: 3dl off and mga on, with the cube defaults
        // kept.
        settings.setValue("save_lut_3dl", false);
        settings.setValue("save_lut_mga", true);
        // Each pass opens a new dialog, replacing the pointers the previous one left.
        auto const dialog = open();
        EXPECT_EQ(colorspace->currentText(), r.shown_colorspace) << r.colorspace;
        EXPECT_EQ(language->currentText(), r.shown_language) << r.lang;
        EXPECT_EQ(ticked(), (std::vector<bool> { false, true, false, true, false }));
    }
}

TEST_F(dialog_settings_test, ticking_one_cube_size_unticks_the_other_and_stores_all_keys)
{
    // An unknown colour space shows as Don't convert and is written back as an empty string at the
    // first change.
    settings.setValue("working_colorspace", "unknown");
    settings.setValue("lang", "de");
    auto const dialog = open();

    // Ticking cube 32 unticks cube 17, and all seven keys are written, not only the changed ones.
    checkbox["cube 32"]->click();
    EXPECT_EQ(ticked(), (std::vector<bool> { true, false, true, false, false }));
    EXPECT_EQ(stored(),
        (QVariantMap { { "save_lut_3dl", true }, { "save_lut_cube17", false }, { "save_lut_cube32", true },
            { "save_lut_mga", false }, { "save_lut_fw", false }, { "working_colorspace", "" }, { "lang", "de" } }));

    checkbox["cube 17"]->click();
    EXPECT_EQ(ticked(), (std::vector<bool> { true, true, false, false, false }));
    EXPECT_FALSE(settings.value("save_lut_cube32").toBool());

    // Both sizes may be switched off.
    checkbox["cube 17"]->click();
    EXPECT_EQ(ticked(), (std::vector<bool> { true, false, false, false, false }));
    EXPECT_FALSE(settings.value("save_lut_cube17").toBool());
    EXPECT_FALSE(settings.value("save_lut_cube32").toBool());
}

TEST_F(dialog_settings_test, every_change_stores_all_seven_keys)
{
    struct row {
        const char* change;
        std::function<void(dialog_settings_test&)> act;
        QVariantMap expected;
    };
    // What the store holds after one change from a start with only lang=en stored: the defaults
    // plus that change.
    QVariantMap const defaults { { "save_lut_3dl", true }, { "save_lut_cube17", true }, { "save_lut_cube32", false },
        { "save_lut_mga", false }, { "save_lut_fw", false }, { "working_colorspace", "" }, { "lang", "en" } };
    // Copies the defaults with one key replaced, giving each row's expectation.
    auto with = [&defaults](QString const& key, QVariant const& value) {
        QVariantMap m = defaults;
        m[key] = value;
        return m;
    };
    row const rows[] = {
        { "3dl", [](dialog_settings_test& t) { t.checkbox["3dl"]->click(); }, with("save_lut_3dl", false) },
        { "mga", [](dialog_settings_test& t) { t.checkbox["mga"]->click(); }, with("save_lut_mga", true) },
        { "Fernwick", [](dialog_settings_test& t) { t.checkbox["Fernwick"]->click(); }, with("save_lut_fw", true) },
        { "colour space", [](dialog_settings_test& t) { t.colorspace->setCurrentIndex(2); },
            with("working_colorspace", "Rec.709") },
        { "language", [](dialog_settings_test& t) { t.language->setCurrentText("Deutsch"); }, with("lang", "de") },
    };
    for (row const& r : rows) {
        // Each row starts from an empty store, so only its own change differs from the defaults.
        settings.clear();
        settings.setValue("lang", "en");
        auto const dialog = open();
        r.act(*this);
        EXPECT_EQ(stored(), r.expected) << r.change;
        // The colour space is stored as a string even when empty.
        EXPECT_EQ(settings.value("working_colorspace").type(), QVariant::String) << r.change;
    }
}

namespace {

// WCAG's contrast ratio of two colours: 1 for equal ones, 21 for black on
// white; 4.5 is the least for body text.
double contrast(QColor a, QColor b)
{
    auto luminance = [](QColor c) {
        // Turns an sRGB channel into linear light: a straight scale below 0.03928, a 2.4 power
        // curve above it.
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        // Weights the linear channels into relative luminance, green counting most.
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    double const la = luminance(a), lb = luminance(b);
    // The 0.05 added to both keeps black from giving a zero divisor: white on black gives 1.05 /
    // 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

// Every heading and check box text stands out from what is painted behind
// it: the dialog takes the dark ground of the rest of the program.
TEST_F(dialog_settings_test, texts_are_legible_on_the_dark_ground)
{
    auto const dialog = open();
    dialog->show();
    QImage const shot = dialog->grab().toImage();
    QList<QWidget*> texts;
    for (QLabel* label : dialog->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts << label;
    for (hv::checkbox* box : checkbox)
        texts << box;
    // Eight texts: three non-empty labels and the five check boxes.
    ASSERT_EQ(texts.size(), 8);
    for (QWidget* text : texts) {
        // The ground is what most of the widget's pixels show: where its text
        // ends depends on the fonts at hand.
        QRect const area(text->mapTo(dialog.get(), QPoint(0, 0)), text->size());
        std::map<QRgb, int> counts;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                ++counts[shot.pixel(x, y)];
        // The most frequent pixel colour wins; on a tie max_element keeps the first, which is the
        // lowest QRgb in the map.
        QColor const painted(std::max_element(counts.begin(), counts.end(), [](auto const& a, auto const& b) {
            return a.second < b.second;
        })->first);
        // The ink comes from the widget's palette, not from the pixels, so font rendering does not
        // affect it.
        QColor const ink = text->palette().color(text->foregroundRole());
        std::string const name = (qobject_cast<QLabel*>(text) ? qobject_cast<QLabel*>(text)->text()
                                                              : qobject_cast<QCheckBox*>(text)->text())
                                     .toStdString();
        // Every text uses this one light ink.
        EXPECT_EQ(ink, QColor(198, 213, 210)) << name;
        EXPECT_GE(contrast(ink, painted), 4.5) << name << " on " << painted.name().toStdString();
    }
}
