// Draws the product logo ":/images/logo.png", 229 x 70 on a transparent
// ground: three overlapping colour discs (one look carried onto another) and
// the product name in FreeSans Bold, taken as outlines from the font file in
// the resources so the pixels depend on nothing outside the repository.
//
//   logo_image RESOURCES_DIR          writes RESOURCES_DIR/images/logo.png
//   logo_image --check RESOURCES_DIR  exits 1 unless that file holds exactly
//                                     the pixels this program draws
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <cstdio>
#include <cstring>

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
    bool const check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
    if (argc != 2 && !check) {
        std::fprintf(stderr, "usage: %s [--check] RESOURCES_DIR\n", argv[0]);
        return 2;
    }
    // Font files are read through the platform's font database, which needs
    // an application object but no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);

    QDir const root(QString::fromLocal8Bit(argv[argc - 1]));
    QImage logo(width, height, QImage::Format_ARGB32_Premultiplied);
    logo.fill(Qt::transparent);
    {
        QPainter painter(&logo);
        painter.setRenderHint(QPainter::Antialiasing);
        draw_discs(painter);
        if (!draw_name(painter, root.filePath("images/FreeSansBold.ttf"))) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(root.filePath("images/FreeSansBold.ttf")));
            return 1;
        }
    }
    QImage const drawn = logo.convertToFormat(QImage::Format_ARGB32);
    QString const file = root.filePath("images/logo.png");
    if (check) {
        if (QImage(file).convertToFormat(QImage::Format_ARGB32) != drawn) {
            std::fprintf(stderr, "%s differs from what logo_image draws\n", qPrintable(file));
            return 1;
        }
        return 0;
    }
    if (!drawn.save(file, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return 1;
    }
    return 0;
}
