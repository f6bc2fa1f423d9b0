#include "photoshop/script_host.h"

namespace hv {

script_host::~script_host() = default;

namespace {

// No editor can be driven from this platform: every script meets an editor
// that is not running, which answers nothing.
class absent_editor_host : public script_host {
public:
    QString evaluate(QString const&) override { return QString(); }
    bool editor_available() const override { return false; }
};

std::function<std::unique_ptr<script_host>()>& factory_override()
{
    static std::function<std::unique_ptr<script_host>()> factory;
    return factory;
}

} // namespace

std::unique_ptr<script_host> make_platform_script_host()
{
    if (factory_override())
        return factory_override()();
    return std::make_unique<absent_editor_host>();
}

void set_script_host_factory(std::function<std::unique_ptr<script_host>()> factory)
{
    factory_override() = std::move(factory);
}

} // namespace hv
