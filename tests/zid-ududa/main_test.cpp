// The program as a user starts it: the built binary on a private X server
// (the real xcb platform), found by its top-level window, driven by clicks and
// keys sent to it, photographed from the screen itself (the root window, as a
// user sees it) and closed through the window manager's close request.
#include "support/text_file.h"
#include "support/xvfb_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <vector>
#include <xcb/xcb.h>
#include <zlib.h>

namespace {

struct x_window {
    xcb_window_t id = 0;
    QRect geometry;
    QSize minimum;
};

template <typename Reply>
using reply_ptr = std::unique_ptr<Reply, decltype(&free)>;

template <typename Reply>
reply_ptr<Reply> own(Reply* reply)
{
    return reply_ptr<Reply>(reply, &free);
}

class x_client {
public:
    explicit x_client(QString const& display)
        : connection(xcb_connect(display.toUtf8().constData(), nullptr))
    {
        if (!xcb_connection_has_error(connection))
            root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    }
    ~x_client() { xcb_disconnect(connection); }
    bool valid() const { return root != 0; }

    // The mapped top-level windows whose WM_CLASS names `app_class`, in
    // stacking order from the bottom.
    std::vector<x_window> windows(QByteArray const& app_class)
    {
        std::vector<x_window> found;
        auto tree = own(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
        if (!tree)
            return found;
        xcb_window_t const* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            xcb_window_t const window = children[i];
            auto attributes = own(xcb_get_window_attributes_reply(
                connection, xcb_get_window_attributes(connection, window), nullptr));
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
                continue;
            QByteArray const wm_class = property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
            if (!wm_class.split('\0').contains(app_class))
                continue;
            auto geometry
                = own(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
            auto origin = own(xcb_translate_coordinates_reply(
                connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr));
            if (!geometry || !origin)
                continue;
            x_window w;
            w.id = window;
            w.geometry = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
            // WM_SIZE_HINTS: flags, four obsolete fields, then the minimum
            // size, present when flag PMinSize (bit 4) is set.
            QByteArray const hints = property(window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS);
            if (hints.size() >= 7 * 4) {
                auto const* fields = reinterpret_cast<uint32_t const*>(hints.constData());
                if (fields[0] & (1u << 4))
                    w.minimum = QSize(int(fields[5]), int(fields[6]));
            }
            found.push_back(w);
        }
        return found;
    }

    // The first such window whose title is `title` when one is given (a box
    // has the class too), else false.
    bool find_window(QByteArray const& app_class, x_window& found, QByteArray const& title = {})
    {
        for (x_window const& w : windows(app_class))
            if (title.isEmpty() || property(w.id, atom("_NET_WM_NAME"), atom("UTF8_STRING")) == title) {
                found = w;
                return true;
            }
        return false;
    }

    // A mapped window of the program other than `main`, else false.
    bool find_other_window(QByteArray const& app_class, xcb_window_t main, x_window& found)
    {
        for (x_window const& w : windows(app_class))
            if (w.id != main) {
                found = w;
                return true;
            }
        return false;
    }

    // Whether a mapped top-level window's title holds `title`.
    bool has_window_titled(QByteArray const& title)
    {
        auto tree = own(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
        if (!tree)
            return false;
        xcb_window_t const* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            auto attributes = own(xcb_get_window_attributes_reply(
                connection, xcb_get_window_attributes(connection, children[i]), nullptr));
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE
                && property(children[i], atom("_NET_WM_NAME"), atom("UTF8_STRING")).contains(title))
                return true;
        }
        return false;
    }

    // A left click at `at` (window coordinates), as the server would deliver it.
    void click(x_window const& window, QPoint at)
    {
        for (uint8_t type : { uint8_t(XCB_BUTTON_PRESS), uint8_t(XCB_BUTTON_RELEASE) }) {
            xcb_button_press_event_t event = {};
            event.response_type = type;
            event.detail = 1;
            event.root = root;
            event.event = window.id;
            event.event_x = int16_t(at.x());
            event.event_y = int16_t(at.y());
            event.root_x = int16_t(window.geometry.x() + at.x());
            event.root_y = int16_t(window.geometry.y() + at.y());
            event.state = type == XCB_BUTTON_RELEASE ? XCB_BUTTON_MASK_1 : 0;
            event.same_screen = 1;
            xcb_send_event(
                connection, false, window.id, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<char const*>(&event));
        }
        xcb_flush(connection);
    }

    // The key of `keysym` pressed and released with `modifiers` held, in the
    // window that has been given the keyboard.
    void key(x_window const& window, xcb_keysym_t keysym, uint16_t modifiers)
    {
        xcb_setup_t const* setup = xcb_get_setup(connection);
        int const count = setup->max_keycode - setup->min_keycode + 1;
        auto mapping = own(xcb_get_keyboard_mapping_reply(
            connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, uint8_t(count)), nullptr));
        if (!mapping)
            return;
        xcb_keysym_t const* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
        xcb_keycode_t code = 0;
        for (int k = 0; k < count * mapping->keysyms_per_keycode && !code; ++k)
            if (symbols[k] == keysym)
                code = xcb_keycode_t(setup->min_keycode + k / mapping->keysyms_per_keycode);
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, window.id, XCB_CURRENT_TIME);
        for (uint8_t type : { uint8_t(XCB_KEY_PRESS), uint8_t(XCB_KEY_RELEASE) }) {
            xcb_key_press_event_t event = {};
            event.response_type = type;
            event.detail = code;
            event.root = root;
            event.event = window.id;
            event.state = modifiers;
            event.same_screen = 1;
            xcb_send_event(
                connection, false, window.id, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<char const*>(&event));
        }
        xcb_flush(connection);
    }

    // Gives the window the keyboard, which makes it the active window that
    // Qt shows tool tips for, and moves the pointer to `at` (window
    // coordinates), where it rests.
    void rest_pointer(x_window const& window, QPoint at)
    {
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, window.id, XCB_CURRENT_TIME);
        xcb_warp_pointer(connection, XCB_NONE, window.id, 0, 0, 0, 0, int16_t(at.x()), int16_t(at.y()));
        xcb_flush(connection);
    }

    QImage grab_screen()
    {
        xcb_screen_t const* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        auto image = own(xcb_get_image_reply(connection,
            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, 0, 0, screen->width_in_pixels,
                screen->height_in_pixels, ~0u),
            nullptr));
        if (!image || image->depth != 24)
            return {};
        QImage const view(xcb_get_image_data(image.get()), screen->width_in_pixels, screen->height_in_pixels,
            QImage::Format_RGB32);
        return view.copy();
    }

    // What the close button of a window manager sends.
    void request_close(xcb_window_t window)
    {
        xcb_client_message_event_t event = {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection, false, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<char const*>(&event));
        xcb_flush(connection);
    }

private:
    QByteArray property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
    {
        auto reply = own(xcb_get_property_reply(
            connection, xcb_get_property(connection, false, window, name, type, 0, 1024), nullptr));
        if (!reply)
            return {};
        return QByteArray(
            static_cast<char const*>(xcb_get_property_value(reply.get())), xcb_get_property_value_length(reply.get()));
    }

    xcb_atom_t atom(char const* name)
    {
        auto reply = own(xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, false, uint16_t(strlen(name)), name), nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    xcb_connection_t* connection;
    xcb_window_t root = 0;
};

double mean_luminance(QImage const& image, QRect const& area)
{
    double sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            sum += qGray(image.pixel(x, y));
    return sum / (double(area.width()) * area.height());
}

// How a window looks on the screen: the share of its pixels that are the
// dark theme's ground, and of those as light as its text.
struct dark_window_look {
    double ground = 0;
    double light = 0;
};

dark_window_look look_of(QImage const& screen, QRect const& area)
{
    dark_window_look look;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            int const level = qGray(screen.pixel(x, y));
            look.ground += level >= 30 && level <= 70;
            look.light += level >= 150;
        }
    double const pixels = double(area.width()) * area.height();
    look.ground /= pixels;
    look.light /= pixels;
    return look;
}

// A dialog as the user sees it: on the dark ground with light text, neither
// a light window nor a black rectangle.
bool legible_on_dark(dark_window_look const& look) { return look.ground >= 0.5 && look.light >= 0.005; }

template <typename Parameter>
class started_program : public testing::TestWithParam<Parameter> {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";
        ASSERT_TRUE(home.isValid());
    }

    // Starts the program on the private display with a settings store and
    // home of its own, holding these keys and these lines of the file's
    // general section, added as they stand.
    void start(QString const& lang, QVariantMap const& keys = {}, QByteArray const& lines = {})
    {
        {
            QSettings stored(settings_file(), QSettings::IniFormat);
            stored.setValue("lang", lang);
            for (auto key = keys.begin(); key != keys.end(); ++key)
                stored.setValue(key.key(), key.value());
        }
        QFile file(settings_file());
        ASSERT_TRUE(file.open(QIODevice::Append));
        ASSERT_EQ(file.write(lines), lines.size());
        file.close();
        launch();
    }

    // Starts the program on the private display with the settings store and
    // home of its own as they are.
    void launch()
    {
        QString const config = home.filePath("config");

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", server.display());
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("HOME", home.path());
        environment.insert("XDG_CONFIG_HOME", config);
        environment.insert("XDG_RUNTIME_DIR", home.path());
        // Qt keeps process-lifetime allocations (the session bus among them)
        // that LeakSanitizer would report at exit in the sanitizer build;
        // memory errors still end the program with a failure.
        environment.insert("ASAN_OPTIONS", "detect_leaks=0");
        environment.remove("QT_SCALE_FACTOR");
        environment.remove("QT_SCREEN_SCALE_FACTORS");
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(QString(TW_PROGRAM), QStringList());
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    QString settings_file() const { return home.filePath("config/Halvern/Tonewright.conf"); }

    void TearDown() override
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    // The program's main window once it came on the screen.
    struct main_on_screen {
        x_window window;
        // The screen once the header strip was on it, or when waiting ended.
        QImage shot;
        bool shown = false;
    };

    // Starts the program in `lang` and waits until its main window is mapped
    // and painted (mapped first, painted a moment later), its header strip on
    // the screen.
    void start_with_main_window(QString const& lang, x_client& x, main_on_screen& main)
    {
        ASSERT_TRUE(x.valid());
        ASSERT_NO_FATAL_FAILURE(start(lang));
        x_window& window = main.window;
        QImage& shot = main.shot;
        bool& shown = main.shown;
        QImage const strip(QString(TW_SOURCE_DIR) + "/resources/images/head_small_dark_without_shadow.png");
        ASSERT_FALSE(strip.isNull());
        auto header_shown = [&] {
            // The strip starts below a 4-pixel margin; its left end is free of
            // buttons.
            for (int row : { 2, 10, 20, 37 })
                if (shot.pixel(window.geometry.left() + 3, window.geometry.top() + 4 + row) != strip.pixel(3, row))
                    return false;
            return true;
        };
        QElapsedTimer clock;
        clock.start();
        shown = false;
        while (!shown && clock.elapsed() < 30000 && process.state() == QProcess::Running) {
            QThread::msleep(100);
            if (x.find_window("Tonewright", window)) {
                shot = x.grab_screen();
                shown = !shot.isNull() && shot.rect().contains(window.geometry) && header_shown();
            }
        }
        ASSERT_NE(window.id, 0u) << "no window of the program was mapped";
        ASSERT_FALSE(shot.isNull());
    }

    // A window of the program beside its main window (a dialog, a box, a tool
    // tip) as it came up.
    struct other_window {
        x_window window;
        // The screen once the window was legible on it, or when waiting ended.
        QImage shot;
        dark_window_look look;
        bool found = false;
        bool shown = false;
    };

    // Waits until a window of the program other than `main` is on the screen,
    // legible on the dark ground.
    other_window wait_for_other_window(x_client& x, x_window const& main)
    {
        other_window other;
        QElapsedTimer clock;
        clock.start();
        while (!other.shown && clock.elapsed() < 20000 && process.state() == QProcess::Running) {
            QThread::msleep(100);
            if (!x.find_other_window("Tonewright", main.id, other.window))
                continue;
            other.found = true;
            other.shot = x.grab_screen();
            if (other.shot.isNull() || !other.shot.rect().contains(other.window.geometry))
                continue;
            other.look = look_of(other.shot, other.window.geometry);
            other.shown = legible_on_dark(other.look);
        }
        return other;
    }

    // Runs `open` (a click or a key sent to the main window), waits until the
    // dialog it opens is on the screen, keeps a screenshot named `name` and
    // closes the dialog again.
    testing::AssertionResult dialog_on_screen(
        x_client& x, x_window const& main, QString const& name, std::function<void()> const& open)
    {
        open();
        other_window const dialog = wait_for_other_window(x, main);
        if (!dialog.found)
            return testing::AssertionFailure() << "no " << name.toStdString() << " came up";
        QString const picture = QString(TW_SCREENSHOT_DIR) + "/" + name + ".png";
        dialog.shot.copy(main.geometry.united(dialog.window.geometry)).save(picture);
        x.request_close(dialog.window.id);
        QElapsedTimer clock;
        clock.start();
        x_window still;
        while (x.find_other_window("Tonewright", main.id, still) && clock.elapsed() < 10000)
            QThread::msleep(50);
        if (!dialog.shown)
            return testing::AssertionFailure()
                << name.toStdString() << " on the screen: " << int(dialog.look.ground * 100) << "% dark ground, "
                << int(dialog.look.light * 1000) / 10.0 << "% light text; see " << picture.toStdString();
        return testing::AssertionSuccess();
    }

    tw_test::xvfb_server server { "1600x1200x24" };
    QTemporaryDir home;
    QProcess process;
};

using program = started_program<char const*>;
using program_reopening = started_program<QString>;
using program_reloading = started_program<QString>;
using program_settings = started_program<int>;

// The most memory the process has held, in megabytes, or -1.
long peak_megabytes(qint64 pid)
{
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray const& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong() / 1024;
    return -1;
}

// A test's name after the file it reads, in the letters and digits gtest
// allows.
std::string file_test_name(testing::TestParamInfo<QString> const& info)
{
    return QString(info.param).replace(QRegularExpression("[^A-Za-z0-9]"), "_").toStdString();
}

} // namespace

TEST_P(program, shows_the_dark_window_and_quits_when_it_is_closed)
{
    QString const lang = GetParam();
    x_client x(server.display());
    main_on_screen main;
    ASSERT_NO_FATAL_FAILURE(start_with_main_window(lang, x, main));
    x_window const& window = main.window;
    QString const picture = QString(TW_SCREENSHOT_DIR) + QString("/main_window_%1.png").arg(lang);
    main.shot.copy(window.geometry).save(picture);
    EXPECT_TRUE(main.shown) << "no header strip at the top of the window; see " << picture.toStdString();

    EXPECT_TRUE(window.minimum.isValid()) << "the window announces no minimum size";
    EXPECT_GE(window.minimum.width(), 850);
    EXPECT_GE(window.geometry.width(), window.minimum.width());
    EXPECT_GE(window.geometry.height(), window.minimum.height());
    QRect const below_header = window.geometry.adjusted(0, 46, 0, 0);
    EXPECT_LT(mean_luminance(main.shot, below_header), 80.0) << "see " << picture.toStdString();

    // The settings button at the left of the header, and the shortcut of the
    // information box (a message box of the toolkit's).
    EXPECT_TRUE(dialog_on_screen(x, window, "settings_dialog_" + lang, [&] { x.click(window, QPoint(23, 21)); }));
    EXPECT_TRUE(dialog_on_screen(
        x, window, "message_box_" + lang, [&] { x.key(window, 'g', XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT); }));

    x.request_close(window.id);
    ASSERT_TRUE(process.waitForFinished(20000)) << "the program did not quit after its window was closed";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}

// The longest tool tip, over the check box that excludes skin tones from the
// tint: once the pointer has rested there for the style's delay, the tip is
// on the screen beside the pointer (2 pixels right of it and below its
// 16-pixel cursor, where Qt puts a tip that has room), wrapped within a
// readable width. The screenshot is kept for a person to look at.
TEST_P(program, a_long_tool_tip_wraps_beside_the_pointer)
{
    QString const lang = GetParam();
    x_client x(server.display());
    main_on_screen main;
    ASSERT_NO_FATAL_FAILURE(start_with_main_window(lang, x, main));
    x_window const& window = main.window;

    // The check box's text, 40 pixels right of the control column's edge at
    // the middle of the window's default width.
    QPoint const at(540, 148);
    x.rest_pointer(window, at);
    QPoint const pointer = window.geometry.topLeft() + at;
    other_window const tip = wait_for_other_window(x, window);
    ASSERT_TRUE(tip.found) << "no tool tip came up";
    QString const picture = QString(TW_SCREENSHOT_DIR) + QString("/tool_tip_%1.png").arg(lang);
    tip.shot.copy(window.geometry.united(tip.window.geometry)).save(picture);
    EXPECT_TRUE(tip.shown) << "see " << picture.toStdString();
    QRect const shown_at = tip.window.geometry;
    EXPECT_EQ(shown_at.topLeft(), pointer + QPoint(2, 16)) << "see " << picture.toStdString();
    EXPECT_LE(shown_at.width(), 640) << "see " << picture.toStdString();
    EXPECT_GE(shown_at.height(), 5 * 18) << "see " << picture.toStdString();
}

INSTANTIATE_TEST_SUITE_P(languages, program, testing::Values("en", "de"));

// The source file of the last session, which the program opens again at
// start, cannot take it down: each hostile file is refused, the window shows
// within its normal start time and a box says the file could not be opened.
TEST_P(program_reopening, a_last_file_that_cannot_be_opened)
{
    QString const file = home.filePath(GetParam());
    ASSERT_TRUE(QFile::copy(QString(TW_TEST_DATA_DIR "/fuzz/image_memory/") + GetParam(), file));
    start("en", { { "last_open_source", file } });
    x_client x(server.display());
    ASSERT_TRUE(x.valid());
    x_window window;
    bool said = false;
    QElapsedTimer clock;
    clock.start();
    while (!(said && window.id) && clock.elapsed() < 30000 && process.state() == QProcess::Running) {
        QThread::msleep(100);
        if (!window.id)
            x.find_window("Tonewright", window, "Tonewright");
        said = said || x.has_window_titled("Cannot open image");
    }
    EXPECT_NE(window.id, 0u) << "no window of the program was mapped";
    EXPECT_TRUE(said) << "no box said that the file could not be opened";
    EXPECT_EQ(process.state(), QProcess::Running);
}

INSTANTIATE_TEST_SUITE_P(hostile_files, program_reopening,
    testing::ValuesIn([] {
        QStringList const names = QDir(TW_TEST_DATA_DIR "/fuzz/image_memory").entryList({ "hostile-*" });
        return std::vector<QString>(names.begin(), names.end());
    }()),
    file_test_name);

// A valid last source opens again at start: the window shows, no box says it
// could not be opened, and its folder is remembered as that of a loaded
// source, and the program stays small. One file only the name's reader
// takes, ImageMagick's PICT of an RGBA picture; one JPEG whose EXIF directory
// states far more entries than its segment holds; one PNG whose comment
// inflates to 300 MB.
TEST_P(program_reloading, a_valid_last_source_opens_again)
{
    QString const file = home.filePath(GetParam());
    ASSERT_TRUE(QFile::copy(QString(TW_TEST_DATA_DIR "/images/") + GetParam(), file));
    start("en", { { "last_open_source", file } });
    x_client x(server.display());
    ASSERT_TRUE(x.valid());
    x_window window;
    bool refused = false;
    bool remembered = false;
    QElapsedTimer clock;
    clock.start();
    while (!(window.id && remembered) && !refused && clock.elapsed() < 30000 && process.state() == QProcess::Running) {
        QThread::msleep(100);
        if (!window.id)
            x.find_window("Tonewright", window, "Tonewright");
        refused = x.has_window_titled("Cannot open image");
        QFile settings(settings_file());
        remembered = settings.open(QIODevice::ReadOnly) && settings.readAll().contains("last_source_dir=");
    }
    EXPECT_NE(window.id, 0u) << "no window of the program was mapped";
    EXPECT_FALSE(refused) << "a box said that the file could not be opened";
    EXPECT_TRUE(remembered) << "the loaded source's folder was not stored";
    long const peak = peak_megabytes(process.processId());
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 700) << "far more memory than a small picture takes";
    EXPECT_EQ(process.state(), QProcess::Running);
}

INSTANTIATE_TEST_SUITE_P(valid_files, program_reloading,
    testing::Values(
        QString("pict-rgba-valid.pict"), QString("exif-wild-read.jpg"), QString("png-ztxt-300mb-comment-valid.png")),
    file_test_name);

// A PNG of 20000 x 20000 transparent pixels, 1.6 GB once decoded, in 1.5 MB:
// its rows of zeros compress as runs.
QByteArray huge_png()
{
    uint32_t const side = 20000;
    auto const big_endian = [](uint32_t value) {
        char const bytes[] = { char(value >> 24), char(value >> 16), char(value >> 8), char(value) };
        return QByteArray(bytes, 4);
    };
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    auto const chunk = [&](char const* type, QByteArray const& data) {
        QByteArray const body = type + data;
        png += big_endian(uint32_t(data.size())) + body
            + big_endian(uint32_t(crc32(0, reinterpret_cast<Bytef const*>(body.constData()), uInt(body.size()))));
    };
    // 8 bits per channel, RGBA, no interlace.
    chunk("IHDR", big_endian(side) + big_endian(side) + QByteArray("\x08\x06\0\0\0", 5));

    // The rows are compressed in bands after each of which the compressor
    // starts afresh, so every band but the first compresses to the same bytes.
    uint32_t const band_rows = 100;
    std::vector<Bytef> band(band_rows * (1 + side * 4), 0);
    z_stream stream {};
    deflateInit2(&stream, 9, Z_DEFLATED, 15, 9, Z_RLE);
    auto const compress = [&](int flush, uInt size) {
        std::vector<Bytef> out(deflateBound(&stream, size) + 64);
        stream.next_in = band.data();
        stream.avail_in = size;
        stream.next_out = out.data();
        stream.avail_out = uInt(out.size());
        deflate(&stream, flush);
        return QByteArray(reinterpret_cast<char const*>(out.data()), int(out.size() - stream.avail_out));
    };
    QByteArray compressed = compress(Z_FULL_FLUSH, uInt(band.size()));
    QByteArray const repeated = compress(Z_FULL_FLUSH, uInt(band.size()));
    for (uint32_t b = 1; b < side / band_rows; ++b)
        compressed += repeated;
    QByteArray end = compress(Z_FINISH, 0);
    deflateEnd(&stream);
    // The stream's checksum covers every row: over zeros its first sum stays
    // 1 and its second counts the bytes.
    uint64_t const bytes = uint64_t(side) * (1 + side * 4);
    end.chop(4);
    compressed += end + big_endian(uint32_t((bytes % 65521) << 16 | 1));
    chunk("IDAT", compressed);
    chunk("IEND", {});
    return png;
}

// A settings value of a type the program never stores, here a 20000 x 20000
// image, is not decoded at start: the program still reads its language and
// last files, and keeps the value, byte for byte, when it writes its own keys.
TEST_F(program_settings, a_settings_value_of_another_type_is_not_decoded)
{
    // How Qt stores an image in settings: the variant's type (70), the
    // image's marker that it is not null, then the image as PNG.
    QByteArray image_line = "foreign_image=@Variant(";
    for (unsigned char byte : QByteArray::fromHex("0000004600000001") + huge_png())
        image_line += "\\x" + QByteArray::number(byte, 16);
    image_line += ")";

    QString const hostile = home.filePath("hostile.jpg");
    tw_test::write_text(hostile, "This is a note, not a picture.");
    QString const target = home.filePath("target.png");
    QImage picture(16, 8, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(target));
    start("de", { { "last_open_source", hostile }, { "last_open_target", target } }, image_line + "\n");

    x_client x(server.display());
    ASSERT_TRUE(x.valid());
    x_window window;
    bool said = false;
    bool written = false;
    QElapsedTimer clock;
    clock.start();
    while (!(said && window.id && written) && clock.elapsed() < 30000 && process.state() == QProcess::Running) {
        QThread::msleep(100);
        if (!window.id)
            x.find_window("Tonewright", window, "Tonewright");
        said = said || x.has_window_titled("Bild kann nicht ge\xc3\xb6""ffnet werden");
        QFile file(settings_file());
        written = file.open(QIODevice::ReadOnly) && file.readAll().contains("last_target_dir=");
    }
    EXPECT_NE(window.id, 0u) << "no window of the program was mapped";
    EXPECT_TRUE(said) << "no German box said that the last source could not be opened";
    EXPECT_TRUE(written) << "the loaded target's folder was not stored";
    long const peak = peak_megabytes(process.processId());
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 700) << "the image in the settings was decoded";

    QFile file(settings_file());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QList<QByteArray> const lines = file.readAll().split('\n');
    EXPECT_TRUE(lines.contains(image_line));
    EXPECT_TRUE(lines.contains("lang=de"));
    EXPECT_TRUE(lines.contains("last_open_target=" + target.toUtf8()));
}

// A settings file that is a FIFO neither holds the start (Qt would wait on
// it for a writer) nor the close, and stays a FIFO.
TEST_F(program_settings, a_settings_file_that_is_a_fifo)
{
    ASSERT_TRUE(QDir(home.path()).mkpath("config/Halvern"));
    ASSERT_EQ(mkfifo(QFile::encodeName(settings_file()).constData(), 0600), 0);
    launch();
    x_client x(server.display());
    ASSERT_TRUE(x.valid());
    x_window window;
    QElapsedTimer clock;
    clock.start();
    while (!window.id && clock.elapsed() < 30000 && process.state() == QProcess::Running) {
        QThread::msleep(100);
        x.find_window("Tonewright", window, "Tonewright");
    }
    ASSERT_NE(window.id, 0u) << "no window of the program was mapped";
    x.request_close(window.id);
    EXPECT_TRUE(process.waitForFinished(20000)) << "the program did not quit after its window was closed";
    EXPECT_EQ(process.exitCode(), 0);
    struct stat info;
    ASSERT_EQ(lstat(QFile::encodeName(settings_file()).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}
