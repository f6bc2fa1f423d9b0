#pragma once
// The narrow road to the image editor: a script text goes in, the text the
// script evaluates to comes back. Each platform supplies its own host.
#include <QString>

#include <functional>
#include <memory>

namespace hv {

class script_host {
public:
    virtual ~script_host();
    // Runs the script in the editor and returns its result as text; an
    // editor that cannot be reached gives an empty text.
    virtual QString evaluate(QString const& script) = 0;
    // Whether an editor can be reached from here at all.
    virtual bool editor_available() const = 0;
};

// The host of this platform. No editor runs beside the program here, so the
// host answers at once as an editor that is not running.
std::unique_ptr<script_host> make_platform_script_host();

// Replaces the platform host for the links created from now on (an empty
// function restores it): lets window tests stand in for the editor.
void set_script_host_factory(std::function<std::unique_ptr<script_host>()> factory);

} // namespace hv
