#pragma once
// A colour transform between two ICC profiles for 8-bit pixels stored B, G,
// R, A, applied in place with alpha kept: the transform the images build for
// the display (perceptual), fast enough to run on every look change.
//
// Where both profiles are matrix/TRC profiles, Little CMS evaluates such a
// transform as curves, a 3x3 matrix and curves in 1.14 fixed point behind a
// per-pixel dispatch. This class builds the same stages as tables, with the
// same arithmetic, and runs them in plain loops, several times faster: its
// pixels are Little CMS's own. A probe of colours at construction checks that
// no channel parts by more than one code value (Little CMS evaluates some
// pairs another way, a profile to itself by its curves alone) and leaves any
// pair that fails it to Little CMS.
#include <cstddef>
#include <cstdint>
#include <lcms2.h>
#include <memory>

namespace hv {

struct bgra_transform_tables;

class bgra_transform {
public:
    // Converts nothing.
    bgra_transform();
    // Empty when either profile is null or Little CMS cannot link them.
    bgra_transform(cmsHPROFILE from, cmsHPROFILE to);
    ~bgra_transform();
    bgra_transform(bgra_transform&& other) noexcept;
    bgra_transform& operator=(bgra_transform&& other) noexcept;
    bgra_transform(bgra_transform const&) = delete;
    bgra_transform& operator=(bgra_transform const&) = delete;

    bool empty() const { return !tables_ && !lcms_; }
    // True when the tables do the work, false when Little CMS does.
    bool tabulated() const { return tables_ != nullptr; }

    // Safe to call from several threads at once on disjoint pixels.
    void apply(uint32_t* pixels, std::size_t count) const;

    // The largest difference of a channel between the tables and Little CMS
    // that the probe accepts.
    static constexpr int tolerance = 1;

private:
    std::unique_ptr<bgra_transform_tables> tables_;
    cmsHTRANSFORM lcms_ = nullptr;
};

} // namespace hv
