// Files of millions of tiny parts, loaded with their tags as the program
// opens a file (decode in the decoder session, tags through ExifTool beside
// it), against a plain file of the same size: 100 MB of empty JPEG tables
// before the scan, 100 MB of JPEG fill bytes, a GIF frame of 50 million
// one-byte sub-blocks, a PNG of 663,816 four-byte image data chunks (10.6 MB)
// and a 200 MB TIFF column in one-row strips; and sound files of many parts,
// which load: a TIFF column of 1,048,576 one-row strips, and animations of
// 50,000 frames as ffmpeg writes them, a GIF with a graphic control extension
// before every frame and a PNG with a control chunk and a data chunk for
// every frame. Each file is written once, at its first run, in a private
// folder.
#include "hv/image/image_unified.h"
#include "hv/io/exiftool.h"

#include <FreeImage.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <iostream>
#include <zlib.h>

namespace {

QString folder;

QByteArray le(uint32_t v, int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += char((v >> (8 * i)) & 0xFF);
    return out;
}

QByteArray be32(uint32_t v) { return QByteArray(1, char(v >> 24)) + char(v >> 16) + char(v >> 8) + char(v); }

QByteArray png_chunk(QByteArray const& type, QByteArray const& data)
{
    QByteArray const body = type + data;
    uLong const crc = crc32(0, reinterpret_cast<Bytef const*>(body.constData()), uInt(body.size()));
    return be32(uint32_t(data.size())) + body + be32(uint32_t(crc));
}

// A 64 x 64 JPEG with a few tags, as FreeImage saves it.
QByteArray small_jpeg()
{
    FIBITMAP* dib = FreeImage_Allocate(64, 64, 24);
    FIMEMORY* memory = FreeImage_OpenMemory();
    FreeImage_SaveToMemory(FIF_JPEG, dib, memory, 90);
    BYTE* data = nullptr;
    DWORD size = 0;
    FreeImage_AcquireMemory(memory, &data, &size);
    QByteArray const jpeg(reinterpret_cast<char const*>(data), int(size));
    FreeImage_CloseMemory(memory);
    FreeImage_Unload(dib);
    return jpeg;
}

// One grey column of `height` pixels, a strip a row.
QByteArray tiff_column(uint32_t height)
{
    uint32_t const offsets_at = 8 + 2 + 12 * 8 + 4;
    uint32_t const counts_at = offsets_at + 4 * height;
    uint32_t const pixels_at = counts_at + 4 * height;
    auto const entry = [](uint32_t tag, uint32_t type, uint32_t count, uint32_t value) {
        return le(tag, 2) + le(type, 2) + le(count, 4) + le(value, 4);
    };
    QByteArray tiff = QByteArray("II*\0", 4) + le(8, 4) + le(8, 2) + entry(256, 4, 1, 1) + entry(257, 4, 1, height)
        + entry(258, 3, 1, 8) + entry(259, 3, 1, 1) + entry(262, 3, 1, 1) + entry(273, 4, height, offsets_at)
        + entry(278, 4, 1, 1) + entry(279, 4, height, counts_at) + le(0, 4);
    tiff.reserve(int(pixels_at + height));
    for (uint32_t i = 0; i < height; ++i)
        tiff += le(pixels_at + i, 4);
    tiff += le(1, 4).repeated(int(height));
    return tiff + QByteArray(int(height), '\x80');
}

QByteArray flood(int kind)
{
    QByteArray const jpeg = small_jpeg();
    int const tables = jpeg.indexOf("\xFF\xDB");
    switch (kind) {
    case 0:
        return jpeg.left(tables) + QByteArray("\xFF\xC4\x00\x02", 4).repeated(25000000) + jpeg.mid(tables);
    case 1:
        return jpeg.left(tables) + QByteArray(100000000, '\xFF') + jpeg.mid(tables);
    case 2:
        return QByteArray("GIF89a\x10\0\x10\0\0\0\0\x2c\0\0\0\0\x10\0\x10\0\0\x08", 24)
            + QByteArray("\x01\x00", 2).repeated(50000000) + QByteArray("\0\x3b", 2);
    case 3: {
        // Stored rows of 1024 x 864 RGB: 2.65 MB of data in four-byte chunks.
        QByteArray const rows = (QByteArray(1, '\0') + QByteArray(3 * 1024, '\x80')).repeated(864);
        QByteArray stream(int(compressBound(uLong(rows.size()))), '\0');
        uLongf length = uLongf(stream.size());
        compress2(reinterpret_cast<Bytef*>(stream.data()), &length, reinterpret_cast<Bytef const*>(rows.constData()),
            uLong(rows.size()), 0);
        stream.truncate(int(length));
        QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8)
            + png_chunk("IHDR", be32(1024) + be32(864) + QByteArray("\x08\x02\0\0\0", 5))
            + png_chunk("tEXt", QByteArray("Comment\0kept", 12));
        for (int at = 0; at < stream.size(); at += 4)
            png += png_chunk("IDAT", stream.mid(at, 4));
        return png + png_chunk("IEND", {});
    }
    case 4:
        return tiff_column(23300000);
    case 6:
        return tiff_column(1048576);
    case 7: {
        // Frames of one pixel of a table of 256 colours, looping, each shown
        // for 1/25 s.
        QByteArray const control("\x21\xF9\x04\x04\x04\x00\x00\x00", 8);
        QByteArray const frame("\x2C\0\0\0\0\x01\0\x01\0\0\x08\x04\x00\x05\x04\x04\0", 17);
        return QByteArray("GIF89a\x01\0\x01\0\x87\0\0", 13) + QByteArray(768, '\x80')
            + QByteArray("\x21\xFF\x0BNETSCAPE2.0\x03\x01\0\0\0", 19) + (control + frame).repeated(50000) + "\x3B";
    }
    case 8: {
        // One grey pixel, deflated.
        QByteArray const data("\x78\x9C\x63\x68\x00\x00\x00\x82\x00\x81", 10);
        QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8)
            + png_chunk("IHDR", be32(1) + be32(1) + QByteArray("\x08\0\0\0\0", 5))
            + png_chunk("acTL", be32(50000) + be32(0));
        for (uint32_t frame = 0; frame < 50000; ++frame) {
            png += png_chunk("fcTL",
                be32(2 * frame) + be32(1) + be32(1) + be32(0) + be32(0) + be32(0x00010019) + QByteArray(2, '\0'));
            png += frame == 0 ? png_chunk("IDAT", data) : png_chunk("fdAT", be32(2 * frame + 1) + data);
        }
        return png + png_chunk("IEND", {});
    }
    default:
        // A plain file of 100 MB: the small JPEG and what follows its end.
        return jpeg + QByteArray(100000000, '\0');
    }
}

char const* const suffixes[] = { "jpg", "jpg", "gif", "png", "tif", "jpg", "tif", "gif", "png" };

QString flood_path(int kind)
{
    QString const path = QDir(folder).filePath(QStringLiteral("flood-%1.%2").arg(kind).arg(suffixes[kind]));
    if (!QFile::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(flood(kind)) < 0)
            return {};
    }
    return path;
}

void load_with_tags(benchmark::State& state)
{
    QString const path = flood_path(int(state.range(0)));
    if (path.isEmpty()) {
        state.SkipWithError("cannot write the file");
        return;
    }
    for (auto _ : state) {
        hv::image_unified<hv::image_freeimage> image(path, false, false, true);
        benchmark::DoNotOptimize(image.impl.data_ptr());
    }
}

} // namespace

// 0: JPEG tables, 1: JPEG fill, 2: GIF sub-blocks, 3: PNG image data chunks,
// 4: TIFF strips, 5: the plain file, 6: the longest TIFF column a row a strip
// that loads, 7 and 8: GIF and PNG animations.
BENCHMARK(load_with_tags)->DenseRange(0, 8)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    folder = dir.path();
    // ExifTool starts once per program run, not once per file.
    QString const warm = QDir(folder).filePath(QStringLiteral("warm.jpg"));
    QFile warm_file(warm);
    if (!warm_file.open(QIODevice::WriteOnly) || warm_file.write(small_jpeg()) < 0) {
        std::cerr << "cannot write a file in " << folder.toStdString() << std::endl;
        return 1;
    }
    warm_file.close();
    hv::exiftool::read_tags(warm, false, false);
    benchmark::RunSpecifiedBenchmarks();
    hv::exiftool::shutdown();
    return 0;
}
