// Draws the product logo ":/images/logo.png", 229 x 70 on a transparent
// ground: three overlapping colour discs (one look carried onto another) and
// the product name in FreeSans Bold, taken as outlines from the font file in
// the resources so the pixels depend on nothing outside the repository.
//
// Command line: see image_files.h; the file is RESOURCES_DIR/images/logo.png.
#include "../image_files.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <cstdio>

namespace {

int const width = 229;
int const height = 70;

void draw_discs(QPainter& painter)
{
    struct disc {
        QPointF centre;
        QColor colour;
    };
    disc const discs[] = {
        { { 24, 25 }, QColor(226, 128, 58) },
        { { 46, 25 }, QColor(72, 112, 196) },
        { { 35, 45 }, QColor(84, 176, 150) },
    };
    painter.setPen(Qt::NoPen);
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    for (disc const& d : discs) {
        painter.setBrush(d.colour);
        painter.drawEllipse(d.centre, 19, 19);
    }
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// The name's outlines, scaled to fill the room right of the discs.
bool draw_name(QPainter& painter, QString const& font_file)
{
    QRawFont const font(font_file, 64, QFont::PreferNoHinting);
    if (!font.isValid())
        return false;
    QString const name = QStringLiteral("Tonewright");
    QVector<quint32> const glyphs = font.glyphIndexesForString(name);
    QVector<QPointF> advances = font.advancesForGlyphIndexes(glyphs);
    QPainterPath path;
    QPointF pen;
    for (int i = 0; i < glyphs.size(); ++i) {
        path.addPath(font.pathForGlyph(glyphs[i]).translated(pen));
        pen += advances[i];
    }
    QRectF const bounds = path.boundingRect();
    QRectF const room(78, 12, 144, 46);
    double const scale = std::min(room.width() / bounds.width(), room.height() / bounds.height());
    painter.save();
    painter.translate(room.left(), room.center().y() + bounds.height() * scale / 2);
    painter.scale(scale, scale);
    painter.translate(-bounds.left(), -bounds.bottom());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(198, 213, 210));
    painter.drawPath(path);
    painter.restore();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    return write_or_check_images(argc, argv, "logo_image", [](QDir const& root, std::vector<drawn_image>& images) {
        QImage logo(width, height, QImage::Format_ARGB32_Premultiplied);
        logo.fill(Qt::transparent);
        QPainter painter(&logo);
        painter.setRenderHint(QPainter::Antialiasing);
        draw_discs(painter);
        if (!draw_name(painter, root.filePath("images/FreeSansBold.ttf"))) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(root.filePath("images/FreeSansBold.ttf")));
            return false;
        }
        painter.end();
        images.push_back({ "images/logo.png", logo.convertToFormat(QImage::Format_ARGB32) });
        return true;
    });
}
