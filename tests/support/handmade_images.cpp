#include "support/handmade_images.h"

namespace tw_test {

std::vector<handmade_image> handmade_images()
{
    auto bytes = [](std::initializer_list<int> values) {
        QByteArray out;
        for (int v : values)
            out.append(char(v));
        return out;
    };
    auto pixels = [](int count) {
        QByteArray out;
        for (int i = 0; i < count; ++i)
            out.append(char(i * 37));
        return out;
    };
    QByteArray dds = "DDS " + bytes({ 124, 0, 0, 0, 0x07, 0x10, 0, 0, 6, 0, 0, 0, 8, 0, 0, 0 }) + QByteArray(56, '\0')
        + bytes({ 32, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 24, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0, 0,
            0, 0, 0 })
        + QByteArray(20, '\0');
    dds += pixels(8 * 6 * 3);
    QByteArray sgi = bytes({ 0x01, 0xDA, 0, 1, 0, 3, 0, 8, 0, 6, 0, 3, 0, 0, 0, 0, 0, 0, 0, 255 });
    sgi += QByteArray(512 - sgi.size(), '\0') + pixels(8 * 6 * 3);
    QByteArray pcx = bytes({ 0x0A, 5, 1, 8, 0, 0, 0, 0, 7, 0, 5, 0, 72, 0, 72, 0 }) + QByteArray(48, '\0')
        + bytes({ 0, 3, 8, 0, 1, 0 });
    pcx += QByteArray(128 - pcx.size(), '\0');
    for (int i = 0; i < 6 * 3; ++i)
        pcx += bytes({ 0xC8, i * 11 });
    QByteArray ras = bytes({ 0x59, 0xA6, 0x6A, 0x95, 0, 0, 0, 8, 0, 0, 0, 6, 0, 0, 0, 24, 0, 0, 0, 144, 0, 0, 0, 1, 0,
                         0, 0, 0, 0, 0, 0, 0 })
        + pixels(8 * 6 * 3);
    QByteArray iff_body = bytes({ 0, 8, 0, 6, 0, 0, 0, 0, 24, 0, 0, 0, 0, 0, 1, 1, 0, 8, 0, 6 });
    QByteArray iff = "ILBMBMHD" + bytes({ 0, 0, 0, 20 }) + iff_body + "BODY" + bytes({ 0, 0, 0x04, 0x80 })
        + pixels(2 * 24 * 6 * 4);
    iff = "FORM" + bytes({ 0, 0, (iff.size() >> 8) & 0xFF, iff.size() & 0xFF }) + iff;
    QByteArray xbm = "#define seed_width 8\n#define seed_height 6\nstatic char seed_bits[] = {\n"
                     "0x01, 0x02, 0x04, 0x08, 0x10, 0x20 };\n";
    QByteArray pict = QByteArray(512, '\0') + bytes({ 0, 0, 0, 0, 0, 0, 0, 6, 0, 8, 0, 0x11, 0x02, 0xFF, 0x0C, 0 })
        + QByteArray(24, '\0') + bytes({ 0, 0xFF });
    return { { "rgb.dds", dds, true }, { "rgb.sgi", sgi, true }, { "grey.pcx", pcx, true }, { "rgb.ras", ras, true },
        { "rgb.iff", iff, true }, { "mono.xbm", xbm, false },
        { "vector.pict", pict, false } };
}

} // namespace tw_test
