/*
 * Wraps QInputDialog in five getters that all follow one build-and-run sequence. A file-level flag
 * chooses between two style sheets, each made of its own widget rules followed by the rules both
 * looks share. prepare applies the style, the options, the title and the label. Each getter then
 * configures its input widget, runs the dialog modally through run, and returns the entered value
 * or its cancel fallback. Each dialog lives on its getter's stack and is gone once the getter
 * returns.
 */
#include "hv/gui/input_dialog.h"

namespace hv {

namespace {

// The drop-down arrow, the tool tips and the scroll bars look the same in both styles.
QString const shared_rules = QStringLiteral(
    "QComboBox::down-arrow{image:url(:/gui/combobox/arrow.png);width:20;}"
    "QToolTip{border:1px solid rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}"
    "QScrollBar:vertical{border: none; background-color:rgb(47,47,47); width:11px; margin: 0px 0px 0px 0px; }"
    "QScrollBar::handle:vertical{border: 1px solid black; border-radius: 5px; background: rgb(0,0,0);"
    " min-height: 20px;}"
    "QScrollBar::add-line:vertical{background: black; height: 0px; subcontrol-position: bottom;"
    " subcontrol-origin: margin;}"
    "QScrollBar::sub-line:vertical{background: black; height: 0px; subcontrol-position: top;"
    " subcontrol-origin: margin;}");

// In the framed look, buttons use resource border images stretched with a 3-pixel border, and
// pressing swaps the image. Line edits and combo boxes get a 1-pixel grey frame.
QString const framed_sheet
    = QStringLiteral(
          "* {background: none;background-color: rgb(47,47,47);border-image: none;color: rgb(198,213,210); }"
          "/*QAbstractButton { background-color: rgb(99,99,99); }*/"
          "QAbstractButton{padding-left:0.5em; padding-top: 0.5ex; padding-right: 0.5em; padding-bottom: 0.25ex;"
          " border-style:none;border-width:3px;border-image:url(:/gui/button/dark_normal.png) 3 stretch;}"
          "QAbstractButton::pressed{border-style:none;border-width:3px;"
          "border-image:url(:/gui/button/dark_pressed.png) 3 stretch;}"
          "QAbstractButton::hover{color:#f0f0f0;}"
          "QAbstractButton::disabled{color:rgba(129,136,133,50%);}"
          "QLineEdit { border: 1px solid rgb(99,99,99); background-color: rgb(38,38,38); }"
          "QComboBox{padding-left:0.2em;margin-top:0px;margin-bottom:0px;outline:0px;"
          "selection-background-color:rgb(200,210,200);font-size:12px;background-color:rgb(36,36,36);"
          "border: 1px solid rgb(99,99,99);selection-color:#000;}"
          "QComboBox QAbstractItemView{margin-top:0px;margin-bottom:0px;outline:0px;"
          "selection-background-color:rgb(200,210,200);background-color:rgb(36,36,36);border: 1px solid rgb(99,99,99);"
          "selection-color:#000;}"
          "QComboBox QAbstractItemView::item{padding-left:0.5em;}"
          "QComboBox::drop-down{outline:0px;selection-background-color:rgb(200,210,200);border-width:0px;"
          "border-left:1px solid rgb(99,99,99);}")
    + shared_rules;

// In the flat look, buttons, line edits and combo boxes have no borders. The text colours are set
// per widget instead of inherited from the `*` rule alone.
QString const flat_sheet
    = QStringLiteral(
          "* {background: none;background-color: rgb(47,47,47);border-image: none;color: rgb(198,213,210); }"
          "QAbstractButton{padding-left:0.5em; padding-top: 0.5ex; padding-right: 0.5em; padding-bottom: 0.25ex;"
          " border:none;}"
          "QAbstractButton::pressed{border-style:none;border:none;}"
          "QAbstractButton::hover{color:#f0f0f0;}"
          "QAbstractButton::disabled{color:rgba(129,136,133,50%);}"
          "QLineEdit {background:rgb(38,38,38);color:rgb(220,220,220);border:none;"
          "selection-background-color:rgb(198,213,210);selection-color:#000;}"
          "QComboBox{padding-left:0.2em;margin-top:0px;margin-bottom:0px;outline:0px;"
          "selection-background-color:rgb(200,210,200);font-size:12px;background-color:rgb(36,36,36);border:none;"
          "selection-color:#000;color:rgb(160,160,160);}"
          "QComboBox QAbstractItemView{margin-top:0px;margin-bottom:0px;outline:0px;"
          "selection-background-color:rgb(200,210,200);background-color:rgb(36,36,36);border:none;selection-color:#000;"
          "color:rgb(198,213,210);}"
          "QComboBox QAbstractItemView::item{padding-left:0.5em;}"
          "QComboBox::drop-down{outline:0px;selection-background-color:rgb(200,210,200);border:none;}")
    + shared_rules;

// Every getter builds its dialog the same way: the chosen style, the options
// (they decide which input widget the dialog shows), then title and label.
void prepare(
    QInputDialog& dialog, QString const& title, QString const& label, QInputDialog::InputDialogOptions options = {})
{
    // The flag is read at each call, so changing it affects only dialogs built afterwards.
    if (input_dialog::new_flat_style)
        style_dialog_flat(dialog);
    else
        style_dialog(dialog);
    // Options are set only when some are given, so the other getters leave the options the dialog
    // was constructed with.
    if (options)
        dialog.setOptions(options);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
}

bool run(QInputDialog& dialog, bool* ok)
{
    // exec blocks until the dialog closes, and a nonzero result means it was accepted. `ok` may be
    // null; the caller then learns the outcome only from the return value.
    bool const accepted = dialog.exec() != 0;
    if (ok)
        *ok = accepted;
    return accepted;
}

} // namespace

bool input_dialog::new_flat_style = false;

void style_dialog(QInputDialog& dialog)
{
    // Removes the help button that this window hint puts in the title bar.
    dialog.setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    dialog.setStyleSheet(framed_sheet);
}

void style_dialog_flat(QInputDialog& dialog)
{
    dialog.setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    dialog.setStyleSheet(flat_sheet);
}

double input_dialog::get_double(QWidget* parent, QString const& title, QString const& label, double value, double min,
    double max, int decimals, bool* ok, QFlags<Qt::WindowType> flags)
{
    QInputDialog dialog(parent, flags);
    prepare(dialog, title, label);
    // The order matters. The spin box rounds a value to its current decimals and clamps it to its
    // current range, so decimals and range must be in place before the value. Otherwise a value
    // such as 150 could be clamped by the old range.
    dialog.setDoubleDecimals(decimals);
    dialog.setDoubleRange(min, max);
    dialog.setDoubleValue(value);
    // Cancelling returns the caller's `value` unchanged. Given 2.5, the result is 2.5 even if the
    // user had typed 3.
    return run(dialog, ok) ? dialog.doubleValue() : value;
}

int input_dialog::get_int(QWidget* parent, QString const& title, QString const& label, int value, int min, int max,
    int step, bool* ok, QFlags<Qt::WindowType> flags)
{
    QInputDialog dialog(parent, flags);
    prepare(dialog, title, label);
    // As with doubles, the range goes before the value so the value is clamped against this range.
    // The step is only the increment of the arrows.
    dialog.setIntRange(min, max);
    dialog.setIntValue(value);
    dialog.setIntStep(step);
    return run(dialog, ok) ? dialog.intValue() : value;
}

QString input_dialog::get_item(QWidget* parent, QString const& title, QString const& label, QStringList const& items,
    int current, bool editable, bool* ok, QFlags<Qt::WindowType> flags, QFlags<Qt::InputMethodHint> hints)
{
    // Example: items {"a","b"} with current 1 presets "b". A current of 2 or -1 presets an empty
    // string.
    QString const preset = current >= 0 && current < items.size() ? items[current] : QString();
    QInputDialog dialog(parent, flags);
    prepare(dialog, title, label);
    // The items go in before the preset text, so the text can be matched against them.
    dialog.setComboBoxItems(items);
    dialog.setTextValue(preset);
    dialog.setComboBoxEditable(editable);
    dialog.setInputMethodHints(hints);
    // A cancelled item choice returns the preset, not an empty string.
    return run(dialog, ok) ? dialog.textValue() : preset;
}

QString input_dialog::get_multi_line_text(QWidget* parent, QString const& title, QString const& label,
    QString const& text, bool* ok, QFlags<Qt::WindowType> flags, QFlags<Qt::InputMethodHint> hints)
{
    QInputDialog dialog(parent, flags);
    // This option makes the text input a multi-line plain text edit instead of a single-line edit.
    prepare(dialog, title, label, QInputDialog::UsePlainTextEditForTextInput);
    dialog.setTextValue(text);
    dialog.setInputMethodHints(hints);
    // Unlike get_item, cancelling drops the given `text` and returns an empty result.
    return run(dialog, ok) ? dialog.textValue() : QString();
}

QString input_dialog::get_text(QWidget* parent, QString const& title, QString const& label, QLineEdit::EchoMode mode,
    QString const& text, bool* ok, QFlags<Qt::WindowType> flags, QFlags<Qt::InputMethodHint> hints, QString ok_text,
    QString cancel_text)
{
    QInputDialog dialog(parent, flags);
    prepare(dialog, title, label);
    dialog.setTextValue(text);
    // The echo mode decides how typed characters show, for example hidden in Password mode.
    dialog.setTextEchoMode(mode);
    dialog.setInputMethodHints(hints);
    // An empty text skips the call, so Qt's own button label stays.
    if (!ok_text.isEmpty())
        dialog.setOkButtonText(ok_text);
    if (!cancel_text.isEmpty())
        dialog.setCancelButtonText(cancel_text);
    return run(dialog, ok) ? dialog.textValue() : QString();
}

} // namespace hv
