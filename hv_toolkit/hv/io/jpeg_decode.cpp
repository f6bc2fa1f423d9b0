#include "hv/io/jpeg_decode.h"

#include <FreeImage.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#include <jerror.h>

namespace hv {

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return:
// it jumps back to the step that called the library. The steps below create
// no object with a destructor between setjmp and their return.
struct error_manager {
    jpeg_error_mgr pub;
    std::jmp_buf step;
};

void pass_message(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    cinfo->err->format_message(cinfo, text);
    FreeImage_OutputMessageProc(FIF_JPEG, "%s", text);
}

// As FreeImage's reader: every error is shown, and an unknown marker is the
// only one that is read past.
void leave_step(j_common_ptr cinfo)
{
    cinfo->err->output_message(cinfo);
    if (cinfo->err->msg_code != JERR_UNKNOWN_MARKER)
        std::longjmp(reinterpret_cast<error_manager*>(cinfo->err)->step, 1);
}

// libjpeg's memory source fills in an end marker when the data runs out and
// only warns, and a decode shows only its first warning: the source itself
// notes that the file ended before its image did.
struct source_watch {
    boolean (*fill)(j_decompress_ptr) = nullptr;
    bool ran_dry = false;
};

boolean fill_watched(j_decompress_ptr cinfo)
{
    auto* watch = static_cast<source_watch*>(cinfo->client_data);
    watch->ran_dry = true;
    return watch->fill(cinfo);
}

struct header {
    JDIMENSION width = 0;
    JDIMENSION height = 0;
    bool colour = false;
    JOCTET* icc = nullptr;
    unsigned icc_size = 0;
};

bool read_header(jpeg_decompress_struct* cinfo, error_manager* errors, unsigned char const* bytes, std::size_t size,
    source_watch* watch, header* out)
{
    if (setjmp(errors->step))
        return false;
    jpeg_mem_src(cinfo, bytes, static_cast<unsigned long>(size));
    watch->fill = cinfo->src->fill_input_buffer;
    cinfo->src->fill_input_buffer = fill_watched;
    cinfo->client_data = watch;
    jpeg_save_markers(cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(cinfo, TRUE);
    out->width = cinfo->image_width;
    out->height = cinfo->image_height;
    out->colour = cinfo->num_components == 3
        && (cinfo->jpeg_color_space == JCS_YCbCr || cinfo->jpeg_color_space == JCS_RGB);
    if (!jpeg_read_icc_profile(cinfo, &out->icc, &out->icc_size)) {
        out->icc = nullptr;
        out->icc_size = 0;
    }
    return true;
}

bool read_pixels(jpeg_decompress_struct* cinfo, error_manager* errors, unsigned char* first_row, std::size_t pitch)
{
    if (setjmp(errors->step))
        return false;
    cinfo->dct_method = JDCT_ISLOW;
    cinfo->out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(cinfo);
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW row = first_row + std::size_t(cinfo->output_scanline) * pitch;
        jpeg_read_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

} // namespace

jpeg_decoded decode_jpeg(unsigned char const* bytes, std::size_t size)
{
    jpeg_decoded result;
    jpeg_decompress_struct cinfo;
    error_manager errors;
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = leave_step;
    errors.pub.output_message = pass_message;
    jpeg_create_decompress(&cinfo);

    header head;
    source_watch watch;
    if (!read_header(&cinfo, &errors, bytes, size, &watch, &head)) {
        result.outcome = jpeg_decode_outcome::damaged;
    } else if (!head.colour) {
        result.outcome = jpeg_decode_outcome::not_handled;
    } else {
        result.pixels = image_freeimage::unfilled(int(head.width), int(head.height), 4);
        if (!result.pixels)
            result.outcome = jpeg_decode_outcome::no_memory;
        else if (!read_pixels(&cinfo, &errors, result.pixels.data_row(0), std::size_t(result.pixels.bytes_per_line()))
            || watch.ran_dry)
            result.outcome = jpeg_decode_outcome::damaged;
        else
            result.outcome = jpeg_decode_outcome::decoded;
    }
    if (head.icc) {
        if (result.outcome == jpeg_decode_outcome::decoded)
            result.icc_profile.assign(head.icc, head.icc + head.icc_size);
        std::free(head.icc);
    }
    jpeg_destroy_decompress(&cinfo);
    if (result.outcome != jpeg_decode_outcome::decoded)
        result.pixels = image_freeimage();
    return result;
}

} // namespace hv
