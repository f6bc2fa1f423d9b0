// A program forbidden to read another process's memory, as a system's
// setting forbids it, that loads the picture named with the toolkit's loader
// and prints what the loader and a session made of it: the wall's tests see
// that cause named.
#include "hv/image/image_freeimage.h"
#include "hv/io/decoder/program_side.h"
#include "support/process_memory.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2 || !tw_test::forbid_reading_other_processes())
        return 2;
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    QByteArray const bytes = file.readAll();
    hv::image_freeimage loaded;
    loaded.load(QString::fromLocal8Bit(argv[1]), hv::exif_tag_map());
    hv::decoder::session s;
    bool const identified
        = bool(s.identify(reinterpret_cast<unsigned char const*>(bytes.constData()), std::size_t(bytes.size())));
    std::printf("refusal %d\nidentified %d\nmissing %d\nmemory unreadable %d\nfailure %s\n", int(loaded.load_refusal()),
        int(identified), int(s.decoder_missing()), int(s.decoder_memory_unreadable()), s.failure().c_str());
    return 0;
}
