#include "hv/image/image_freeimage.h"

#include "hv/core/qstring_stream.h"
#include "hv/image/image_threaded_process.h"
#include "hv/image/image_unified.h"
#include "hv/io/byte_order.h"

#include <FreeImage.h>
#include <lcms2.h>

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace hv {

namespace {

// A signed 32-bit number as a profile stores it.
int read_be32(unsigned char const* p) { return int(uint32_t(read_uint(p, 4, true))); }

constexpr long icc_header_size = 128;

template <typename T> void append_values(std::vector<unsigned char>& key, T const* values, std::size_t count)
{
    auto const* const bytes = reinterpret_cast<unsigned char const*>(values);
    key.insert(key.end(), bytes, bytes + count * sizeof(T));
}

// A curve of one ICC parametric segment is evaluated from its type and
// parameters, one of a table alone from the table its bytes hold; Little CMS
// does not tell the segments of other curves.
bool append_curve(std::vector<unsigned char>& key, cmsToneCurve const* curve)
{
    if (!curve)
        return false;
    cmsFloat64Number const* const parameters = cmsGetToneCurveParams(curve);
    if (!parameters)
        return !cmsIsToneCurveMultisegment(curve);
    cmsInt32Number const type = cmsGetToneCurveParametricType(curve);
    if (type == 0)
        return false;
    append_values(key, &type, 1);
    append_values(key, parameters, 10);
    return true;
}

// The numbers of a profile Little CMS built in memory, exact as its
// transforms take them, which its bytes round to 16.16; false where it holds
// a tag of numbers not read here.
bool append_exact_numbers(std::vector<unsigned char>& key, cmsHPROFILE profile)
{
    cmsInt32Number const count = cmsGetTagCount(profile);
    for (cmsInt32Number i = 0; i < count; ++i) {
        cmsTagSignature const tag = cmsGetTagSignature(profile, cmsUInt32Number(i));
        void const* const values = cmsReadTag(profile, tag);
        if (!values)
            return false;
        switch (tag) {
        // Texts, which no transform reads.
        case cmsSigProfileDescriptionTag:
        case cmsSigCopyrightTag:
        case cmsSigDeviceMfgDescTag:
        case cmsSigDeviceModelDescTag:
            break;
        case cmsSigMediaWhitePointTag:
        case cmsSigMediaBlackPointTag:
        case cmsSigRedColorantTag:
        case cmsSigGreenColorantTag:
        case cmsSigBlueColorantTag:
        case cmsSigLuminanceTag:
            append_values(key, static_cast<cmsCIEXYZ const*>(values), 1);
            break;
        case cmsSigChromaticAdaptationTag:
            append_values(key, static_cast<cmsFloat64Number const*>(values), 9);
            break;
        case cmsSigChromaticityTag:
            append_values(key, static_cast<cmsCIExyYTRIPLE const*>(values), 1);
            break;
        case cmsSigRedTRCTag:
        case cmsSigGreenTRCTag:
        case cmsSigBlueTRCTag:
        case cmsSigGrayTRCTag:
            if (!append_curve(key, static_cast<cmsToneCurve const*>(values)))
                return false;
            break;
        default:
            return false;
        }
    }
    return true;
}

// What a transform takes of a profile, as bytes two profiles share only where
// their transforms are the same bit for bit; empty when that cannot be told.
// A profile read from bytes takes its numbers as they are written, so its
// bytes (serialised) tell it without the date it was made and its ID, which
// change nothing it describes. One Little CMS built keeps them exact: its
// bytes match those of the profile read back from them, whose transforms
// differ.
std::vector<unsigned char> profile_key(cmsHPROFILE profile, std::vector<unsigned char> bytes)
{
    if (bytes.size() < std::size_t(icc_header_size))
        return {};
    std::fill(bytes.begin() + 24, bytes.begin() + 36, 0);
    std::fill(bytes.begin() + 84, bytes.begin() + 100, 0);
    bool const built = !cmsGetProfileIOhandler(profile);
    bytes.push_back(built);
    if (built && !append_exact_numbers(bytes, profile))
        return {};
    return bytes;
}

// Transforms built lately, by what they link. Building one takes Little CMS
// several milliseconds on one processor, a 16-bit one far longer while the
// machine prepares for the next picture, and pictures opened one after
// another mostly share their profiles.
class transform_cache {
public:
    struct linked {
        cmsHPROFILE handle;
        std::vector<unsigned char> const& key;
    };

    std::shared_ptr<void> take(linked const& from, cmsUInt32Number format, linked const& to, unsigned int flags)
    {
        if (from.key.empty() || to.key.empty())
            return built(from.handle, format, to.handle, flags);
        std::vector<unsigned char> key(from.key);
        key.insert(key.end(), to.key.begin(), to.key.end());
        for (uint32_t const word : { uint32_t(from.key.size()), uint32_t(format), uint32_t(flags) })
            key.insert(key.end(), reinterpret_cast<unsigned char const*>(&word),
                reinterpret_cast<unsigned char const*>(&word) + sizeof word);
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (std::shared_ptr<void> found = kept_first(key))
                return found;
        }
        std::shared_ptr<void> transform = built(from.handle, format, to.handle, flags);
        if (!transform)
            return transform;
        std::lock_guard<std::mutex> lock(mutex);
        // Another thread may have built the same link meanwhile: one is kept.
        if (std::shared_ptr<void> found = kept_first(key))
            return found;
        kept.emplace(kept.begin(), std::move(key), transform);
        if (kept.size() > most_kept)
            kept.pop_back();
        return transform;
    }

private:
    static constexpr std::size_t most_kept = 8;

    // The transform kept under key, moved to the front; null when none is.
    // The mutex is held.
    std::shared_ptr<void> kept_first(std::vector<unsigned char> const& key)
    {
        auto const at = std::find_if(kept.begin(), kept.end(), [&key](auto const& k) { return k.first == key; });
        if (at == kept.end())
            return nullptr;
        std::rotate(kept.begin(), at, at + 1);
        return kept.front().second;
    }

    static std::shared_ptr<void> built(cmsHPROFILE from, cmsUInt32Number format, cmsHPROFILE to, unsigned int flags)
    {
        cmsHTRANSFORM const made = cmsCreateTransform(from, format, to, format, INTENT_PERCEPTUAL, flags);
        return made ? std::shared_ptr<void>(made, cmsDeleteTransform) : nullptr;
    }

    std::mutex mutex;
    std::vector<std::pair<std::vector<unsigned char>, std::shared_ptr<void>>> kept;
};

transform_cache& transforms()
{
    // Never destroyed: images that outlive static destruction still hold
    // transforms from it.
    static transform_cache* const cache = new transform_cache;
    return *cache;
}

} // namespace

void image_freeimage::create_transform(void* from, void* to, unsigned int flags)
{
    destroy_transforms();
    if (!from) {
        std::cerr << "create_transform" << " from_profile is nullptr. Can't create transform!" << std::endl;
        return;
    }
    if (!to) {
        std::cerr << "create_transform" << " to_profile is nullptr. Can't create transform!" << std::endl;
        return;
    }
    cmsUInt32Number const format = FreeImage_GetBPP(bitmap) > 32 ? TYPE_RGBA_16 : TYPE_BGRA_8;
    std::vector<unsigned char> const from_key = profile_key(from, serialise(from));
    std::vector<unsigned char> const to_key = profile_key(to, serialise(to));
    transform_cache::linked const linked_from { from, from_key };
    transform_cache::linked const linked_to { to, to_key };
    icc_profile_transform = transforms().take(linked_from, format, linked_to, flags);
    icc_profile_transform_reverse = transforms().take(linked_to, format, linked_from, flags);
    if (!icc_profile_transform)
        std::cerr << "create_transform" << " failed to create icc_profile_transform!" << std::endl;
    if (!icc_profile_transform_reverse)
        std::cerr << "create_transform" << " failed to create icc_profile_transform_reverse!" << std::endl;
}

void image_freeimage::create_transform(void* to)
{
    create_transform(icc_profile, to, 0);
}

void image_freeimage::create_transforms_to_srgb()
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    create_transform(icc_profile, srgb, 0);
    cmsCloseProfile(srgb);
}

void image_freeimage::create_dummy_transform()
{
    create_transform(icc_profile, icc_profile, cmsFLAGS_NULLTRANSFORM);
}

void* image_freeimage::get_icc_profile_transform() const
{
    return icc_profile_transform.get();
}

void* image_freeimage::get_icc_profile_transform_reverse() const
{
    return icc_profile_transform_reverse.get();
}

void* image_freeimage::get_icc_profile_handle() const
{
    return icc_profile;
}

FIICCPROFILE* image_freeimage::get_icc_profile() const
{
    return FreeImage_GetICCProfile(bitmap);
}

void image_freeimage::set_icc_profile(FIICCPROFILE* record)
{
    if (!record || !record->data || !record->size) {
        FreeImage_DestroyICCProfile(bitmap);
        if (icc_profile)
            cmsCloseProfile(icc_profile);
        icc_profile = nullptr;
        return;
    }
    // The record may be this bitmap's own, whose bytes FreeImage frees before
    // it copies the new ones: take them first.
    std::vector<unsigned char> bytes(static_cast<unsigned char*>(record->data),
                                     static_cast<unsigned char*>(record->data) + record->size);
    if (bitmap)
        FreeImage_CreateICCProfile(bitmap, bytes.data(), long(bytes.size()));
    if (icc_profile)
        cmsCloseProfile(icc_profile);
    icc_profile = cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
    create_transforms_to_srgb();
}

std::vector<unsigned char> image_freeimage::serialise(void* profile)
{
    cmsUInt32Number size = 0;
    if (!profile || !cmsSaveProfileToMem(profile, nullptr, &size) || size == 0)
        return {};
    std::vector<unsigned char> bytes(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
        return {};
    bytes.resize(size);
    return bytes;
}

void image_freeimage::set_icc_profile(void* profile)
{
    if (!profile) {
        if (icc_profile)
            cmsCloseProfile(icc_profile);
        FreeImage_DestroyICCProfile(bitmap);
        icc_profile = nullptr;
        return;
    }
    std::vector<unsigned char> bytes = serialise(profile);
    if (icc_profile)
        cmsCloseProfile(icc_profile);
    icc_profile = bytes.empty() ? nullptr : cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
    if (bitmap) {
        if (bytes.empty())
            FreeImage_DestroyICCProfile(bitmap);
        else
            FreeImage_CreateICCProfile(bitmap, bytes.data(), long(bytes.size()));
    }
    create_transforms_to_srgb();
}

bool image_freeimage::profile_is_d50() const
{
    if (!icc_profile || !bitmap)
        return false;
    FIICCPROFILE const* record = FreeImage_GetICCProfile(bitmap);
    // A blob too short for a header holds no illuminant to compare.
    if (!record || !record->data || record->size < icc_header_size)
        return false;
    auto const* illuminant = static_cast<unsigned char const*>(record->data) + 68;
    cmsCIEXYZ const* d50 = cmsD50_XYZ();
    return read_be32(illuminant) == cmsDoubleTo15Fixed16(d50->X)
        && read_be32(illuminant + 4) == cmsDoubleTo15Fixed16(d50->Y)
        && read_be32(illuminant + 8) == cmsDoubleTo15Fixed16(d50->Z);
}

void apply_transform_in_place(void* transform, unsigned char* first_row, int width, int height, int bytes_per_line,
                              int planes)
{
    if (!transform) {
        std::cerr << "apply_icc_profile" << " No icc_profile_transform" << std::endl;
        return;
    }
    if (!first_row || width <= 0 || height <= 0)
        return;
    auto const rows = [=](int top, int count) {
        unsigned char* const first = first_row + std::ptrdiff_t(top) * bytes_per_line;
        cmsDoTransformLineStride(transform, first, first, cmsUInt32Number(width), cmsUInt32Number(count),
                                 cmsUInt32Number(bytes_per_line), cmsUInt32Number(bytes_per_line),
                                 cmsUInt32Number(planes), cmsUInt32Number(planes));
    };
    // Little CMS only reads a transform while applying it (each call works on
    // its own copy of the one-pixel cache), so bands of rows share it. Planar
    // layouts address whole planes from the first row and stay in one call.
    if (T_PLANAR(cmsGetTransformInputFormat(transform)) || T_PLANAR(cmsGetTransformOutputFormat(transform))) {
        rows(0, height);
        return;
    }
    loops::run_row_bands(height, int64_t(width) * height, [&](int first, int end) { rows(first, end - first); });
}

void* load_adobe_rgb_profile()
{
    QFile file(QStringLiteral(":/data/icc/AdobeRGB1998.icc"));
    if (!file.open(QIODevice::ReadOnly)) {
        std::cout << "Couldn't load embedded AdobeRGB profile!" << std::endl;
        return nullptr;
    }
    QByteArray const bytes = file.readAll();
    return cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
}

unsigned cmsAdjustEndianess32(unsigned word)
{
    return (word >> 24) | ((word >> 8) & 0xFF00u) | ((word << 8) & 0xFF0000u) | (word << 24);
}

double cms15Fixed16toDouble(int value)
{
    double const sign = value < 0 ? -1.0 : 1.0;
    unsigned const magnitude = value < 0 ? 0u - unsigned(value) : unsigned(value);
    return sign * (double(magnitude >> 16) + double(magnitude & 0xFFFF) / 65536.0);
}

int cmsDoubleTo15Fixed16(double value)
{
    return int(std::floor(value * 65536.0 + 0.5));
}

} // namespace hv
