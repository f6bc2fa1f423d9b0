#pragma once
// A Qt style sheet as selectors with name/value declarations: parsed from
// declaration text, merged (a later name overrides) and rendered back in a
// stable order.
#include <QString>
#include <map>
#include <string>

class QWidget;

namespace hv::qt {

class stylesheet {
public:
    // Declarations of `text` go to the empty selector, which stands for the
    // widget itself.
    explicit stylesheet(QString const& text);

    // Adds the declarations of `text` ("name:value;...") to the empty selector.
    // Nothing is trimmed and braces are not recognised; pieces without a name
    // or a value are dropped.
    void set(std::string const& text);

    // Selectors and names in byte order; the empty selector first and without
    // braces; selectors without declarations left out.
    std::string to_string() const;

    void apply(QWidget* widget) const;

    std::map<std::string, std::map<std::string, std::string>> selectors;
};

} // namespace hv::qt
