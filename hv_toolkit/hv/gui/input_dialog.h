#pragma once
// Dark-styled replacements for QInputDialog's static getters: each runs a
// modal QInputDialog in the toolkit's look and returns what was entered, or
// the documented fallback when the user cancels.
#include <QInputDialog>
#include <QLineEdit>
#include <QStringList>

namespace hv {

// Framed inputs and image-framed buttons.
void style_dialog(QInputDialog& dialog);
// Inputs and buttons drawn without borders.
void style_dialog_flat(QInputDialog& dialog);

class input_dialog {
public:
    // Selects the flat style for every getter; stays false in this program.
    static bool new_flat_style;

    // Cancelled: `value`.
    static double get_double(QWidget* parent, QString const& title, QString const& label, double value, double min,
        double max, int decimals, bool* ok, QFlags<Qt::WindowType> flags);
    // Cancelled: `value`, not what the box showed.
    static int get_int(QWidget* parent, QString const& title, QString const& label, int value, int min, int max,
        int step, bool* ok, QFlags<Qt::WindowType> flags);
    // Presets items[current], or an empty text when `current` is out of range;
    // cancelled: the preset.
    static QString get_item(QWidget* parent, QString const& title, QString const& label, QStringList const& items,
        int current, bool editable, bool* ok, QFlags<Qt::WindowType> flags, QFlags<Qt::InputMethodHint> hints);
    // Cancelled: a null string.
    static QString get_multi_line_text(QWidget* parent, QString const& title, QString const& label, QString const& text,
        bool* ok, QFlags<Qt::WindowType> flags, QFlags<Qt::InputMethodHint> hints);
    // Cancelled: a null string. Empty button texts keep Qt's own.
    static QString get_text(QWidget* parent, QString const& title, QString const& label, QLineEdit::EchoMode mode,
        QString const& text, bool* ok, QFlags<Qt::WindowType> flags, QFlags<Qt::InputMethodHint> hints, QString ok_text,
        QString cancel_text);
};

} // namespace hv
