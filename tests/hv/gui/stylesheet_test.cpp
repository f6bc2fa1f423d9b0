/*
 * Checks that hv::qt::stylesheet parses "name:value" declarations and renders them sorted by name,
 * each ending in a semicolon. Selector blocks follow in name order. set merges new declarations
 * over the old ones, and apply then writes the result to a widget.
 */
#include "hv/gui/stylesheet.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace {

TEST(stylesheet, parses_and_renders_declarations)
{
    struct case_ {
        const char* text;
        const char* rendered;
    };
    // A later declaration of a name replaces an earlier one, so "b:1;a:2;b:3" renders as
    // "a:2;b:3;". Entries with an empty name or value, or with no colon, are dropped.
    case_ const cases[] = {
        { "b:1;a:2;b:3", "a:2;b:3;" },
        // Nothing is trimmed: the blank keeps ' color' apart and sorts first.
        { "color: red; color:blue", " color:blue;color: red;" },
        { "background:url(x:y)", "background:url(x:y);" },
        { "x:;:y;novalue;;", "" },
        { "", "" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(hv::qt::stylesheet(c.text).to_string(), c.rendered) << c.text;

    hv::qt::stylesheet const s("background:url(x:y)");
    EXPECT_EQ(s.selectors.at("").at("background"), "url(x:y)");
}

TEST(stylesheet, renders_selectors_in_order_and_skips_empty_ones)
{
    hv::qt::stylesheet s("z:1");
    s.selectors["QLabel"]["color"] = "red";
    // Indexing "QCheckBox" creates an empty block, which the expected text leaves out.
    s.selectors["QCheckBox"];
    s.selectors["QAbstractButton"]["margin"] = "0";
    EXPECT_EQ(s.to_string(), "z:1;QAbstractButton{margin:0;}\nQLabel{color:red;}\n");
}

TEST(stylesheet, set_merges_and_apply_writes_the_widget)
{
    hv::qt::stylesheet s("border:none;margin:2px;");
    s.set("margin:0px;color:red;");
    QWidget w;
    s.apply(&w);
    EXPECT_EQ(w.styleSheet(), "border:none;color:red;margin:0px;");
}

} // namespace
