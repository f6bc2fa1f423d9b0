// Draws the ":/images/" pictures of the main window: the icons of its buttons
// (white on transparent, tinted by the buttons), the header strip, the small
// logo, the About dialog's header and the panel titles in English and German.
// Letters are taken as outlines from the FreeSans Bold file in the resources,
// so the pixels depend on nothing outside the repository.
//
//   window_images RESOURCES_DIR          writes the PNG files below
//                                        RESOURCES_DIR/images
//   window_images --check RESOURCES_DIR  exits 1 unless every file there
//                                        holds exactly the pixels drawn here
#include "../image_files.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// `name` is relative to images/; main adds that prefix when it hands the picture on.
struct window_image {
    QString name; // below images/
    QImage image;
};

// The pen and fill of every button icon, which the buttons then tint.
QColor const white(255, 255, 255);
// The interface's text colour, for pictures shown as they are.
QColor const text_colour(198, 213, 210);
// The orange of the crossed-out eye, also the first colour disc of the logo.
QColor const accent(226, 128, 58);

// Painting happens in premultiplied ARGB; the callers convert to ARGB32 before the pictures leave
// this file.
QImage canvas(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Draws on a fresh transparent canvas with antialiasing and a round white pen.
QImage drawn(int width, int height, std::function<void(QPainter&)> const& draw)
{
    QImage image = canvas(width, height);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The default stroke is 1.5 px wide; the drawing callbacks change pen and brush where they
    // need other ones.
    painter.setPen(QPen(white, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    draw(painter);
    // The painter must end before the conversion, so that all drawing is in the image that gets
    // copied.
    painter.end();
    // Converted to plain ARGB32 so that the files hold straight, not premultiplied, alpha.
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The outlines of `text` at `pixel_size`, the baseline at y = 0.
QPainterPath text_path(QRawFont font, QString const& text, qreal pixel_size)
{
    // `font` is taken by value, so setting its size here leaves the caller's font as it was.
    font.setPixelSize(pixel_size);
    QVector<quint32> const glyphs = font.glyphIndexesForString(text);
    QVector<QPointF> const advances = font.advancesForGlyphIndexes(glyphs);
    QPainterPath path;
    QPointF pen(0, 0);
    // Each glyph is placed at the running pen position, which then moves by that glyph's advance.
    for (int i = 0; i < glyphs.size(); ++i) {
        path.addPath(font.pathForGlyph(glyphs[i]).translated(pen));
        pen += advances[i];
    }
    return path;
}

// Text outlines scaled to `height` pixels of cap height and placed with their
// box's left edge at x and top at y.
void fill_text(QPainter& painter, QRawFont const& font, QString const& text, qreal x, qreal y, qreal height,
    QColor const& colour)
{
    // The text is laid out at 100 px and then scaled so its whole bounding box is `height` tall.
    // For "Tonewright" that box runs from the tallest letter to the bottom of the g; e.g. a box 72
    // px tall with height 11 gives a scale of 11 / 72 ≈ 0.153.
    QPainterPath path = text_path(font, text, 100);
    QRectF const box = path.boundingRect();
    qreal const scale = height / box.height();
    QTransform transform;
    transform.translate(x, y);
    transform.scale(scale, scale);
    // A point p ends at (p − box top-left) × scale + (x, y): the box's corner lands on (x, y).
    transform.translate(-box.left(), -box.top());
    // save and restore keep the caller's pen and brush.
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(transform.map(path));
    painter.restore();
}

// Uses the same scaling as fill_text, so centring on this width matches what gets drawn: a box of
// 150 × 72 at 100 px with height 6 gives 12.5.
qreal text_width(QRawFont const& font, QString const& text, qreal height)
{
    QRectF const box = text_path(font, text, 100).boundingRect();
    return box.width() * height / box.height();
}

QImage gear()
{
    return drawn(16, 16, [](QPainter& p) {
        QPainterPath teeth;
        QPointF const centre(8, 8);
        // Eight teeth 45° apart, each 3.2 px wide, reaching from radius 3.5 to 7.5; the body of
        // radius 5.2 overlaps their inner ends so the union is one shape.
        for (int i = 0; i < 8; ++i) {
            QTransform t;
            t.translate(centre.x(), centre.y());
            t.rotate(i * 45.0);
            QPainterPath tooth;
            tooth.addRect(QRectF(-1.6, -7.5, 3.2, 4));
            teeth.addPath(t.map(tooth));
        }
        QPainterPath body;
        body.addEllipse(centre, 5.2, 5.2);
        QPainterPath hole;
        hole.addEllipse(centre, 2.3, 2.3);
        p.setPen(Qt::NoPen);
        p.setBrush(white);
        // Filled with no pen, the hole of radius 2.3 cut through the body.
        p.drawPath(body.united(teeth).subtracted(hole));
    });
}

QImage about()
{
    return drawn(16, 16, [](QPainter& p) {
        // The ring uses the default pen from drawn; the stem and the dot above it form the letter
        // i.
        p.drawEllipse(QPointF(8, 8), 6.8, 6.8);
        p.setPen(QPen(white, 1.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 7.2), QPointF(8, 11.5));
        p.setPen(Qt::NoPen);
        p.setBrush(white);
        p.drawEllipse(QPointF(8, 4.6), 1.1, 1.1);
    });
}

QImage help()
{
    return drawn(16, 16, [](QPainter& p) {
        p.drawEllipse(QPointF(8, 8), 6.8, 6.8);
        QPainterPath hook;
        hook.moveTo(5.6, 6.2);
        // The arc starts at the left of the circle of radius 2.4 around (8, 6) and sweeps 250°
        // over the top to its lower right; the curve then leads to the stem's end at (8, 9.8), and
        // the dot sits below at y = 12.2.
        hook.arcTo(QRectF(5.6, 3.6, 4.8, 4.8), 180, -250);
        hook.quadTo(8, 8.6, 8, 9.8);
        p.setPen(QPen(white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(hook);
        p.setPen(Qt::NoPen);
        p.setBrush(white);
        p.drawEllipse(QPointF(8, 12.2), 1.0, 1.0);
    });
}

QImage paste()
{
    return drawn(14, 14, [](QPainter& p) {
        // The board's outline; the clip on its top edge and the two text lines are drawn over it.
        p.drawRoundedRect(QRectF(2.5, 2.5, 9, 10.5), 1.2, 1.2);
        p.setPen(Qt::NoPen);
        p.setBrush(white);
        p.drawRoundedRect(QRectF(4.5, 1, 5, 3), 1, 1);
        p.setPen(QPen(white, 1.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(5, 7), QPointF(9, 7));
        p.drawLine(QPointF(5, 9.8), QPointF(9, 9.8));
    });
}

// A small "Ps" document beside an arrow pointing down (from Photoshop) or up.
QImage photoshop(QRawFont const& font, bool up)
{
    return drawn(22, 14, [&](QPainter& p) {
        p.drawRoundedRect(QRectF(0.75, 0.75, 13.5, 12.5), 2, 2);
        // The letters are 6 px tall and centred on x = 7.5, the middle of the document box.
        qreal const width = text_width(font, "Ps", 6);
        fill_text(p, font, "Ps", 7.5 - width / 2, 4, 6, white);
        p.setPen(QPen(white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The arrow runs along x = 18; its wings sit 3 px back from the tip, at y = 5 for an
        // upward arrow and 9 for a downward one.
        qreal const tip = up ? 2 : 12;
        qreal const tail = up ? 12 : 2;
        qreal const wing = up ? 5 : 9;
        p.drawLine(QPointF(18, tail), QPointF(18, tip));
        p.drawPolyline(QPolygonF({ QPointF(15, wing), QPointF(18, tip), QPointF(21, wing) }));
    });
}

QImage arrow(bool right)
{
    return drawn(14, 14, [right](QPainter& p) {
        // Swapping the ends turns the chevron: for `right` the point is at x = 9.5 and the open
        // side at 4.5.
        qreal const back = right ? 4.5 : 9.5;
        qreal const point = right ? 9.5 : 4.5;
        p.setPen(QPen(white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({ QPointF(back, 2), QPointF(point, 7), QPointF(back, 12) }));
    });
}

// A closed outline through `points`.
QPainterPath outline(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    path.addPolygon(QPolygonF(points));
    // addPolygon leaves the shape open, so the subpath is closed to get a joined last corner.
    path.closeSubpath();
    return path;
}

QImage folder()
{
    return drawn(14, 14, [](QPainter& p) {
        // A folder with a tab at the top left and a line for the front flap's edge.
        p.drawPath(outline({ { 1, 3 }, { 5, 3 }, { 6.5, 4.5 }, { 13, 4.5 }, { 13, 12 }, { 1, 12 } }));
        p.drawLine(QPointF(1, 6.5), QPointF(13, 6.5));
    });
}

QImage save()
{
    return drawn(14, 14, [](QPainter& p) {
        // A disk with its top right corner cut; the label and the shutter are filled.
        p.drawPath(outline({ { 1.5, 1.5 }, { 10, 1.5 }, { 12.5, 4 }, { 12.5, 12.5 }, { 1.5, 12.5 } }));
        p.setPen(Qt::NoPen);
        p.setBrush(white);
        p.drawRect(QRectF(4, 1.5, 5, 3));
        p.drawRect(QRectF(3.5, 8, 7, 4.5));
    });
}

QPainterPath eye_outline()
{
    QPainterPath eye;
    eye.moveTo(1, 7);
    // The two curves meet at (1, 7) and (15, 7); each quadratic peaks halfway to its control
    // point, so the eye spans y = 7 − 4.25 = 2.75 to 11.25.
    eye.quadTo(8, -1.5, 15, 7);
    eye.quadTo(8, 15.5, 1, 7);
    return eye;
}

// The pupil is a filled disc of radius 2.6 in the eye's centre.
QImage eye_active()
{
    return drawn(16, 14, [](QPainter& p) {
        p.drawPath(eye_outline());
        p.setPen(Qt::NoPen);
        p.setBrush(white);
        p.drawEllipse(QPointF(8, 7), 2.6, 2.6);
    });
}

// Shown while the eye button is held: the original, in its own colours.
QImage eye_inactive()
{
    return drawn(16, 14, [](QPainter& p) {
        // The text colour and accent are used instead of white, since this picture is shown with
        // its colours as they are.
        p.setPen(QPen(text_colour, 1.5));
        p.drawPath(eye_outline());
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawEllipse(QPointF(8, 7), 2.6, 2.6);
        p.setPen(QPen(accent, 1.6, Qt::SolidLine, Qt::RoundCap));
        // The slash runs from the lower left to the upper right across the whole eye.
        p.drawLine(QPointF(2.5, 12.5), QPointF(13.5, 1.5));
    });
}

// The top bar's background, repeated across the window: a dark band with a
// lighter rim above and a shade below.
QImage header_strip()
{
    QImage image = canvas(16, 42);
    QPainter p(&image);
    QLinearGradient shade(0, 0, 0, 42);
    // The lighter part fades out over the first 8 %, about 3.4 of the 42 rows, into the dark band.
    shade.setColorAt(0.0, QColor(78, 82, 81));
    shade.setColorAt(0.08, QColor(64, 67, 66));
    shade.setColorAt(1.0, QColor(30, 31, 31));
    p.fillRect(image.rect(), shade);
    // A one-row rim on top and a near-black row at the bottom, painted over the gradient.
    p.fillRect(QRect(0, 0, 16, 1), QColor(104, 110, 108));
    p.fillRect(QRect(0, 41, 16, 1), QColor(12, 12, 12));
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Three overlapping colour discs: one look carried onto another.
void discs(QPainter& p, QPointF origin, qreal radius)
{
    struct disc {
        QPointF centre;
        QColor colour;
    };
    // Centres are given in units of the radius, so the group scales with `radius`.
    disc const all[] = {
        { { -0.55, -0.3 }, QColor(226, 128, 58) },
        { { 0.55, -0.3 }, QColor(72, 112, 196) },
        { { 0, 0.62 }, QColor(84, 176, 150) },
    };
    p.save();
    p.setPen(Qt::NoPen);
    // Plus adds the colours where the discs overlap, each channel stopping at 255: the first two
    // give 255, 240 and 254.
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    for (disc const& d : all) {
        p.setBrush(d.colour);
        p.drawEllipse(origin + d.centre * radius, radius, radius);
    }
    // restore also puts back the composition mode, so later drawing is normal.
    p.restore();
}

QImage logo_small(QRawFont const& font)
{
    return drawn(304, 27, [&](QPainter& p) {
        qreal const text_height = 15;
        qreal const width = text_width(font, "Tonewright", text_height);
        // Text and disc block (26 px) are centred together: with 110 px of text, left = (304 − 110
        // − 26) / 2 = 84, the discs centre on x = 93 and the text starts at 110.
        qreal const left = (304 - width - 26) / 2;
        discs(p, QPointF(left + 9, 13.5), 5.2);
        fill_text(p, font, "Tonewright", left + 26, 6, text_height, text_colour);
    });
}

// The About dialog's header band, repeated across the dialog.
QImage about_head()
{
    QImage image = canvas(600, 97);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A vertical gradient across all 97 rows, then a faint green glow around (120, 30) fading to
    // transparency over 260 px.
    QLinearGradient shade(0, 0, 0, 97);
    shade.setColorAt(0.0, QColor(70, 74, 73));
    shade.setColorAt(1.0, QColor(28, 29, 29));
    p.fillRect(image.rect(), shade);
    QRadialGradient glow(QPointF(120, 30), 260);
    glow.setColorAt(0.0, QColor(84, 176, 150, 60));
    glow.setColorAt(1.0, QColor(84, 176, 150, 0));
    p.fillRect(image.rect(), glow);
    // The near-black bottom row separates the header from the dialog below.
    p.fillRect(QRect(0, 96, 600, 1), QColor(12, 12, 12));
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

QImage panel_title(QRawFont const& font, QString const& text)
{
    qreal const height = 11;
    // One pixel of margin on either side of the text, which starts at x = 1.
    int const width = int(std::ceil(text_width(font, text, height))) + 2;
    // An 11 px text at y = 5.5 leaves 5.5 px above and below in the 22 rows.
    return drawn(width, 22, [&](QPainter& p) { fill_text(p, font, text, 1, 5.5, height, text_colour); });
}

std::vector<window_image> all_images(QRawFont const& bold)
{
    // The file names are the resource names under images/, so they must not change on their own.
    return {
        { "icon_settings.png", gear() },
        { "icon_about.png", about() },
        { "icon_help.png", help() },
        { "icon_paste.png", paste() },
        { "icon_ps_down.png", photoshop(bold, false) },
        { "icon_ps_up.png", photoshop(bold, true) },
        { "icon_arrow_left.png", arrow(false) },
        { "icon_open.png", folder() },
        { "icon_arrow_right.png", arrow(true) },
        { "icon_save.png", save() },
        { "icon_eye_active.png", eye_active() },
        { "icon_eye_inactive.png", eye_inactive() },
        { "head_small_dark_without_shadow.png", header_strip() },
        { "logo_small.png", logo_small(bold) },
        { "Head.png", about_head() },
        { "text_source_en.png", panel_title(bold, "SOURCE IMAGE") },
        { "text_target_en.png", panel_title(bold, "TARGET IMAGE") },
        { "text_source_de.png", panel_title(bold, "QUELLBILD") },
        { "text_target_de.png", panel_title(bold, "ZIELBILD") },
    };
}

} // namespace

int main(int argc, char** argv)
{
    return write_or_check_images(argc, argv, "window_images", [](QDir const& root, std::vector<drawn_image>& images) {
        // The font comes from the resources directory given on the command line, not from the
        // system.
        QString const font_file = root.filePath("images/FreeSansBold.ttf");
        // Loaded without hinting so the outlines do not depend on hinting; text_path sets its own
        // pixel size anyway.
        QRawFont const bold(font_file, 100, QFont::PreferNoHinting);
        // Without a usable font no picture is drawn and the callback reports failure.
        if (!bold.isValid()) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(font_file));
            return false;
        }
        // The images are moved out of the temporary list and named relative to the resources
        // directory.
        for (auto& [name, image] : all_images(bold))
            images.push_back({ "images/" + name, std::move(image) });
        return true;
    });
}
