/*
 * Reads a display's ICC profile from a root-window property over a new XCB connection for each
 * request, and opens the bytes with lcms2. get_display_profile chooses among the Qt screens the
 * widget's rectangle overlaps, preferring the primary one. It uses that screen's index in
 * QGuiApplication::screens() as the property's suffix. window_moved keeps the last seen screen
 * index, and on a change it either emits the new profile or closes it. get_profile_info reads a
 * profile's text fields through lcms2's wide-character info calls.
 */
#include "hv/io/monitor_profile_helper.h"

#include <QDebug>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QScreen>
#include <QWidget>
#include <memory>
#include <vector>
#include <xcb/xcb.h>

namespace hv {

namespace {

// Properties are read in pieces of this many 32-bit units, so that a profile
// larger than the server's maximum request length still arrives whole.
constexpr uint32_t property_chunk_words = 16384;

QByteArray profile_atom_name(int screen_index)
{
    // Index 0 and any negative index use the plain name; index 2 reads "_ICC_PROFILE_2".
    if (screen_index <= 0)
        return QByteArrayLiteral("_ICC_PROFILE");
    return QByteArrayLiteral("_ICC_PROFILE_") + QByteArray::number(screen_index);
}

// The bytes of a root-window property of the default X11 display (the one
// that DISPLAY names), empty when there is no display or no such property.
QByteArray read_root_window_property(QByteArray const& name)
{
    int default_screen = 0;
    // The deleter disconnects on every return; default_screen receives the screen that DISPLAY
    // names.
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> connection(
        xcb_connect(nullptr, &default_screen), xcb_disconnect);
    if (!connection || xcb_connection_has_error(connection.get()))
        return {};
    xcb_connection_t* c = connection.get();

    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    // A default screen beyond the listed roots gives an empty result.
    for (int i = 0; i < default_screen && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem <= 0)
        return {};
    xcb_window_t root = screens.data->root;

    // only_if_exists is 1, so a name that was never interned yields XCB_ATOM_NONE and no atom is
    // created.
    std::unique_ptr<xcb_intern_atom_reply_t, void (*)(void*)> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(name.size()), name.constData()), nullptr),
        free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return {};

    QByteArray bytes;
    uint32_t offset_words = 0;
    for (;;) {
        std::unique_ptr<xcb_get_property_reply_t, void (*)(void*)> reply(
            xcb_get_property_reply(c,
                xcb_get_property(c, 0, root, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, offset_words, property_chunk_words),
                nullptr),
            free);
        // Only byte-format properties are taken; a missing property or another format gives empty,
        // even after earlier pieces were appended.
        if (!reply || reply->type == XCB_ATOM_NONE || reply->format != 8)
            return {};
        int length = xcb_get_property_value_length(reply.get());
        bytes.append(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
        if (reply->bytes_after == 0)
            return bytes;
        // An empty piece with bytes still after it would repeat the same offset forever.
        if (length <= 0)
            return {};
        // The offset counts 32-bit units: after a first piece of 65536 bytes, offset_words becomes
        // 16384.
        offset_words += static_cast<uint32_t>(length) / 4;
    }
}

// has_data tells whether the screen publishes a profile at all, also when
// its bytes do not open as one.
cmsHPROFILE open_screen_profile(int screen_index, bool* has_data)
{
    QByteArray data = read_root_window_property(profile_atom_name(screen_index));
    if (data.isEmpty()) {
        qDebug() << "Requested screen has no ICC profile assocciated";
        return nullptr;
    }
    // has_data is only ever set to true, so the caller must initialise it to false.
    if (has_data)
        *has_data = true;
    cmsHPROFILE profile = cmsOpenProfileFromMem(data.constData(), static_cast<cmsUInt32Number>(data.size()));
    if (!profile)
        qDebug() << "cmsOpenProfileFromMem failed";
    return profile;
}

// The widget's top-left corner mapped to global coordinates, with its own size.
QRect global_rect(QWidget* widget) { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); }

} // namespace

cmsHPROFILE monitor_profile_helper::get_primary_display_profile() { return open_screen_profile(0, nullptr); }

cmsHPROFILE monitor_profile_helper::get_display_profile(QWidget* widget, bool* found)
{
    QRect rect = global_rect(widget);
    qDebug() << "Rect is" << rect;

    QList<QScreen*> screens = QGuiApplication::screens();
    std::vector<int> touched;
    for (int i = 0; i < screens.size(); ++i)
        if (screens[i]->geometry().intersects(rect))
            touched.push_back(i);

    qDebug() << "The requested widget is displayed on" << touched.size() << "displays";
    if (touched.empty()) {
        qDebug() << "Window is not displayed on any displays...?";
        return nullptr;
    }

    // The first overlapped screen is chosen unless the primary screen is among those overlapped.
    int chosen = touched.front();
    int primary = screens.indexOf(QGuiApplication::primaryScreen());
    for (int index : touched)
        if (index == primary)
            chosen = index;

    return open_screen_profile(chosen, found);
}

cmsHPROFILE monitor_profile_helper::get_display_profile(QWidget* widget)
{
    return get_display_profile(widget, nullptr);
}

void monitor_profile_helper::window_moved(QWidget* widget)
{
    // n is -1 when the widget's screen is not in the list.
    int n = QGuiApplication::screens().indexOf(widget->screen());
    // The first call only records the screen and emits nothing.
    if (screen_number == -1) {
        screen_number = n;
        return;
    }
    if (n == screen_number)
        return;
    screen_number = n;

    bool found = false;
    cmsHPROFILE profile = get_display_profile(widget, &found);
    QMetaMethod signal_meta = QMetaMethod::fromSignal(&monitor_profile_helper::profile_changed);
    if (!signal_meta.isValid())
        qWarning() << "signal_meta is invalid";
    // An emitted profile passes to the receiver, even a null one whose data did not open; with no
    // listener or no published data, the profile is closed here.
    if (found && isSignalConnected(signal_meta)) {
        emit profile_changed(profile, get_profile_info(profile, cmsInfoDescription));
        return;
    }
    qDebug() << "Profile not changed or nobody cares about it...";
    if (profile)
        cmsCloseProfile(profile);
}

QString monitor_profile_helper::get_profile_description(void* profile)
{
    return get_profile_info(profile, cmsInfoDescription);
}

QString monitor_profile_helper::get_profile_manufacturer(void* profile)
{
    return get_profile_info(profile, cmsInfoManufacturer);
}

QString monitor_profile_helper::get_profile_model(void* profile) { return get_profile_info(profile, cmsInfoModel); }

QString monitor_profile_helper::get_profile_copyright(void* profile)
{
    return get_profile_info(profile, cmsInfoCopyright);
}

QString get_profile_info(void* profile, cmsInfoType info)
{
    if (!profile)
        return QString();
    // A call with no buffer returns the number of bytes needed; zero means there is no such field.
    cmsUInt32Number bytes = cmsGetProfileInfo(profile, info, "en", "US", nullptr, 0);
    if (bytes == 0)
        return QString();
    // One element more than the bytes fill keeps the text NUL-terminated.
    std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, L'\0');
    if (cmsGetProfileInfo(profile, info, "en", "US", text.data(), bytes) == 0)
        return QString();
    // The whole buffer is converted, so the result is cut at its first NUL.
    QString result = QString::fromWCharArray(text.data(), static_cast<int>(text.size()));
    int end = result.indexOf(QChar(0));
    if (end >= 0)
        result.truncate(end);
    return result;
}

} // namespace hv
