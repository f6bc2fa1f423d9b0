/*
 * Implements image_freeimage, a pixel store over a FreeImage FIBITMAP, and routes FreeImage and
 * LittleCMS error messages. Every constructor first runs init, which sets up the library once.
 * Pixels live either in FreeImage's own allocation or, through unfilled and over_block, in a
 * large_blocks block under a header-only bitmap; the pixel_block fields record such a block so
 * that release_all and replace_bitmap can return it after the header is unloaded. Conversions
 * between 8-, 32- and 64-bit pixels replace the bitmap in place.
 */
#include "hv/image/image_freeimage.h"

#include "hv/core/assert.h"
#include "hv/core/large_blocks.h"
#include "hv/core/qstring_stream.h"
#include "hv/image/image_threaded_process.h"
#include "hv/image/image_unified.h"

#include <FreeImage.h>
#include <lcms2.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>

// In the library, not declared by Debian's header: a bitmap over pixels that
// stay the caller's.
extern "C" FIBITMAP* DLL_CALLCONV FreeImage_AllocateHeaderForBits(BYTE* ext_bits, unsigned ext_pitch,
    FREE_IMAGE_TYPE type, int width, int height, int bpp, unsigned red_mask, unsigned green_mask, unsigned blue_mask);

namespace hv {

namespace {

// This is the top of the thread's chain of holds; each hold links through outer to the one it
// covers.
thread_local freeimage_messages_held* innermost_hold = nullptr;

} // namespace

// Where no hold is in place, the message goes to the console at once.
void hold_freeimage_message(std::string message)
{
    if (innermost_hold)
        innermost_hold->messages += message;
    else
        std::cerr << message << std::flush;
}

freeimage_messages_held::freeimage_messages_held()
    : outer(innermost_hold)
{
    innermost_hold = this;
}

// The covered hold is restored before the text is passed on, so collected messages join the next
// outer hold or, when there is none, reach standard error; holds must end in the reverse order of
// their creation.
freeimage_messages_held::~freeimage_messages_held()
{
    innermost_hold = outer;
    if (!messages.empty())
        hold_freeimage_message(std::move(messages));
}

} // namespace hv

void FreeImageErrorHandler(FREE_IMAGE_FORMAT fif, char const* message)
{
    // Null format names and messages are replaced by text, so neither null reaches the std::string
    // concatenation.
    char const* format = fif == FIF_UNKNOWN ? "Unknown" : FreeImage_GetFormatFromFIF(fif);
    hv::hold_freeimage_message(std::string("\nFreeImage Error (fif=") + std::to_string(int(fif))
        + ", format=" + (format ? format : "Unknown") + " Format): '" + (message ? message : "") + "'\n");
}

extern "C" void LCMS2ErrorHandler(cmsContext, cmsUInt32Number code, char const* text)
{
    // LittleCMS errors are not held; they go to standard error at once.
    std::cerr << "LCMS2 Error (" << code << "): " << text << std::endl;
}

namespace hv {

int image_freeimage::non_d50_profile_fallback = 0;
bool image_freeimage::ignore_non_d50_profile = false;

namespace {

struct library_setup {
    // Runs on the first call of init; as a function-local static, its construction is thread-safe,
    // and it is destroyed at program exit.
    library_setup()
    {
        FreeImage_Initialise(FALSE);
        FreeImage_SetOutputMessage(FreeImageErrorHandler);
        cmsSetLogErrorHandler(LCMS2ErrorHandler);
    }
    ~library_setup() { FreeImage_DeInitialise(); }
};

int clamp_index(int v, int size)
{
    // E.g. with size 100, -5 gives 0 and 250 gives 99.
    return std::max(0, std::min(v, size - 1));
}

FIBITMAP* allocate_32(int w, int h)
{
    // The masks place red in bits 16-23, green in bits 8-15 and blue in bits 0-7 of each 32-bit
    // pixel.
    return FreeImage_Allocate(w, h, 32, 0xFF0000, 0xFF00, 0xFF);
}

void set_grey_palette(FIBITMAP* b)
{
    // Entry i becomes grey level i, so an 8-bit pixel value reads as its own brightness; with no
    // bitmap or no palette, nothing is done.
    if (RGBQUAD* palette = b ? FreeImage_GetPalette(b) : nullptr)
        for (int i = 0; i < 256; ++i)
            palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = BYTE(i);
}

FIBITMAP* allocate_grey(int w, int h)
{
    FIBITMAP* b = FreeImage_Allocate(w, h, 8);
    set_grey_palette(b);
    return b;
}

void fill_grey(FIBITMAP* b, unsigned char value)
{
    if (!b)
        return;
    int const w = int(FreeImage_GetWidth(b));
    int const h = int(FreeImage_GetHeight(b));
    // Only w bytes per row are set; row padding is left as it is.
    for (int y = 0; y < h; ++y)
        std::memset(FreeImage_GetScanLine(b, y), value, size_t(w));
}

// What FreeImage's conversions of pixels leave behind: the profile and the
// background colour, which a PNG save writes again.
void copy_profile_and_background(FIBITMAP* from, FIBITMAP* to)
{
    if (!to)
        return;
    FIICCPROFILE* p = FreeImage_GetICCProfile(from);
    // Only a profile with data and a non-zero size is copied.
    if (p && p->data && p->size)
        FreeImage_CreateICCProfile(to, p->data, p->size);
    RGBQUAD background {};
    if (FreeImage_GetBackgroundColor(from, &background))
        FreeImage_SetBackgroundColor(to, &background);
}

// The high byte of each word, as FreeImage narrows 16-bit R, G, B, A to
// 8-bit B, G, R, A.
void narrow_row(unsigned char const* row, unsigned char* bgra, int width)
{
    auto const* rgba = reinterpret_cast<uint16_t const*>(row);
    for (int x = 0; x < width; ++x, rgba += 4, bgra += 4) {
        // E.g. a 16-bit red of 0xABCD becomes 0xAB in byte 2.
        bgra[0] = static_cast<unsigned char>(rgba[2] >> 8);
        bgra[1] = static_cast<unsigned char>(rgba[1] >> 8);
        bgra[2] = static_cast<unsigned char>(rgba[0] >> 8);
        bgra[3] = static_cast<unsigned char>(rgba[3] >> 8);
    }
}

} // namespace

void image_freeimage::init()
{
    static library_setup setup;
}

image_freeimage::image_freeimage()
{
    init();
}

image_freeimage::image_freeimage(int w, int h, bool)
{
    init();
    bitmap = allocate_32(w, h);
}

image_freeimage::image_freeimage(int w, int h, pixel_w grey)
{
    init();
    bitmap = allocate_grey(w, h);
    fill_grey(bitmap, grey.value);
}

image_freeimage::image_freeimage(int w, int h, pixel<1, unsigned char> grey)
{
    init();
    bitmap = allocate_grey(w, h);
    fill_grey(bitmap, grey[0]);
}

image_freeimage::image_freeimage(int w, int h, pixel_argb colour)
{
    init();
    bitmap = allocate_32(w, h);
    if (bitmap) {
        pixel_argb* p = reinterpret_cast<pixel_argb*>(FreeImage_GetScanLine(bitmap, 0));
        std::fill_n(p, size_t(width()) * size_t(height()), colour);
    }
}

image_freeimage::image_freeimage(image_freeimage const& other)
{
    init();
    refusal = other.refusal;
    if (other.bitmap)
        bitmap = FreeImage_Clone(other.bitmap);
    FIICCPROFILE* record = FreeImage_GetICCProfile(bitmap);
    if (record && record->data && record->size) {
        icc_profile = cmsOpenProfileFromMem(record->data, record->size);
        create_transforms_to_srgb();
    }
}

image_freeimage::image_freeimage(image_freeimage&& other) noexcept
    : bitmap(other.bitmap)
    , icc_profile_transform(std::move(other.icc_profile_transform))
    , icc_profile_transform_reverse(std::move(other.icc_profile_transform_reverse))
    , icc_profile(other.icc_profile)
    , refusal(other.refusal)
    , pixel_block(other.pixel_block)
    , pixel_block_bytes(other.pixel_block_bytes)
{
    // Nulling the source's fields keeps its destructor from unloading or releasing what this
    // object now owns.
    other.bitmap = nullptr;
    other.icc_profile = nullptr;
    other.pixel_block = nullptr;
    other.pixel_block_bytes = 0;
}

namespace {

// FreeImage's own pitch: rows padded to a multiple of 4 bytes.
uint64_t freeimage_pitch(int w, int bytes_per_pixel) { return (uint64_t(w) * uint64_t(bytes_per_pixel) + 3) / 4 * 4; }

} // namespace

image_freeimage image_freeimage::unfilled(int w, int h, int bytes_per_pixel)
{
    HV_ASSERT(bytes_per_pixel == 1 || bytes_per_pixel == 4 || bytes_per_pixel == 8);
    // Empty sizes go through the ordinary allocators, so the library gives its own result for
    // them; no block is taken.
    if (w <= 0 || h <= 0) {
        if (bytes_per_pixel == 8) {
            image_freeimage empty;
            empty.bitmap = FreeImage_AllocateT(FIT_RGBA16, w, h);
            return empty;
        }
        return bytes_per_pixel == 4 ? image_freeimage(w, h, false) : image_freeimage(w, h, pixel_w(0));
    }
    // The pitch rounds each row up to a multiple of 4 bytes: w = 5 with 1-byte pixels gives 8
    // bytes per row, so h = 100 needs 800 bytes; w = 1000 with 8-byte pixels and h = 500 needs
    // 4,000,000.
    uint64_t const bytes = freeimage_pitch(w, bytes_per_pixel) * uint64_t(h);
    // A request that is too large, or a block that cannot be had, gives a default image with no
    // bitmap.
    if (bytes > uint64_t(PTRDIFF_MAX))
        return {};
    void* const block = large_blocks::acquire(std::size_t(bytes));
    if (!block)
        return {};
    return over_block(block, std::size_t(bytes), w, h, bytes_per_pixel);
}

image_freeimage image_freeimage::over_block(void* block, std::size_t bytes, int w, int h, int bytes_per_pixel)
{
    // Takes ownership of block in every case: each failure below returns it to large_blocks, so
    // the caller must not release it after the call.
    HV_ASSERT(bytes_per_pixel == 1 || bytes_per_pixel == 4 || bytes_per_pixel == 8);
    image_freeimage image;
    uint64_t const pitch = w > 0 ? freeimage_pitch(w, bytes_per_pixel) : 0;
    // The header stores the pitch as unsigned, hence the UINT32_MAX limit; the block must also
    // hold pitch × h bytes.
    if (w <= 0 || h <= 0 || pitch > UINT32_MAX || pitch * uint64_t(h) > bytes) {
        large_blocks::release(block, bytes);
        return image;
    }
    auto* const bits = static_cast<BYTE*>(block);
    FIBITMAP* const b = bytes_per_pixel == 8
        ? FreeImage_AllocateHeaderForBits(bits, unsigned(pitch), FIT_RGBA16, w, h, 64, 0, 0, 0)
        : bytes_per_pixel == 4
        ? FreeImage_AllocateHeaderForBits(bits, unsigned(pitch), FIT_BITMAP, w, h, 32, 0xFF0000, 0xFF00, 0xFF)
        : FreeImage_AllocateHeaderForBits(bits, unsigned(pitch), FIT_BITMAP, w, h, 8, 0, 0, 0);
    if (!b) {
        large_blocks::release(block, bytes);
        return image;
    }
    // The 8-bit header gets the same grey palette that allocate_grey gives.
    if (bytes_per_pixel == 1)
        set_grey_palette(b);
    image.bitmap = b;
    image.pixel_block = block;
    image.pixel_block_bytes = bytes;
    return image;
}

image_freeimage image_freeimage::rows_to_32_bits(FIBITMAP* from, row_conversion convert)
{
    int const w = int(FreeImage_GetWidth(from));
    int const h = int(FreeImage_GetHeight(from));
    // When no block can be had, the empty result is returned so that the caller can fall back to
    // another conversion.
    image_freeimage converted = unfilled(w, h, 4);
    if (!converted)
        return converted;
    // Rows are converted in the bands that loops::run_row_bands gives; each call writes rows first
    // to end - 1 only.
    loops::run_row_bands(h, int64_t(w) * h, [&](int first, int end) {
        for (int y = first; y < end; ++y)
            convert(FreeImage_GetScanLine(from, y), converted.data_row(y), w);
    });
    // Metadata is cloned after the rows are converted; convert_to_32_bits copies the profile and
    // background itself.
    FreeImage_CloneMetadata(converted.bitmap, from);
    return converted;
}

image_freeimage::~image_freeimage()
{
    release_all();
}

void image_freeimage::release_all()
{
    // The header is unloaded before the block it points into is released.
    if (bitmap)
        FreeImage_Unload(bitmap);
    release_pixel_block();
    if (icc_profile)
        cmsCloseProfile(icc_profile);
    bitmap = nullptr;
    icc_profile = nullptr;
    destroy_transforms();
}

// Ref-qualified, so only lvalues can be assigned to.
image_freeimage& image_freeimage::operator=(image_freeimage const& other) &
{
    if (this == &other)
        return *this;
    refusal = other.refusal;
    replace_bitmap(other.bitmap ? FreeImage_Clone(other.bitmap) : nullptr);
    FIICCPROFILE* record = FreeImage_GetICCProfile(other.bitmap);
    set_icc_profile(record);
    // A profile-less source must not leave transforms that belong to the
    // pixels this image held before.
    if (!icc_profile)
        destroy_transforms();
    return *this;
}

image_freeimage& image_freeimage::operator=(image_freeimage&& other) & noexcept
{
    if (this == &other)
        return *this;
    // Releasing first and then swapping leaves other with the nulls that release_all set, so it
    // ends without a bitmap, block or profile.
    release_all();
    std::swap(bitmap, other.bitmap);
    std::swap(icc_profile_transform, other.icc_profile_transform);
    std::swap(icc_profile_transform_reverse, other.icc_profile_transform_reverse);
    std::swap(icc_profile, other.icc_profile);
    refusal = other.refusal;
    std::swap(pixel_block, other.pixel_block);
    std::swap(pixel_block_bytes, other.pixel_block_bytes);
    return *this;
}

void image_freeimage::copy_impl_details(image_freeimage const& other)
{
    set_icc_profile(FreeImage_GetICCProfile(other.bitmap));
}

void image_freeimage::destroy_transforms()
{
    icc_profile_transform.reset();
    icc_profile_transform_reverse.reset();
}

int image_freeimage::width() const
{
    return int(FreeImage_GetWidth(bitmap));
}

int image_freeimage::height() const
{
    return int(FreeImage_GetHeight(bitmap));
}

int image_freeimage::bytes_per_pixel() const
{
    // Bits per pixel divided by 8: 24 gives 3, 64 gives 8, and 1- or 4-bit bitmaps give 0.
    return int(FreeImage_GetBPP(bitmap) >> 3);
}

int image_freeimage::number_of_bitplanes() const
{
    return bitmap ? int(FreeImage_GetInfoHeader(bitmap)->biPlanes) : 0;
}

int image_freeimage::bytes_per_line() const
{
    return int(FreeImage_GetPitch(bitmap));
}

int image_freeimage::size() const
{
    // Counts pixel bytes only, without row padding: w = 5 with 1-byte pixels gives 5 bytes per
    // row, not the pitch of 8.
    return width() * height() * bytes_per_pixel();
}

unsigned char* image_freeimage::data() const
{
    return FreeImage_GetScanLine(bitmap, 0);
}

unsigned char* image_freeimage::data_ptr() const
{
    return FreeImage_GetScanLine(bitmap, 0);
}

unsigned char* image_freeimage::data_row(int y) const
{
    return FreeImage_GetScanLine(bitmap, y);
}

image_freeimage::operator bool() const
{
    // Any bitmap under 8 bits per pixel counts as false.
    return FreeImage_GetBPP(bitmap) >= 8;
}

pixel_argb& image_freeimage::get(int x, int y) const
{
    int const bpp_ = bytes_per_pixel();
    assert_check(bpp_ == 4, __FILE__, __LINE__, __PRETTY_FUNCTION__, "bpp_==4");
    // The 4-byte check comes before any read, and both coordinates are clamped with clamp_index.
    return reinterpret_cast<pixel_argb*>(FreeImage_GetScanLine(bitmap, clamp_index(y, height())))[clamp_index(x, width())];
}

unsigned char& image_freeimage::get8(int x, int y) const
{
    // The byte index is x, so this reads 8-bit images; both coordinates are clamped as in get.
    return FreeImage_GetScanLine(bitmap, clamp_index(y, height()))[clamp_index(x, width())];
}

image_access_argb32 image_freeimage::to_image_access_argb32()
{
    if (width() == 0 || height() == 0)
        return {};
    // The empty check comes first, so an empty image of another pixel size is not asserted on.
    assert_check(bytes_per_pixel() == 4, __FILE__, __LINE__, __PRETTY_FUNCTION__, "bytes_per_pixel()==4");
    return {reinterpret_cast<pixel_argb*>(data_ptr()), width(), height(), 0};
}

FIBITMAP* image_freeimage::get_bitmap() const
{
    return bitmap;
}

void image_freeimage::replace_bitmap(FIBITMAP* new_bitmap)
{
    // The old pixels are given up whatever the new bitmap's source: the old header is unloaded and
    // any old block is released.
    if (bitmap == new_bitmap)
        return;
    if (bitmap)
        FreeImage_Unload(bitmap);
    release_pixel_block();
    bitmap = new_bitmap;
}

void image_freeimage::replace_bitmap(image_freeimage&& pixels)
{
    if (&pixels == this)
        return;
    // This image's old header and block go first; then the bitmap and block move over, and pixels
    // is emptied so its destructor frees neither.
    replace_bitmap(pixels.bitmap);
    pixel_block = pixels.pixel_block;
    pixel_block_bytes = pixels.pixel_block_bytes;
    pixels.bitmap = nullptr;
    pixels.pixel_block = nullptr;
    pixels.pixel_block_bytes = 0;
}

void image_freeimage::release_pixel_block()
{
    large_blocks::release(pixel_block, pixel_block_bytes);
    pixel_block = nullptr;
    pixel_block_bytes = 0;
}

void image_freeimage::convert_to_32_bits()
{
    if (bytes_per_pixel() == 4)
        return;
    // 16-bit RGBA is narrowed by this file's own row conversion; if that gives no usable image,
    // FreeImage's conversion below is used instead.
    if (FreeImage_GetImageType(bitmap) == FIT_RGBA16)
        if (image_freeimage narrow = rows_to_32_bits(bitmap, narrow_row)) {
            copy_profile_and_background(bitmap, narrow.bitmap);
            replace_bitmap(std::move(narrow));
            return;
        }
    // A failed conversion gives null, which leaves this image without a bitmap.
    FIBITMAP* converted = FreeImage_ConvertTo32Bits(bitmap);
    copy_profile_and_background(bitmap, converted);
    replace_bitmap(converted);
}

void image_freeimage::convert_to_64_bits()
{
    if (bytes_per_pixel() == 8)
        return;
    FIBITMAP* converted = FreeImage_ConvertToRGBA16(bitmap);
    copy_profile_and_background(bitmap, converted);
    replace_bitmap(converted);
}

void image_freeimage::convert_to_8_bits()
{
    // Images under 16 bits per pixel are left as they are.
    if (FreeImage_GetBPP(bitmap) < 16)
        return;
    int const bpp = bytes_per_pixel();
    assert_check(bpp == 4 || bpp == 8, __FILE__, __LINE__, __PRETTY_FUNCTION__, "bpp==4||bpp==8");
    int const w = width();
    int const h = height();
    FIBITMAP* grey = allocate_grey(w, h);
    // Without memory for the grey bitmap, the image keeps its pixels.
    if (!grey)
        return;
    for (int y = 0; y < h; ++y) {
        unsigned char* out = FreeImage_GetScanLine(grey, y);
        // Each grey value is the mean of the three colour channels: 30, 60 and 90 give 60. 16-bit
        // channels are summed and divided by 768, that is by 3 and then by 256, so three channels
        // of 65535 give 255.
        if (bpp == 4) {
            unsigned char const* in = data_row(y);
            for (int x = 0; x < w; ++x, in += 4)
                out[x] = static_cast<unsigned char>((in[0] + in[1] + in[2]) / 3);
        } else {
            auto const* in = reinterpret_cast<uint16_t const*>(data_row(y));
            for (int x = 0; x < w; ++x, in += 4)
                out[x] = static_cast<unsigned char>((unsigned(in[0]) + in[1] + in[2]) / 768);
        }
    }
    replace_bitmap(grey);
}

void image_freeimage::set_bytes_per_pixel(int n)
{
    FIBITMAP* converted = nullptr;
    // 2 and 6 give 16-bit grey and 16-bit RGB; any n not listed leaves the image unchanged.
    switch (n) {
    case 1:
        converted = FreeImage_ConvertTo8Bits(bitmap);
        break;
    case 2:
        converted = FreeImage_ConvertToUINT16(bitmap);
        break;
    case 3:
        converted = FreeImage_ConvertTo24Bits(bitmap);
        break;
    case 4:
        converted = FreeImage_ConvertTo32Bits(bitmap);
        break;
    case 6:
        converted = FreeImage_ConvertToRGB16(bitmap);
        break;
    case 8:
        converted = FreeImage_ConvertToRGBA16(bitmap);
        break;
    default:
        return;
    }
    if (converted)
        FreeImage_DestroyICCProfile(converted);
    replace_bitmap(converted);
}

image_unified<image_crossbreed> image_freeimage::to_crossbreed() const
{
    // Other pixel sizes go through a temporary 32-bit copy, which is unloaded once its rows are
    // copied; a failed conversion passes null rows, which leaves the result white.
    FIBITMAP* converted = bytes_per_pixel() == 4 ? nullptr : FreeImage_ConvertTo32Bits(bitmap);
    FIBITMAP* source = bytes_per_pixel() == 4 ? bitmap : converted;
    image_unified<image_crossbreed> result = crossbreed_from_argb_rows(
        source ? FreeImage_GetBits(source) : nullptr, int(FreeImage_GetPitch(source)), width(), height());
    if (converted)
        FreeImage_Unload(converted);
    return result;
}

} // namespace hv
