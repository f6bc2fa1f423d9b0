#pragma once
// One input of each fuzz target, shared by the libFuzzer programs beside this
// file and by the test that runs every input that once failed
// (tests/fuzz/regressions_test.cpp over tests/data/fuzz/<target>/).
#include "hv/core/assert.h"
#include "hv/image/image_unified.h"
#include "hv/lut/lut_3dl.h"
#include "hv/lut/lut_rgba_variable.h"

#include <QByteArray>
#include <QString>
#include <QDir>
#include <QTemporaryFile>

#include <cstddef>
#include <cstdint>

namespace tw_fuzz {

// The readers that take a path read the input from a file of this process.
inline QString as_file(uint8_t const* data, size_t size)
{
    static QTemporaryFile* const file = [] {
        auto* f = new QTemporaryFile;
        f->open();
        return f;
    }();
    file->resize(0);
    file->seek(0);
    file->write(reinterpret_cast<char const*>(data), qint64(size));
    file->flush();
    return file->fileName();
}

// A LUT that a reader hands out must be usable.
inline void sample(hv::lut_rgba_variable const& lut)
{
    for (int v : { 0, 77, 255 })
        (void)lut.sample8(v, 255 - v, v / 2);
    (void)lut.sample(0.3f, 0.6f, 0.9f);
}

inline void lut_3dl(uint8_t const* data, size_t size)
{
    hv::lut_rgba_variable lut(2, true);
    try {
        if (!hv::read_lut_3dl(lut, as_file(data, size)))
            return;
    } catch (hv::exception const&) {
        return;
    }
    sample(lut);
}

inline void hvlut(uint8_t const* data, size_t size)
{
    hv::lut_rgba_variable lut(2, true);
    if (lut.load_hvlut(as_file(data, size)))
        sample(lut);
}

// The loader from memory, and from a file whose name picks one of the
// formats without a signature, which only the file road reaches.
inline void image_memory(uint8_t const* data, size_t size)
{
    hv::image_freeimage image;
    image.loadFromData(QByteArray(reinterpret_cast<char const*>(data), int(size)), {});
    // A file of its own for every input: nothing of one input is left for
    // the next, nor for the leak checks.
    static char const* const suffixes[] = { "tga", "cut", "pcd", "jpg", "pict" };
    QTemporaryFile file(QDir::tempPath() + "/fuzz-XXXXXX." + suffixes[size % 5]);
    if (!file.open() || file.write(reinterpret_cast<char const*>(data), qint64(size)) != qint64(size) || !file.flush())
        return;
    hv::image_freeimage named;
    named.load(file.fileName(), {});
}

inline void png_memory(uint8_t const* data, size_t size)
{
    hv::memory_plain<char> record;
    record.data = const_cast<char*>(reinterpret_cast<char const*>(data));
    record.size = size;
    hv::image_unified<hv::image_simple<4, unsigned char>> four;
    four.load_from_memory_fpng(record);
    hv::image_unified<hv::image_simple<3, unsigned char>> three;
    three.load_from_memory_fpng(record);
    hv::image_unified<hv::image_freeimage> store;
    store.load_from_memory_fpng(record);
}

} // namespace tw_fuzz
