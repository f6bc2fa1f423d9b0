/*
 * Keeps a style sheet as a map from selector to a map of declarations, filled by parsing
 * "name:value" pieces into the empty selector. to_string renders every selector and apply sets the
 * result on a widget. Since both maps are std::map, a repeated name keeps its last value and the
 * output is sorted.
 */
#include "hv/gui/stylesheet.h"

#include "hv/core/split.h"

#include <QWidget>

namespace hv::qt {

stylesheet::stylesheet(QString const& text)
{
    // Makes sure the empty selector exists even when `text` gives no valid declaration.
    selectors[""];
    set(text.toStdString());
}

void stylesheet::set(std::string const& text)
{
    auto& declarations = selectors[""];
    split_each(text, ';', [&](array<char>& piece) {
        // For example "color:red" gives name "color" and value "red"; " color : red" keeps its
        // spaces in both.
        auto const parts = split(std::string(piece.data, piece.size), ':', 1);
        if (parts.size() == 2 && !parts[0].empty() && !parts[1].empty())
            declarations[parts[0]] = parts[1];
    });
}

std::string stylesheet::to_string() const
{
    std::string text;
    for (auto const& [selector, declarations] : selectors) {
        if (declarations.empty())
            continue;
        if (!selector.empty())
            text += selector + "{";
        for (auto const& [name, value] : declarations)
            text += name + ":" + value + ";";
        if (!selector.empty())
            text += "}\n";
    }
    return text;
}

void stylesheet::apply(QWidget* widget) const
{
    widget->setStyleSheet(QString::fromStdString(to_string()));
}

} // namespace hv::qt
