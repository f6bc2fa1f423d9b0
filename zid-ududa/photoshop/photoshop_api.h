#pragma once
// The link to Adobe Photoshop.
#include <QString>

namespace hv {

class photoshop_api {
public:
    photoshop_api(QString const& version, bool debug);
    ~photoshop_api();
    photoshop_api(photoshop_api const&) = delete;
    photoshop_api& operator=(photoshop_api const&) = delete;
};

} // namespace hv
