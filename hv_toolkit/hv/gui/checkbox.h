#pragma once
// Dark check boxes: `checkbox` draws its indicator from images or a colour
// through its style sheet; `checkbox_flat` paints a state image of its own
// beside the text.
#include <QCheckBox>
#include <QImage>

namespace hv {

class checkbox : public QCheckBox {
    Q_OBJECT
public:
    checkbox(QString const& text, QWidget* parent, bool checked);

    // Builds and applies the whole sheet; callable again to restyle. Without a
    // checked image, the transparent colour (0, 0, 0, 0) selects the standard
    // indicator images and any other colour a coloured box.
    void init(int spacing, QColor const& indicator_color, QString const& checked_image,
        QString const& unchecked_image, QColor const& text_color);

    // Restyles with the given gap between indicator and text, the standard
    // indicator images and the kit's text colour.
    void set_spacing(int spacing);
};

// The style sheet that checkbox::init applies.
QString checkbox_style_sheet(int spacing, QColor const& indicator_color, QString const& checked_image,
    QString const& unchecked_image, QColor const& text_color);

class checkbox_flat : public checkbox {
    Q_OBJECT
public:
    using checkbox::checkbox;

    QImage checked_state_image;
    QImage unchecked_state_image;
    QImage disabled_state_image;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Where checkbox_flat draws its state image: 14 pixels high with the checked
// image's aspect ratio (at most 9999 wide), vertically centred at the left
// edge of a widget `widget_height` high.
QRect checkbox_flat_box(QSize image_size, int widget_height);

} // namespace hv
