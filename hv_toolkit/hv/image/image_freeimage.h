#pragma once
// The working pixel store: a FreeImage bitmap (row 0 at the top), the colour
// profile of its pixels and a pair of colour transforms between that profile
// and a second one (sRGB unless a caller chose another). The store owns all
// four handles.
#include "hv/image/image_access.h"
#include "hv/image/pixel.h"
#include "hv/io/exif_tag_map.h"
#include "hv/io/image_file_check.h"
#include "hv/io/save_libraries.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// FreeImage's handle types, declared here so that this header does not pull
// FreeImage.h into every user (it clashes with LibRaw's header).
struct FIBITMAP;
struct FIICCPROFILE;

namespace hv {

template <typename Impl> class image_unified;
class image_crossbreed;

class image_freeimage {
public:
    // Replacement for loaded profiles whose illuminant is not D50: 0 sRGB,
    // 1 Adobe RGB (1998). Read by load.
    static int non_d50_profile_fallback;
    static bool ignore_non_d50_profile;

    // Sets up FreeImage and Little CMS once per process; every constructor
    // calls it.
    static void init();

    image_freeimage();
    // A 32-bit bitmap whose pixels are whatever the allocation gives.
    image_freeimage(int w, int h, bool);
    image_freeimage(int w, int h, pixel_w grey);
    image_freeimage(int w, int h, pixel<1, unsigned char> grey);
    image_freeimage(int w, int h, pixel_argb colour);
    image_freeimage(QString const& path, bool, exif_tag_map const& tags);
    explicit image_freeimage(std::string const& path);
    explicit image_freeimage(char const* path);
    image_freeimage(image_freeimage const& other);
    image_freeimage(image_freeimage&& other) noexcept;
    // A bitmap of w x h pixels of 1 or 4 bytes, or of 16-bit R, G, B, A words
    // (8 bytes), whose pixels are unspecified: nothing clears or touches them,
    // and their memory is kept for reuse (hv::large_blocks) when the bitmap
    // goes. Empty when it cannot be had.
    static image_freeimage unfilled(int w, int h, int bytes_per_pixel);
    // A bitmap of w x h pixels of 1, 4 or 8 bytes in FreeImage's row layout
    // over a block of hv::large_blocks (bytes as acquired), which the store
    // then owns; empty, with the block handed back, when they do not fit in it.
    static image_freeimage over_block(void* block, std::size_t bytes, int w, int h, int bytes_per_pixel);
    // A 32-bit bitmap of from's size and metadata whose rows convert writes
    // (width pixels from one of from's rows into 4-byte B, G, R, A), bands of
    // rows on all workers, into memory kept for reuse, where FreeImage's
    // conversions clear a fresh bitmap first; empty when there is no memory
    // for it.
    using row_conversion = void (*)(unsigned char const* from, unsigned char* to, int width);
    static image_freeimage rows_to_32_bits(FIBITMAP* from, row_conversion convert);
    ~image_freeimage();

    image_freeimage& operator=(image_freeimage const& other) &;
    image_freeimage& operator=(image_freeimage&& other) & noexcept;

    // Decodes a file (or its bytes) into this store; tags supply the EXIF
    // colour-space tags for the profile choice (image_load.cpp).
    void load(QString path, exif_tag_map const& tags);
    // The same, with the tags read only once the checks took the file's
    // bytes: start begins the read, which goes on while the picture is
    // decoded (told whether the checks found the metadata within its bound,
    // which ExifTool reads whole), and take waits for it.
    struct tag_reader {
        std::function<void(bool metadata_within_bound)> start;
        std::function<exif_tag_map()> take;
    };
    void load_reading_tags(QString path, tag_reader const& read_tags);
    void loadFromData(QByteArray const& data, exif_tag_map const& tags);
    // Why the last load left no bitmap; none after one that decoded.
    image_refusal load_refusal() const { return refusal; }

    // The pixel step of saving: FreeImage with the attached ICC profile, or
    // the fast PNG road for 4-byte images. The bitmap is flipped for the
    // encoder and flipped back.
    bool save(QString const& path, int quality, save_libraries library) const;
    bool save(QString const& path, std::string format, int quality, save_libraries library, int, int) const;

    void copy_impl_details(image_freeimage const& other);
    void destroy_transforms();

    int width() const;
    int height() const;
    int bytes_per_pixel() const;
    int number_of_bitplanes() const;
    int bytes_per_line() const;
    int size() const;
    unsigned char* data() const;
    unsigned char* data_ptr() const;
    unsigned char* data_row(int y) const;
    explicit operator bool() const;

    // Clamped to the picture; the pixels must be 4 bytes.
    pixel_argb& get(int x, int y) const;
    // Clamped to the picture; byte x of scan line y, whatever the depth.
    unsigned char& get8(int x, int y) const;
    image_access_argb32 to_image_access_argb32();

    void convert_to_32_bits();
    void convert_to_64_bits();
    void convert_to_8_bits();
    void set_bytes_per_pixel(int n);
    image_unified<image_crossbreed> to_crossbreed() const;

    // Colour profile and transforms. Profiles and transforms are Little CMS
    // handles (cmsHPROFILE, cmsHTRANSFORM); a profile handed in stays the
    // caller's, the image keeps its own copy.
    void create_transform(void* from, void* to, unsigned int flags);
    void create_transform(void* to);
    void create_dummy_transform();
    void* get_icc_profile_transform() const;
    void* get_icc_profile_transform_reverse() const;
    void* get_icc_profile_handle() const;
    FIICCPROFILE* get_icc_profile() const;
    void set_icc_profile(FIICCPROFILE* profile);
    void set_icc_profile(void* profile);
    bool profile_is_d50() const;

    FIBITMAP* get_bitmap() const;
    // Takes ownership of the bitmap (one FreeImage allocated) and unloads the
    // previous one; profile and transforms stay as they are.
    void replace_bitmap(FIBITMAP* new_bitmap);
    // Takes the other store's bitmap with the memory of its pixels (an
    // unfilled one's block); profile and transforms stay as they are.
    void replace_bitmap(image_freeimage&& pixels);

private:
    void release_all();
    // Both transforms between the image's profile and sRGB.
    void create_transforms_to_srgb();
    // The profile's bytes as Little CMS writes them; empty when it cannot.
    static std::vector<unsigned char> serialise(void* profile);
    // The decoding steps shared by load and loadFromData: the bytes are
    // checked, recognised and decoded. name is the path, or empty for bytes
    // from memory; name_format is the format the name says (or -1).
    void decode(QByteArray const& bytes, int name_format, QString const& name, tag_reader const& read_tags);

    // Hands back the memory of an unfilled bitmap's pixels, once the bitmap
    // that points into it is gone.
    void release_pixel_block();

    FIBITMAP* bitmap = nullptr;
    // Shared with every image whose profiles and depth are the same: Little
    // CMS applies a transform from several threads at once.
    std::shared_ptr<void> icc_profile_transform;
    std::shared_ptr<void> icc_profile_transform_reverse;
    void* icc_profile = nullptr;
    image_refusal refusal = image_refusal::none;
    // The pixels of an unfilled bitmap, which FreeImage does not free.
    void* pixel_block = nullptr;
    std::size_t pixel_block_bytes = 0;
};

// FreeImage's messages on this thread while one is in place: kept, and
// printed when it goes unless dropped. A reader that gives up on a file
// another road then decodes, or on a layout no reader takes, has nothing
// true to tell the user.
class freeimage_messages_held {
public:
    freeimage_messages_held();
    ~freeimage_messages_held();
    freeimage_messages_held(freeimage_messages_held const&) = delete;
    freeimage_messages_held& operator=(freeimage_messages_held const&) = delete;

    void drop() { messages.clear(); }

private:
    friend void hold_freeimage_message(std::string message);

    freeimage_messages_held* outer;
    std::string messages;
};

// A new handle on the built-in Adobe RGB (1998) profile, or null; the caller
// closes it.
void* load_adobe_rgb_profile();

// ICC headers store s15.16 fixed-point numbers big-endian.
unsigned cmsAdjustEndianess32(unsigned word);
double cms15Fixed16toDouble(int value);
int cmsDoubleTo15Fixed16(double value);

} // namespace hv
