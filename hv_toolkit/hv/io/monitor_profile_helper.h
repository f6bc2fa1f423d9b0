#pragma once
// The ICC profile of a display as an lcms2 profile handle, and the text fields
// of any profile. On X11 a display's profile is the property "_ICC_PROFILE"
// (further screens: "_ICC_PROFILE_<n>") of the root window, as colour
// management daemons publish it.
#include <QObject>
#include <QString>
#include <lcms2.h>

class QWidget;

namespace hv {

class monitor_profile_helper : public QObject {
    Q_OBJECT
public:
    monitor_profile_helper() = default;

    // Each returned profile is new and belongs to the caller; null when the
    // display publishes no profile or when there is no X11 display.
    cmsHPROFILE get_primary_display_profile();
    cmsHPROFILE get_display_profile(QWidget* widget, bool* found);
    cmsHPROFILE get_display_profile(QWidget* widget);

    // Follows the widget's screen; a change of screen emits profile_changed
    // when someone listens (the receiver owns the profile).
    void window_moved(QWidget* widget);

    static QString get_profile_description(void* profile);
    static QString get_profile_manufacturer(void* profile);
    static QString get_profile_model(void* profile);
    static QString get_profile_copyright(void* profile);

signals:
    void profile_changed(cmsHPROFILE new_profile, QString profile_description);

private:
    int screen_number = -1;
};

// The text of one information field of a profile, empty when the profile is
// null or has no such text.
QString get_profile_info(void* profile, cmsInfoType info);

} // namespace hv
