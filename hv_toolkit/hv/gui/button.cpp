/*
 * Gives push buttons a short click flash. On release, a light 2-pixel frame appears, either by
 * swapping the widget's own margin and border declarations through merge_style_declarations or,
 * when highlight_frame is valid, by drawing that rectangle in paintEvent. deaktivate_highlight
 * clears the flash 200 ms later. button_html turns its HTML into a pixmap icon, and button_custom
 * leaves painting and drops to its callbacks.
 */
#include "hv/gui/button.h"

#include <QDragEnterEvent>
#include <QPainter>
#include <QPixmap>
#include <QTextDocument>
#include <QTimer>

namespace hv {

namespace {

// The two sets trade a 2-pixel margin for a 2-pixel border, so the content keeps its place while
// the frame shows.
QString const resting_declarations = "border:none;margin:2px 2px 2px 2px;";
QString const highlight_declarations = "margin:0px 0px 0px 0px;border:2px solid rgb(222,222,222);";

void merge(QWidget* widget, QString const& declarations)
{
    // merge_style_declarations may append a ';' to its argument, so it gets a copy rather than the
    // shared constant.
    QString copy = declarations;
    merge_style_declarations(widget, copy);
}

} // namespace

void merge_style_declarations(QWidget* widget, QString& declarations)
{
    if (declarations.isEmpty())
        return;
    if (!declarations.endsWith(';'))
        declarations += ';';
    QString sheet = widget->styleSheet();
    int start = 0;
    while (start < declarations.size()) {
        int const end = declarations.indexOf(';', start);
        QString const declaration = declarations.mid(start, end - start + 1);
        int const colon = declarations.indexOf(':', start);
        // A declaration without ':' has the whole of it as its key.
        QString const key = colon >= 0 && colon < end ? declarations.mid(start, colon - start + 1) : declaration;
        // Example: on an empty sheet the resting set appends "border:none;" and "margin:2px 2px
        // 2px 2px;"; the highlight set later finds "margin:" and "border:" and overwrites each up
        // to its ';'.
        int const found = sheet.indexOf(key);
        if (found < 0) {
            sheet += declaration;
        } else {
            int const found_end = sheet.indexOf(';', found);
            int const length = found_end < 0 ? sheet.size() - found : found_end - found + 1;
            if (sheet.mid(found, length) == declaration)
                return;
            sheet.replace(found, length, declaration);
        }
        start = end + 1;
    }
    widget->setStyleSheet(sheet);
}

button::button(QString const& text, QWidget* parent)
    : QPushButton(text, parent)
{
    merge(this, resting_declarations);
    setFocusPolicy(Qt::NoFocus);
}

button::button(QWidget* parent, QRect rect)
    : button(QString(), parent)
{
    // Example: rect (0,0)-(99,29) gives the frame (4,4)-(100,30).
    highlight_frame = QRect(QPoint(rect.left() + 4, rect.top() + 4), QPoint(rect.right() + 1, rect.bottom() + 1));
}

void button::deaktivate_highlight()
{
    if (!highlight_frame.isValid())
        merge(this, resting_declarations);
    highlighted = false;
    update();
}

void button::mouseReleaseEvent(QMouseEvent*)
{
    if (!highlight_frame.isValid())
        merge(this, highlight_declarations);
    // Each release starts its own timer, so a second click within 200 ms ends early at the first
    // click's timer.
    QTimer::singleShot(200, this, &button::deaktivate_highlight);
    highlighted = true;
    update();
    emit clicked(false);
    emit released();
    emit toggled(isChecked());
}

void button::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    if (highlight_frame.isValid() && highlighted) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(222, 222, 222), 2));
        painter.drawRect(highlight_frame);
    }
}

button_html::button_html(QString const& html, QWidget* parent)
    : button(parent, QRect())
{
    QTextDocument document;
    document.setHtml(html);
    QSizeF const size = document.size();
    // The pixmap has the laid-out document's size and starts transparent, so only the text covers
    // the button.
    QPixmap face(int(size.width()), int(size.height()));
    face.fill(Qt::transparent);
    QPainter painter(&face);
    document.drawContents(&painter, QRectF(face.rect()));
    painter.end();
    setIcon(QIcon(face));
    setIconSize(face.size());
}

button_html::button_html(QWidget* parent)
    : button_html(QString(), parent)
{
}

void button_custom::paintEvent(QPaintEvent*)
{
    // The QPushButton painting is not called, so without a callback the button draws nothing.
    if (paint) {
        QPainter painter(this);
        paint(painter);
    }
}

void button_custom::dragEnterEvent(QDragEnterEvent* event)
{
    event->acceptProposedAction();
}

void button_custom::dropEvent(QDropEvent* event)
{
    if (on_drop)
        on_drop(event);
    else
        QWidget::dropEvent(event);
}

} // namespace hv
