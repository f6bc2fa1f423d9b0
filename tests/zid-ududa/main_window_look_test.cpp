// The look controls of the window: each control's way into the settings
// record, the faders that tick their boxes, and which changes re-run the
// source analysis or rebuild the saturated-colour mask.
#include "main_window.h"

#include "engine/look_state.h"

#include "hv/gui/button_dark.h"
#include "hv/gui/checkbox.h"
#include "hv/gui/fader.h"
#include "hv/gui/lineedit.h"
#include "hv/lut/lut_masks.h"
#include "support/answering_prompts.h"
#include "support/exiftool_files.h"
#include "support/stream_capture.h"
#include "support/window_driving.h"
#include "support/window_settings.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Registering the environment at namespace scope runs the call during static initialisation, so
// GoogleTest sets it up once before the first test and tears it down after the last; the pointer
// is kept only to make that call happen.
testing::Environment* const exiftool_env = testing::AddGlobalTestEnvironment(new tw_test::exiftool_environment);

// fader() finds a control by its exact tool tip, so each of these texts has to match the window's
// tip word for word, line breaks included, or the lookup finds no fader.
QString const tip_tint = "This adjusts the strength of the tint which is calculated from the source image.";
QString const tip_skin = "Tinted skin tones can look unnatural and are not wanted in some cases. With this slider you "
                         "can remove unwanted tinting in the skin tone range.";
QString const tip_boost = "Especially with Teal & Orange looks it is often desirable to boost skin tones to create a "
                          "better color contrast with the blue-green hues.";
QString const tip_contrasts
    = "If the black- and white-points of the source image are not at 0% and 100% the reduced contrast range will be "
      "transferred to the target image. With this slider you can protect the contrasts.\n0%: Contrasts of the source "
      "image will be fully transferred.\n100%: No contrast changes in the target image.\n>100%: Contrasts in the "
      "target image will be boosted independently of the source image.";

// Members are built in declaration order before SetUp runs, so the settings and the prompt answers
// are in place before the window is made, and they are destroyed after it.
class look_controls : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here ends SetUp, and GoogleTest then skips the test body, so no test
        // runs against settings that are not valid.
        ASSERT_TRUE(settings.valid());
        window = std::make_unique<MainWindow>(nullptr);
        // Showing the window lays it out, so the drag helpers work on real widget sizes; the range
        // test drags by twice the fader's width.
        window->show();
        // The debug fields in the order the panel lists them.
        fields = window->findChildren<hv::lineedit*>();
        // The tables address the debug fields by position (0 to 7), so a different count would
        // move every index onto the wrong field; failing here stops that early.
        ASSERT_EQ(fields.size(), 8);
        apply = tw_test::child_with_text<hv::button_dark>(*window, "Apply");
        ASSERT_NE(apply, nullptr);
    }

    // Both lookups search the window again on every call and keep nothing between calls.
    hv::fader_long* fader(QString const& tip) { return tw_test::child_with_tool_tip<hv::fader_long>(*window, tip); }
    hv::checkbox* box(QString const& text) { return tw_test::child_with_text<hv::checkbox>(*window, text); }

    // Every field edit in these tests is committed by the Apply click, so the record is read only
    // after that click.
    void set_field(int index, QString const& text)
    {
        fields[index]->setText(text);
        apply->click();
    }

    // Everything the window prints while f runs.
    std::string printed(std::function<void()> const& f)
    {
        // The capture lives until the function returns, so everything f writes to std::cout is
        // collected and read before it is released.
        tw_test::stream_capture out(std::cout);
        f();
        return out.text.str();
    }

    tw_test::window_settings settings;
    tw_test::answering_prompts prompts;
    std::unique_ptr<MainWindow> window;
    QList<hv::lineedit*> fields;
    hv::button_dark* apply = nullptr;
};

} // namespace

// The rows run in order on one window, and each row sees the state the earlier rows left behind.
TEST_F(look_controls, each_control_sets_its_field_of_the_settings_record)
{
    // Bound once here; each row's getter reads through c after that row's action has run.
    tw_config const& c = window->configuration();
    // The state every start begins with.
    EXPECT_TRUE(c.use_skin_tones_for_tint);
    // EXPECT_EQ compares the floats exactly, so these literals have to equal the start values bit
    // for bit.
    EXPECT_EQ(c.tint_amount, 1.2f);
    EXPECT_EQ(c.protect_skin_tones_amount, 0.5f);
    EXPECT_EQ(c.boost_skin_tones_amount, 0.2f);
    EXPECT_EQ(c.protect_contrasts_amount, 1.0f);
    // Empty before the first analysis.
    EXPECT_EQ(c.desaturate_c_dark, 0);
    EXPECT_EQ(c.desaturate_c_mid, 0);
    EXPECT_EQ(c.desaturate_c_light, 0);

    // field widens each setting to double, so bools, ints and floats all share one column;
    // expected is compared in the same type.
    struct row {
        char const* control;
        std::function<void()> act;
        std::function<double()> field;
        double expected;
    };
    // click(box(...)) runs the box lookup while the table is built, so every widget is found
    // before the first action runs; only the click itself is deferred.
    auto click = [](QWidget* w) { return [w] { tw_test::click_box(w); }; };
    // The faders hold integers that the record scales down: the tint fader at 2500 reads back as
    // 2.5, so tint works in thousandths, while the skin faders work in hundredths (75 becomes
    // 0.75).
    auto move = [](hv::fader_long* f, float v) { return [f, v] { f->set_value(v, true); }; };
    // The thunk copies the text and the index, so it stays valid after the table's temporary
    // QStrings are gone.
    auto field = [this](int i, QString const& text) { return [this, i, text] { set_field(i, text); }; };
    // The order matters. The exclude box starts ticked, with use_skin_tones_for_tint true, so one
    // click gives 0. Each box row comes before its fader row: a fader ticks an unticked box, so
    // the reverse order would let the click untick it again. The last row reuses field 1 and
    // expects 0 in place of the 25 set earlier, so text that is not a number is stored as zero
    // rather than ignored.
    row const rows[] = {
        { "exclude skin tones", click(box("Exclude Skin Tones from Tint Color Calculation")),
            [&] { return c.use_skin_tones_for_tint; }, 0 },
        { "tint fader", move(fader(tip_tint), 2500), [&] { return c.tint_amount; }, 2.5f },
        { "protect skin box", click(box("Protect Skin Tones")), [&] { return c.protect_skin_tones; }, 1 },
        { "protect skin fader", move(fader(tip_skin), 75), [&] { return c.protect_skin_tones_amount; }, 0.75f },
        { "boost skin box", click(box("Boost Skin Tones")), [&] { return c.boost_skin_tones; }, 1 },
        { "boost skin fader", move(fader(tip_boost), 40), [&] { return c.boost_skin_tones_amount; }, 0.4f },
        { "contrasts box", click(box("Protect Contrasts")), [&] { return c.protect_contrasts; }, 1 },
        { "contrasts fader", move(fader(tip_contrasts), 1500), [&] { return c.protect_contrasts_amount; }, 1.5f },
        { "saturated box", click(box("Protect Saturated Colors")), [&] { return c.protect_saturated_colors; }, 1 },
        { "one color box", click(box("One Color Look")), [&] { return c.one_color_look; }, 1 },
        { "desaturate colors field", field(0, "17"), [&] { return c.desaturate_colors_c_max; }, 17 },
        { "boost colors field", field(1, "25"), [&] { return c.boost_colors_c_min; }, 25 },
        { "saturated start field", field(2, "30"), [&] { return c.saturated_c_start; }, 30 },
        { "saturated stop field", field(3, "60"), [&] { return c.saturated_c_stop; }, 60 },
        { "desaturate dark field", field(4, "9"), [&] { return c.desaturate_c_dark; }, 9 },
        { "desaturate mid field", field(5, "10"), [&] { return c.desaturate_c_mid; }, 10 },
        { "desaturate light field", field(6, "11"), [&] { return c.desaturate_c_light; }, 11 },
        { "offset tint field", field(7, "-3"), [&] { return c.offset_tint_c; }, -3 },
        { "a field that is no number", field(1, "2x"), [&] { return c.boost_colors_c_min; }, 0 },
    };
    for (row const& r : rows) {
        r.act();
        // The label names the row in the failure message, since the loop alone would not say which
        // control failed.
        EXPECT_EQ(r.field(), r.expected) << r.control;
    }
}

// A fader moved while its box is unticked ticks the box, and the update that
// comes with the move already applies the setting; a click that leaves the
// value as it was does the same.
TEST_F(look_controls, a_fader_ticks_its_box_and_the_setting_applies_at_once)
{
    struct row {
        QString tip;
        char const* box;
        // A member pointer lets one loop read a different bool in each row.
        bool tw_config::*flag;
    };
    // Only these three boxes have a fader of their own; the exclude, saturated and one-colour
    // boxes have none.
    for (row const& r : { row { tip_skin, "Protect Skin Tones", &tw_config::protect_skin_tones },
             row { tip_boost, "Boost Skin Tones", &tw_config::boost_skin_tones },
             row { tip_contrasts, "Protect Contrasts", &tw_config::protect_contrasts } }) {
        hv::fader_long* f = fader(r.tip);
        int const value = f->value();
        // A drag to offset 0 moves nothing, so it acts as a plain click, and the value has to stay
        // where it was.
        tw_test::drag_slider(f, 0);
        EXPECT_EQ(f->value(), value) << r.box;
        EXPECT_TRUE(box(r.box)->isChecked()) << r.box;
        // The flag is read from the record itself, so the box being ticked is not enough: the
        // setting has to have been applied as well.
        EXPECT_TRUE(window->configuration().*r.flag) << r.box;
    }
}

TEST_F(look_controls, only_the_skin_tone_exclusion_and_the_tint_offset_rerun_the_analysis)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Each channel stays in range, so qRgb clips nothing: red runs from 40 to 196 across the 40
    // columns (40 + 39 × 4), green from 60 to 147 down the 30 rows (60 + 29 × 3), and blue from 90
    // to 129.
    QImage source(40, 30, QImage::Format_ARGB32);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            source.setPixel(x, y, qRgb(40 + x * 4, 60 + y * 3, 90 + x));
    ASSERT_TRUE(source.save(folder.path() + "/source.png"));
    // This queued answer is the path the file dialog returns when the Load image click opens it.
    prompts.open_answers << folder.path() + "/source.png";
    std::string const loading = printed([&] {
        // Index 0 picks the first of the two buttons that share the "Load image" tip.
        QTest::mouseClick(tw_test::child_with_tool_tip<hv::button_dark>(*window, "Load image", 0), Qt::LeftButton);
    });
    // The analysis announces itself on std::cout; the same text is what analyses() looks for
    // below.
    ASSERT_NE(loading.find("Analyzing source image"), std::string::npos);
    // The analysis puts its thresholds into the debug fields.
    for (int i : { 0, 4, 5, 6 })
        EXPECT_EQ(fields[i]->text().toInt(),
            i == 0       ? window->configuration().desaturate_colors_c_max
                : i == 4 ? window->configuration().desaturate_c_dark
                : i == 5 ? window->configuration().desaturate_c_mid
                         : window->configuration().desaturate_c_light);
    // An empty field converts to 0 and would match a zero threshold, so this check makes sure the
    // analysis really wrote a value into the field.
    EXPECT_FALSE(fields[4]->text().isEmpty());

    // This reports only whether the message appeared, not how many times, so an action that
    // analysed twice would still count as 1.
    auto const analyses
        = [](std::string const& text) { return text.find("Analyzing source image") == std::string::npos ? 0 : 1; };
    struct row {
        char const* change;
        std::function<void()> act;
        int analysed;
    };
    // The rows build on each other: Apply with no change comes right after the tint offset was set
    // to 5, so it sends the same value again and must not re-analyse. The boost-colours threshold
    // is a debug field too, yet it does not re-run the analysis.
    row const rows[] = {
        { "one color look", [&] { tw_test::click_box(box("One Color Look")); }, 0 },
        { "protect saturated colors", [&] { tw_test::click_box(box("Protect Saturated Colors")); }, 0 },
        { "tint fader", [&] { fader(tip_tint)->set_value(800, true); }, 0 },
        { "exclude skin tones", [&] { tw_test::click_box(box("Exclude Skin Tones from Tint Color Calculation")); }, 1 },
        { "tint offset", [&] { set_field(7, "5"); }, 1 },
        { "apply without a change", [&] { apply->click(); }, 0 },
        { "boost colors threshold", [&] { set_field(1, "30"); }, 0 },
    };
    // printed captures each action's output on its own, so one row's analysis message cannot leak
    // into the next row's count.
    for (row const& r : rows)
        EXPECT_EQ(analyses(printed(r.act)), r.analysed) << r.change;
}

TEST_F(look_controls, the_saturated_colour_mask_is_rebuilt_only_when_its_band_changes)
{
    // A mask filled with a constant 0.25 marks an untouched mask, so it can be told apart from one
    // the window has rebuilt.
    hv::lut_mask<17> marked;
    marked.weights.fill(0.25f);
    // The test writes the same mask that Apply rebuilds, so any later change to it shows that the
    // window rebuilt it.
    mask_select_saturated = marked;
    // Apply with no field changed has to leave the marker in place.
    apply->click();
    EXPECT_EQ(mask_select_saturated.weights, marked.weights);
    // Moving the start to 35 rebuilds the mask over 35 to 50, so the stop was 50 before. Setting
    // the stop to 50 again changes nothing and keeps the marker; 70 rebuilds it over 35 to 70.
    set_field(2, "35");
    EXPECT_EQ(mask_select_saturated.weights, hv::build_protect_saturated_mask(35, 50).weights);
    mask_select_saturated = marked;
    set_field(3, "50");
    EXPECT_EQ(mask_select_saturated.weights, marked.weights);
    set_field(3, "70");
    EXPECT_EQ(mask_select_saturated.weights, hv::build_protect_saturated_mask(35, 70).weights);
}

// Each fader's range and default, as a user finds them by dragging to either
// end and by a right click, and what each end means for the look.
TEST_F(look_controls, faders_run_over_their_ranges)
{
    tw_config const& c = window->configuration();
    struct row {
        QString tip;
        int minimum, maximum, start;
        float tw_config::*field;
        // at_maximum is the record value at the top of the fader: 3000 maps to 3.0, 100 to 1.0 and
        // 2000 to 2.0, the same scales as in the first test.
        float at_maximum;
    } const rows[] = {
        { tip_tint, 0, 3000, 1200, &tw_config::tint_amount, 3.0f },
        { tip_skin, 0, 100, 50, &tw_config::protect_skin_tones_amount, 1.0f },
        { tip_boost, 0, 100, 20, &tw_config::boost_skin_tones_amount, 1.0f },
        { tip_contrasts, 0, 2000, 1000, &tw_config::protect_contrasts_amount, 2.0f },
    };
    for (row const& r : rows) {
        hv::fader_long* f = fader(r.tip);
        ASSERT_NE(f, nullptr);
        SCOPED_TRACE(r.maximum);
        EXPECT_EQ(f->value(), r.start);
        // Dragging twice the width past the end overshoots from any start point, so the value
        // clamps at the end. printed swallows whatever the window prints during the drag.
        printed([&] { tw_test::drag_slider(f, 2 * f->width()); });
        EXPECT_EQ(f->value(), r.maximum);
        EXPECT_EQ(c.*r.field, r.at_maximum);
        printed([&] { tw_test::drag_slider(f, -2 * f->width()); });
        EXPECT_EQ(f->value(), r.minimum);
        // Every fader's bottom end stores 0 in the record, whatever its scale.
        EXPECT_EQ(c.*r.field, 0.0f);
        // A right click puts the fader back to the value it started with.
        printed([&] { tw_test::right_click(f); });
        EXPECT_EQ(f->value(), r.start);
    }
}

// A check box changes its own switch of the look and no other.
TEST_F(look_controls, each_box_switches_only_its_own_setting)
{
    tw_config const& c = window->configuration();
    // The order of the flags here matches the order of boxes[], so index i names the same switch
    // in both.
    auto switches = [&c] {
        return std::vector<bool> { c.use_skin_tones_for_tint, c.protect_skin_tones, c.boost_skin_tones,
            c.protect_contrasts, c.protect_saturated_colors, c.one_color_look };
    };
    char const* const boxes[] = { "Exclude Skin Tones from Tint Color Calculation", "Protect Skin Tones",
        "Boost Skin Tones", "Protect Contrasts", "Protect Saturated Colors", "One Color Look" };
    // Each box is clicked twice. After the first click only its own flag may differ; the second
    // click has to restore the first state, so a box that also changed a neighbour would fail one
    // of the two vector comparisons.
    for (int i = 0; i < 6; ++i) {
        std::vector<bool> expected = switches();
        expected[size_t(i)] = !expected[size_t(i)];
        printed([&] { tw_test::click_box(box(boxes[i])); });
        EXPECT_EQ(switches(), expected) << boxes[i];
        printed([&] { tw_test::click_box(box(boxes[i])); });
        expected[size_t(i)] = !expected[size_t(i)];
        EXPECT_EQ(switches(), expected) << boxes[i] << " again";
    }
}
