/*
 * Tests that the helper reads the display profile an X server publishes on its root window, byte
 * for byte. The fixture starts one Xvfb server for the whole suite and, for each test, points
 * DISPLAY at it and restores the old value afterwards. set_root_property writes or deletes the
 * _ICC_PROFILE property over its own xcb connection before the helper is asked. The last two tests
 * need no server: one checks the change signal and one checks the text readers against profiles
 * built in memory with Little CMS.
 */
#include "hv/core/qstring_stream.h"
#include "hv/io/monitor_profile_helper.h"
#include "support/icc_bytes.h"
#include "support/text_file.h"
#include "support/xvfb_server.h"

#include <QByteArray>
#include <QFile>
#include <QWidget>
#include <gtest/gtest.h>
#include <lcms2.h>
#include <memory>
#include <vector>
#include <xcb/xcb.h>

namespace {

using profile_ptr = std::unique_ptr<void, int (*)(cmsHPROFILE)>;

// The profile is closed with cmsCloseProfile when the pointer goes out of scope; a null profile is
// never passed to it.
profile_ptr own(cmsHPROFILE profile) { return profile_ptr(profile, cmsCloseProfile); }

// The profile's bytes as the root-window property carries them.
QByteArray profile_bytes(cmsHPROFILE profile)
{
    std::vector<unsigned char> const bytes = tw_test::profile_bytes(profile);
    return QByteArray(reinterpret_cast<char const*>(bytes.data()), static_cast<int>(bytes.size()));
}

// An sRGB profile carrying a tone curve table large enough that the property
// must be read in several requests.
QByteArray large_profile()
{
    auto profile = own(cmsCreate_sRGBProfile());
    std::vector<cmsUInt16Number> table(60000);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<cmsUInt16Number>(i * 65535 / (table.size() - 1));
    cmsToneCurve* curve
        = cmsBuildTabulatedToneCurve16(nullptr, static_cast<cmsUInt32Number>(table.size()), table.data());
    // About 120000 bytes of table make the property too large for a single read.
    cmsWriteTag(profile.get(), cmsSigGrayTRCTag, curve);
    // cmsWriteTag keeps its own copy of the curve, so it can be freed here.
    cmsFreeToneCurve(curve);
    return profile_bytes(profile.get());
}

class display_profile : public testing::Test {
protected:
    // A single server serves every test in the suite.
    static void SetUpTestSuite() { server = std::make_unique<tw_test::xvfb_server>(); }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override
    {
        if (server->display().isEmpty())
            FAIL() << "Xvfb did not start";
        // Whether DISPLAY was set is kept apart from its value, so TearDown can tell an empty
        // variable from one that was never set.
        saved_display = qgetenv("DISPLAY");
        had_display = qEnvironmentVariableIsSet("DISPLAY");
        qputenv("DISPLAY", server->display().toUtf8());
    }

    void TearDown() override
    {
        if (had_display)
            qputenv("DISPLAY", saved_display);
        else
            qunsetenv("DISPLAY");
    }

    // Sets (or with null data deletes) a root-window property the way a
    // colour management daemon publishes a display profile.
    void set_root_property(const char* name, QByteArray const& data, bool remove = false)
    {
        // Each call opens a connection of its own and closes it before returning.
        xcb_connection_t* c = xcb_connect(server->display().toUtf8().constData(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(c));
        xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        xcb_intern_atom_reply_t* atom
            = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
        ASSERT_NE(atom, nullptr);
        if (remove)
            xcb_delete_property(c, root, atom->atom);
        else
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom->atom, XCB_ATOM_CARDINAL, 8,
                static_cast<uint32_t>(data.size()), data.constData());
        free(atom);
        // The reply comes only after the server has handled the earlier requests, so the property
        // is in place before the helper reads it.
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        xcb_disconnect(c);
    }

    static std::unique_ptr<tw_test::xvfb_server> server;
    QByteArray saved_display;
    bool had_display = false;
};

std::unique_ptr<tw_test::xvfb_server> display_profile::server;

TEST_F(display_profile, reads_the_root_window_profile_byte_for_byte)
{
    // The large profile checks that a property read in several requests is put back together in
    // order.
    for (QByteArray const& published : { tw_test::file_contents(":/data/icc/AdobeRGB1998.icc"), large_profile() }) {
        ASSERT_FALSE(published.isEmpty());
        set_root_property("_ICC_PROFILE", published);
        hv::monitor_profile_helper helper;
        auto profile = own(helper.get_primary_display_profile());
        ASSERT_NE(profile.get(), nullptr);
        // Little CMS writes untouched tags back as it read them.
        EXPECT_EQ(profile_bytes(profile.get()), published);
    }
}

TEST_F(display_profile, exact_bytes_of_a_published_profile_reach_lcms)
{
    QByteArray published = tw_test::file_contents(":/data/icc/ITU-R_BT2020.icc");
    set_root_property("_ICC_PROFILE", published);
    auto profile = own(hv::monitor_profile_helper().get_primary_display_profile());
    ASSERT_NE(profile.get(), nullptr);
    EXPECT_EQ(hv::monitor_profile_helper::get_profile_description(profile.get()), "ITU-R BT.2020");
    cmsUInt8Number id[16];
    cmsGetHeaderProfileID(profile.get(), id);
    // Bytes 84 to 99 of an ICC header hold the profile ID, so a match shows that the header
    // reached Little CMS unchanged.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(id), 16), published.mid(84, 16));
}

TEST_F(display_profile, no_property_or_unusable_bytes_give_no_profile)
{
    // The property is deleted first, so nothing left by an earlier test is read.
    set_root_property("_ICC_PROFILE", {}, true);
    hv::monitor_profile_helper helper;
    EXPECT_EQ(helper.get_primary_display_profile(), nullptr);

    set_root_property("_ICC_PROFILE", QByteArray("not a profile at all"));
    EXPECT_EQ(helper.get_primary_display_profile(), nullptr);

    // With no DISPLAY there is no server to ask; TearDown restores the variable.
    qunsetenv("DISPLAY");
    EXPECT_EQ(helper.get_primary_display_profile(), nullptr);
}

TEST_F(display_profile, widget_on_the_only_screen_gets_the_main_profile)
{
    QByteArray published = tw_test::file_contents(":/data/icc/ITU-R_BT709.icc");
    set_root_property("_ICC_PROFILE", published);
    hv::monitor_profile_helper helper;
    QWidget widget;
    widget.setGeometry(10, 10, 100, 80);
    bool found = false;
    auto profile = own(helper.get_display_profile(&widget, &found));
    EXPECT_TRUE(found);
    ASSERT_NE(profile.get(), nullptr);
    EXPECT_EQ(hv::monitor_profile_helper::get_profile_description(profile.get()), "ITU-R BT.709");

    // This geometry lies outside the only screen, so no profile is found and found stays false.
    widget.setGeometry(100000, 100000, 10, 10);
    found = false;
    EXPECT_EQ(helper.get_display_profile(&widget, &found), nullptr);
    EXPECT_FALSE(found);
}

TEST(monitor_profile_helper, window_moved_stays_silent_while_the_screen_is_unchanged)
{
    hv::monitor_profile_helper helper;
    int emitted = 0;
    // The slot closes every profile it receives; none should arrive while the widget stays on the
    // same screen.
    QObject::connect(&helper, &hv::monitor_profile_helper::profile_changed, [&](cmsHPROFILE profile, QString) {
        ++emitted;
        cmsCloseProfile(profile);
    });
    QWidget widget;
    helper.window_moved(&widget);
    helper.window_moved(&widget);
    EXPECT_EQ(emitted, 0);
}

TEST(monitor_profile_helper, profile_texts)
{
    auto profile = own(cmsCreate_sRGBProfile());
    auto write_text = [&](cmsTagSignature tag, const char* text) {
        cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
        cmsMLUsetASCII(mlu, "en", "US", text);
        cmsWriteTag(profile.get(), tag, mlu);
        cmsMLUfree(mlu);
    };
    write_text(cmsSigDeviceMfgDescTag, "Halvern Test Maker");
    write_text(cmsSigDeviceModelDescTag, "Panel 27");
    write_text(cmsSigCopyrightTag, "Free to use");
    // An empty description reads back as an empty QString, as a null profile does below.
    write_text(cmsSigProfileDescriptionTag, "");

    EXPECT_EQ(hv::monitor_profile_helper::get_profile_manufacturer(profile.get()), "Halvern Test Maker");
    EXPECT_EQ(hv::monitor_profile_helper::get_profile_model(profile.get()), "Panel 27");
    EXPECT_EQ(hv::monitor_profile_helper::get_profile_copyright(profile.get()), "Free to use");
    EXPECT_EQ(hv::monitor_profile_helper::get_profile_description(profile.get()), QString());
    EXPECT_EQ(hv::monitor_profile_helper::get_profile_description(nullptr), QString());

    // A placeholder has no tags at all, so the model text is empty.
    auto bare = own(cmsCreateProfilePlaceholder(nullptr));
    EXPECT_EQ(hv::monitor_profile_helper::get_profile_model(bare.get()), QString());
}

} // namespace
