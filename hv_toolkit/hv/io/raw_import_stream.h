#pragma once
// The data stream through which LibRaw reads a file from FreeImage's I/O
// callbacks. Includes libraw.h: never include it beside FreeImage.h.
#include "hv/io/raw_import_libraw.h"

#include <libraw.h>

namespace hv::raw_import_detail {

// The stream belongs to FreeImage's caller; the adapter owns nothing.
class LibRaw_freeimage_datastream : public LibRaw_abstract_datastream {
public:
    explicit LibRaw_freeimage_datastream(stream_io const& io);

    int valid() override;
    int read(void* buffer, size_t size, size_t count) override;
    int seek(INT64 offset, int origin) override;
    INT64 tell() override;
    INT64 size() override;
    // As fgetc: the byte as 0...255, so that 0xFF is not mistaken for the end.
    int get_char() override;
    // As fgets: at most n - 1 bytes, up to and including a newline, always
    // terminated; null only when nothing could be read.
    char* gets(char* buffer, int n) override;
    // As fscanf with one conversion: skips leading blanks, reads one token up
    // to a blank, tab, newline or NUL (at most 64 bytes) and converts it.
    int scanf_one(const char* format, void* value) override;
    int eof() override;
    void* make_jas_stream() override;

private:
    stream_io io;
    long end = 0;
    INT64 stream_size = 0;
};

} // namespace hv::raw_import_detail
