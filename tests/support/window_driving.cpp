/*
 * Helpers for tool tip tests: hover sends a ToolTip help event, shown_tool_tip finds the visible
 * tool tip label by its object name, and read_text renders its text to plain text.
 * laid_out_readably uses all of these together with measure_tool_tip, which scans a grab of the
 * tip for rows and columns of text. It then checks the wording, the line breaks, the width and the
 * side margins.
 */
#include "support/window_driving.h"

#include "hv/gui/proxy_style.h"

#include <QHelpEvent>
#include <QRect>
#include <QStringList>
#include <QTextDocument>
#include <algorithm>
#include <cstdlib>

namespace tw_test {

namespace {

// Whether `read` is `text` with lines broken in place of a space: each line
// of `text` is one or more lines of `read` joined by spaces.
bool broken_at_spaces(QString const& read, QString const& text)
{
    // Example: text "a b c" read as "a b\nc" joins "a b" and " c" back into "a b c", ends with
    // next equal to 2, and passes.
    QStringList const pieces = read.split(QLatin1Char('\n'));
    int next = 0;
    for (QString const& line : text.split(QLatin1Char('\n'))) {
        if (next == pieces.size())
            return false;
        QString joined = pieces[next++];
        // Joining stops once the pieces are as long as the line, so a break made anywhere but at a
        // space gives a mismatch.
        while (joined.size() < line.size() && next < pieces.size())
            joined += QLatin1Char(' ') + pieces[next++];
        if (joined != line)
            return false;
    }
    // Pieces left over mean that read has more lines than text accounts for.
    return next == pieces.size();
}

} // namespace

void hover(QWidget& widget, QPoint at)
{
    QHelpEvent event(QEvent::ToolTip, at, widget.mapToGlobal(at));
    QApplication::sendEvent(&widget, &event);
}

QLabel* shown_tool_tip()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "qtooltip_label" && w->isVisible())
            return qobject_cast<QLabel*>(w);
    return nullptr;
}

QString read_text(QLabel const& label)
{
    QTextDocument document;
    document.setHtml(label.text());
    return document.toPlainText();
}

tool_tip_layout measure_tool_tip(QImage const& tip)
{
    tool_tip_layout layout;
    // The ground is what lies just inside the border; text is what stands
    // out from it, its smoothed edges included.
    int const ground = qGray(tip.pixel(1, 1));
    QRect const inside = tip.rect().adjusted(1, 1, -1, -1);
    QRect text;
    bool in_line = false;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        bool row_has_text = false;
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (std::abs(qGray(tip.pixel(x, y)) - ground) > 48) {
                row_has_text = true;
                // text grows into the bounding box of all text pixels.
                text |= QRect(x, y, 1, 1);
            }
        // Counts rows where text starts after a row without any: text in rows 3 to 12 and 18 to 27
        // gives 2 lines.
        layout.lines += row_has_text && !in_line;
        in_line = row_has_text;
    }
    // Without any text pixel the margins stay 0.
    if (text.isNull())
        return layout;
    layout.left = text.left() - inside.left();
    layout.right = inside.right() - text.right();
    return layout;
}

testing::AssertionResult laid_out_readably(QLabel& shown, QString const& tip)
{
    QString const read = read_text(shown);
    if (!broken_at_spaces(read, tip))
        return testing::AssertionFailure() << "it reads \"" << read.toStdString() << "\"";
    QStringList const lines = tip.split(QLatin1Char('\n'));
    bool const fits = std::all_of(
        lines.begin(), lines.end(), [](QString const& line) { return line.size() <= hv::readable_tool_tip_length; });
    // When every line fits, no break at all is allowed.
    if (fits && read != tip)
        return testing::AssertionFailure() << "lines that fit are broken: \"" << read.toStdString() << "\"";
    // A line over the limit passes only when it has no space to break at.
    for (QString const& line : read.split(QLatin1Char('\n')))
        if (line.size() > hv::readable_tool_tip_length && line.contains(QLatin1Char(' ')))
            return testing::AssertionFailure() << "a line is too long: \"" << line.toStdString() << "\"";
    tool_tip_layout const layout = measure_tool_tip(shown.grab().toImage());
    QFontMetrics const metrics(shown.font());
    // The picture must show one line more than the read text has line ends.
    if (layout.lines != read.count(QLatin1Char('\n')) + 1)
        return testing::AssertionFailure() << "the picture shows " << layout.lines << " lines";
    // The width may exceed the readable length by at most four average character widths.
    if (shown.width() > (hv::readable_tool_tip_length + 4) * metrics.averageCharWidth())
        return testing::AssertionFailure() << "it is " << shown.width() << " pixels wide";
    // With a font 16 pixels high, at least 4 free pixels are needed at each side.
    if (std::min(layout.left, layout.right) < metrics.height() / 4)
        return testing::AssertionFailure()
            << "the text is " << layout.left << " and " << layout.right << " pixels off the border at the sides";
    return testing::AssertionSuccess();
}

} // namespace tw_test
