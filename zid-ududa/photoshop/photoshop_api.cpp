#include "photoshop/photoshop_api.h"

namespace hv {

photoshop_api::photoshop_api(QString const&, bool) {}

photoshop_api::~photoshop_api() = default;

} // namespace hv
