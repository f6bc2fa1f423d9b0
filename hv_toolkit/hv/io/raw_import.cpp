/*
 * Loads camera RAW files into FreeImage through a format plugin whose decoding runs in the LibRaw
 * session type. Validate accepts a file either by a fixed header prefix or, failing that, by a
 * session probe. Load opens a session, rejects frames the file cannot back, then picks one path by
 * its flags: a header only, the unpacked sensor samples, the embedded preview, or a processed
 * 8-bit or 16-bit picture. An embedded ICC profile and the preview's metadata are added last.
 * Every failure thrown on the way is reported through FreeImage's message procedure under the
 * format id InitRAW stores, and raw_import_format registers the plugin once for the two detection
 * helpers.
 */
#include "hv/io/raw_import.h"

#include "hv/io/raw_import_libraw.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

// Exported by FreeImage but missing from its public header: a bitmap header
// without pixel memory, for header-only loads.
extern "C" FIBITMAP* DLL_CALLCONV FreeImage_AllocateHeaderT(BOOL header_only, FREE_IMAGE_TYPE type, int width,
    int height, int bpp, unsigned red_mask, unsigned green_mask, unsigned blue_mask);

namespace {

using hv::raw_import_detail::failure;
using hv::raw_import_detail::preview;
using hv::raw_import_detail::sensor_frame;
using hv::raw_import_detail::session;
using hv::raw_import_detail::stream_io;

// Stays -1 until InitRAW runs; report tags every message with it.
int s_format_id = -1;

const char* const allocation_failed
    = "DIB allocation failed, maybe caused by an invalid image size or by a lack of memory";

// Passing the text through "%s" keeps any percent sign in a message from being read as a format
// directive.
void report(const char* text) { FreeImage_OutputMessageProc(s_format_id, "%s", text); }

stream_io make_io(FreeImageIO* io, fi_handle handle)
{
    return stream_io { io->read_proc, io->seek_proc, io->tell_proc, handle };
}

// A prefix compared byte for byte with the start of a file; no entry is longer than the 32 bytes
// Validate reads.
struct signature {
    const unsigned char* bytes;
    size_t length;
};

const unsigned char cr2[] = { 0x49, 0x49, 0x2A, 0x00, 0x10, 0x00, 0x00, 0x00, 0x43, 0x52, 0x02, 0x00 };
const unsigned char crw[]
    = { 0x49, 0x49, 0x1A, 0x00, 0x00, 0x00, 0x48, 0x45, 0x41, 0x50, 0x43, 0x43, 0x44, 0x52, 0x02, 0x00 };
const unsigned char mrw[] = { 0x00, 0x4D, 0x52, 0x4D, 0x00 };
const unsigned char orf_is[] = { 0x49, 0x49, 0x52, 0x53, 0x08, 0x00, 0x00, 0x00 };
const unsigned char orf_io[] = { 0x49, 0x49, 0x52, 0x4F, 0x08, 0x00, 0x00, 0x00 };
const unsigned char orf_mm[] = { 0x4D, 0x4D, 0x4F, 0x52, 0x00, 0x00, 0x00, 0x08 };
const unsigned char raf[] = { 'F', 'U', 'J', 'I', 'F', 'I', 'L', 'M', 'C', 'C', 'D', '-', 'R', 'A', 'W', ' ' };
const unsigned char rw2[] = { 0x49, 0x49, 0x55, 0x00, 0x18, 0x00, 0x00, 0x00, 0x88, 0xE7, 0x74, 0xD8, 0xF8, 0x25, 0x1D,
    0x4D, 0x94, 0x7A, 0x6E, 0x77, 0x82, 0x2B, 0x5D, 0x6A };
const unsigned char pana_raw[]
    = { 0x49, 0x49, 0x55, 0x00, 0x08, 0x00, 0x00, 0x00, 0x22, 0x00, 0x01, 0x00, 0x07, 0x00, 0x04, 0x00, 0x00, 0x00 };
const unsigned char x3f[] = { 0x46, 0x4F, 0x56, 0x62 };

// Any entry that matches accepts the file, so the order of the entries does not change the result.
const signature signatures[] = {
    { cr2, sizeof cr2 },
    { crw, sizeof crw },
    { mrw, sizeof mrw },
    { orf_is, sizeof orf_is },
    { orf_io, sizeof orf_io },
    { orf_mm, sizeof orf_mm },
    { raf, sizeof raf },
    { rw2, sizeof rw2 },
    { pana_raw, sizeof pana_raw },
    { x3f, sizeof x3f },
};

const char* DLL_CALLCONV Format() { return "RAW"; }

const char* DLL_CALLCONV Description() { return "RAW camera image"; }

const char* DLL_CALLCONV Extension()
{
    return "3fr,arw,bay,bmq,cap,cine,cr2,crw,cs1,dc2,dcr,drf,dsc,dng,erf,fff,ia,iiq,k25,kc2,kdc,mdc,mef,mos,mrw,nef,"
           "nrw,orf,pef,ptx,pxn,qtk,raf,raw,rdc,rw2,rwl,rwz,sr2,srf,srw,sti,x3f";
}

const char* DLL_CALLCONV MimeType() { return "image/x-dcraw"; }

// Saving is not offered: save_proc stays null in InitRAW.
BOOL DLL_CALLCONV SupportsExportDepth(int) { return FALSE; }

BOOL DLL_CALLCONV SupportsExportType(FREE_IMAGE_TYPE) { return FALSE; }

BOOL DLL_CALLCONV SupportsICCProfiles() { return TRUE; }

// Load answers FIF_LOAD_NOPIXELS with a bitmap header and no pixel memory.
BOOL DLL_CALLCONV SupportsNoPixels() { return TRUE; }

BOOL DLL_CALLCONV Validate(FreeImageIO* io, fi_handle handle)
{
    // Kept so that the probe below starts from where the header read began.
    long start = io->tell_proc(handle);
    unsigned char header[32] = {};
    // A file shorter than 32 bytes skips the table and is left to the probe.
    if (io->read_proc(header, 1, sizeof header, handle) == sizeof header)
        for (signature const& s : signatures)
            if (std::memcmp(header, s.bytes, s.length) == 0)
                return TRUE;
    // The header read moved the stream; LibRaw must read from the original position.
    io->seek_proc(handle, start, SEEK_SET);
    try {
        // The probe accepts only what LibRaw opens whose data is not a plain grey or RGB TIFF
        // picture, so such TIFFs stay with the TIFF plugin.
        session raw;
        return raw.probe(make_io(io, handle)) ? TRUE : FALSE;
    } catch (std::bad_alloc const&) {
        return FALSE;
    }
}

// Throws instead of returning null, so that Load's handlers report one message and the guards free
// what was already built.
FIBITMAP* allocate(FREE_IMAGE_TYPE type, int width, int height, int bpp)
{
    FIBITMAP* dib = type == FIT_BITMAP
        ? FreeImage_Allocate(width, height, bpp, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK)
        : FreeImage_AllocateT(type, width, height, bpp);
    if (!dib)
        throw failure { allocation_failed };
    return dib;
}

// Unloads the bitmap unless released: an exception on the way out frees it.
struct bitmap_guard {
    FIBITMAP* dib;
    ~bitmap_guard()
    {
        if (dib)
            FreeImage_Unload(dib);
    }
    // Hands ownership to the caller; the guard then frees nothing.
    FIBITMAP* release()
    {
        FIBITMAP* result = dib;
        dib = nullptr;
        return result;
    }
};

FIBITMAP* load_processed(session& raw, int bits)
{
    int width = 0, height = 0;
    // Unpacks and demosaics; width and height come back as the size of the processed picture.
    raw.process(bits, width, height);
    bitmap_guard dib { bits == 16 ? allocate(FIT_RGB16, width, height, 48) : allocate(FIT_BITMAP, width, height, 24) };
    // Byte order is swapped only for 8 bits, where FreeImage places each channel at its FI_RGBA
    // index; RGB16 keeps red first.
    raw.copy_processed(FreeImage_GetBits(dib.dib), static_cast<int>(FreeImage_GetPitch(dib.dib)), bits == 8);
    // LibRaw writes the top row first, while FreeImage stores rows bottom-up.
    FreeImage_FlipVertical(dib.dib);
    return dib.release();
}

FIBITMAP* load_unprocessed(session& raw)
{
    sensor_frame frame = raw.unpack_sensor();
    // The pitch must cover two bytes per sample, so that each row copy stays within its row: a
    // raw_width of 6000 needs a pitch of at least 12000.
    if (!frame.data || frame.raw_width <= 0 || frame.raw_height <= 0 || frame.pitch_bytes < frame.raw_width * 2)
        throw failure { allocation_failed };
    bitmap_guard dib { allocate(FIT_UINT16, frame.raw_width, frame.raw_height, 16) };
    const unsigned char* rows = reinterpret_cast<const unsigned char*>(frame.data);
    // Row y of the sensor goes to scan line raw_height-1-y, since FreeImage's rows run bottom-up.
    for (int y = 0; y < frame.raw_height; ++y)
        std::memcpy(FreeImage_GetScanLine(dib.dib, frame.raw_height - 1 - y),
            rows + static_cast<size_t>(y) * static_cast<size_t>(frame.pitch_bytes),
            static_cast<size_t>(frame.raw_width) * 2);

    // Records the output size and the visible frame's margins, so a caller can crop the picture
    // from the full sensor samples.
    auto set = [&](const char* key, int value) {
        FreeImage_SetMetadataKeyValue(FIMD_COMMENTS, dib.dib, key, std::to_string(value).c_str());
    };
    set("Raw.Output.Width", frame.output_width);
    set("Raw.Output.Height", frame.output_height);
    set("Raw.Frame.Left", frame.left_margin);
    set("Raw.Frame.Top", frame.top_margin);
    set("Raw.Frame.Width", frame.width);
    set("Raw.Frame.Height", frame.height);
    // The pattern has 16 letters, two columns for each of eight rows: i = 5 is row 2, column 1.
    if (raw.has_filter_pattern())
        FreeImage_SetMetadataKeyValue(FIMD_COMMENTS, dib.dib, "Raw.BayerPattern", raw.bayer_pattern().c_str());
    return dib.release();
}

FIBITMAP* convert_bitmap_preview(preview const& p, int flags)
{
    // Returns null for any other layout, and load_preview's caller then falls back to a processed
    // picture.
    if (p.colors != 3 || p.width <= 0 || p.height <= 0 || (p.bits != 8 && p.bits != 16))
        return nullptr;
    size_t sample_bytes = static_cast<size_t>(p.bits / 8);
    size_t row_bytes = static_cast<size_t>(p.width) * 3 * sample_bytes;
    // A 160 by 120 8-bit preview needs 160 * 3 * 1 * 120 = 57,600 bytes.
    if (p.size < row_bytes * static_cast<size_t>(p.height))
        return nullptr;

    FREE_IMAGE_TYPE type = p.bits == 16 ? FIT_RGB16 : FIT_BITMAP;
    int bpp = p.bits == 16 ? 48 : 24;
    if (flags & FIF_LOAD_NOPIXELS) {
        FIBITMAP* header = FreeImage_AllocateHeaderT(
            TRUE, type, p.width, p.height, bpp, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
        if (!header)
            throw failure { allocation_failed };
        return header;
    }

    bitmap_guard dib { allocate(type, p.width, p.height, bpp) };
    for (int y = 0; y < p.height; ++y) {
        const unsigned char* src = p.data + static_cast<size_t>(y) * row_bytes;
        unsigned char* dst = FreeImage_GetScanLine(dib.dib, p.height - 1 - y);
        // 16-bit rows are copied as they are, because RGB16 stores red first; 8-bit samples are
        // placed one by one at the FI_RGBA indices.
        if (p.bits == 16) {
            std::memcpy(dst, src, row_bytes);
            continue;
        }
        for (int x = 0; x < p.width; ++x) {
            dst[FI_RGBA_RED] = src[0];
            dst[FI_RGBA_GREEN] = src[1];
            dst[FI_RGBA_BLUE] = src[2];
            src += 3;
            dst += 3;
        }
    }
    return dib.release();
}

// The embedded preview, or null when there is none or it cannot be decoded;
// a failure here is reported but never costs the caller its main image.
FIBITMAP* load_preview(session& raw, int flags)
{
    try {
        if (!raw.unpack_preview())
            return nullptr;
        preview p = raw.make_preview();
        if (p.is_bitmap)
            return convert_bitmap_preview(p, flags);
        // The size must fit the DWORD that FreeImage_OpenMemory takes.
        if (!p.data || p.size == 0 || p.size > 0xFFFFFFFFu)
            return nullptr;
        // The preview buffer belongs to the session until the next make_preview or its
        // destruction, so it outlives this memory stream.
        FIMEMORY* memory = FreeImage_OpenMemory(const_cast<BYTE*>(p.data), static_cast<DWORD>(p.size));
        if (!memory)
            return nullptr;
        FREE_IMAGE_FORMAT fif = FreeImage_GetFileTypeFromMemory(memory, 0);
        FIBITMAP* dib = nullptr;
        if (fif != FIF_UNKNOWN)
            dib = FreeImage_LoadFromMemory(fif, memory, fif == FIF_JPEG ? flags | JPEG_EXIFROTATE : flags);
        FreeImage_CloseMemory(memory);
        return dib;
    } catch (failure const& f) {
        report(f.text);
        return nullptr;
    } catch (std::bad_alloc const&) {
        report("Memory allocation failed");
        return nullptr;
    }
}

FIBITMAP* DLL_CALLCONV Load(FreeImageIO* io, fi_handle handle, int, int flags, void*)
{
    // Declared outside the try, so a throw after allocation still frees the bitmap.
    bitmap_guard dib { nullptr };
    try {
        std::unique_ptr<session> raw;
        try {
            // Turned into a failure so the allocation problem is reported as a message.
            raw = std::make_unique<session>();
        } catch (std::bad_alloc const&) {
            throw failure { "Memory allocation failed" };
        }
        raw->open(make_io(io, handle), hv::raw_import_detail::options_from_flags(flags));
        // Runs before anything is unpacked, so an oversized or unbacked frame is refused without
        // reserving memory for it.
        if (!raw->frame_fits_file())
            throw failure { "LibRaw : the frame the file states does not fit in memory or in the file" };

        if (flags & FIF_LOAD_NOPIXELS) {
            int width = 0, height = 0;
            raw->processed_size(width, height);
            // The size is that of the processed picture; RGB16 takes no channel masks.
            dib.dib = FreeImage_AllocateHeaderT(TRUE, FIT_RGB16, width, height, 48, 0, 0, 0);
            if (!dib.dib)
                throw failure { allocation_failed };
        } else if (flags & RAW_UNPROCESSED) {
            dib.dib = load_unprocessed(*raw);
        } else if (flags & RAW_PREVIEW) {
            dib.dib = load_preview(*raw, flags);
            // With no usable preview, the 8-bit processed picture takes its place.
            if (!dib.dib)
                dib.dib = load_processed(*raw, 8);
        } else if (flags & RAW_DISPLAY) {
            dib.dib = load_processed(*raw, 8);
        } else {
            dib.dib = load_processed(*raw, 16);
        }

        if (dib.dib && raw->embedded_profile() && raw->embedded_profile_size() > 0)
            FreeImage_CreateICCProfile(
                dib.dib, const_cast<void*>(raw->embedded_profile()), static_cast<long>(raw->embedded_profile_size()));
        if (dib.dib && !(flags & RAW_PREVIEW)) {
            // The preview is loaded header only, just to copy its metadata; preview mode skips
            // this because that bitmap already holds the metadata.
            if (FIBITMAP* metadata = load_preview(*raw, FIF_LOAD_NOPIXELS)) {
                FreeImage_CloneMetadata(dib.dib, metadata);
                FreeImage_Unload(metadata);
            }
        }
        return dib.release();
    } catch (failure const& f) {
        report(f.text);
    } catch (std::bad_alloc const&) {
        report("Memory allocation failed");
    }
    // Reached only after a failure has been reported; the guard has freed any partial bitmap.
    return nullptr;
}

} // namespace

void DLL_CALLCONV InitRAW(Plugin* plugin, int format_id)
{
    // Stored before any procedure can call report.
    s_format_id = format_id;
    plugin->format_proc = Format;
    plugin->description_proc = Description;
    plugin->extension_proc = Extension;
    // Null procedures: the plugin has no pages, no saving and no pattern for matching names.
    plugin->regexpr_proc = nullptr;
    plugin->open_proc = nullptr;
    plugin->close_proc = nullptr;
    plugin->pagecount_proc = nullptr;
    plugin->pagecapability_proc = nullptr;
    plugin->load_proc = Load;
    plugin->save_proc = nullptr;
    plugin->validate_proc = Validate;
    plugin->mime_proc = MimeType;
    plugin->supports_export_bpp_proc = SupportsExportDepth;
    plugin->supports_export_type_proc = SupportsExportType;
    plugin->supports_icc_profiles_proc = SupportsICCProfiles;
    plugin->supports_no_pixels_proc = SupportsNoPixels;
}

namespace hv {

FREE_IMAGE_FORMAT raw_import_format()
{
    // The static local runs registration only once, even when the function is first called from
    // several threads.
    static const FREE_IMAGE_FORMAT id = [] {
        FREE_IMAGE_FORMAT ours = FreeImage_RegisterLocalPlugin(InitRAW);
        // FreeImage's RAW plugin is disabled only after ours registers, so a failed registration
        // leaves the built-in one working.
        if (ours != FIF_UNKNOWN)
            FreeImage_SetPluginEnabled(FIF_RAW, FALSE);
        return ours;
    }();
    return id;
}

FREE_IMAGE_FORMAT file_type_from_memory(FIMEMORY* stream)
{
    // Called first so that the plugin is registered before FreeImage detects the file.
    FREE_IMAGE_FORMAT raw = raw_import_format();
    FREE_IMAGE_FORMAT fif = FreeImage_GetFileTypeFromMemory(stream, 0);
    // Most camera RAW files are TIFF structures; the TIFF plugin claims them
    // first and LibRaw decides, leaving a grey or RGB picture with camera
    // tags to the TIFF plugin.
    if (fif == FIF_TIFF && raw != FIF_UNKNOWN && FreeImage_ValidateFromMemory(raw, stream))
        return raw;
    return fif;
}

FREE_IMAGE_FORMAT file_type_from_filename(const char* utf8_path)
{
    FREE_IMAGE_FORMAT raw = raw_import_format();
    FREE_IMAGE_FORMAT fif = FreeImage_GetFIFFromFilename(utf8_path);
    // The extension list still resolves to FIF_RAW, which is mapped to our plugin when it exists.
    return fif == FIF_RAW && raw != FIF_UNKNOWN ? raw : fif;
}

} // namespace hv
