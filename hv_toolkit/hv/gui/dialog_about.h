#pragma once
// The About dialog: the product logo in a header band, the version, the
// maker's web site, a link to the library information and the notice line
// with the build's commit id.
#include <QDialog>
#include <QRect>
#include <QSize>
#include <functional>

class QVBoxLayout;

namespace hv {

class dialog_about : public QDialog {
    Q_OBJECT
public:
    // The bool is kept for callers of the toolkit; it changes nothing.
    dialog_about(QWidget* parent, bool, QString const& header_style, int header_height, int logo_margin);
    ~dialog_about() override;

    // Makes the library link open the library information with the default
    // entries: ExifTool, and FreeImage with Little CMS, as the flags ask.
    void default_3rdparty_libs(bool exiftool, bool freeimage_lcms);

    // Runs the dialog application-modal, centred on `widget` when that place
    // lies entirely on the default screen.
    void exec_centered_on(QWidget* widget);

    // The logo's size in a header with `available_height` for it: the logo's
    // aspect at that height, its width capped at 999999. An image that could
    // not be loaded gets an empty size.
    static QSize logo_size(QSize image, int available_height);

    // `rect` moved so that its centre lies on the centre of `target`.
    static QRect centered_on(QRect const& rect, QRect const& target);

private:
    QVBoxLayout* main_layout;
    std::function<void(QWidget*)> show_libs;
};

} // namespace hv
