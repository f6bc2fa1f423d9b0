#pragma once
// The dark message box through which the program tells the user something or
// asks a question: QMessageBox's static functions in the toolkit's dark look,
// plus overloads that put the caller's own texts on the standard buttons.
#include <QMessageBox>
#include <utility>
#include <vector>

namespace hv {

class message_box : public QMessageBox {
public:
    message_box(QMessageBox::Icon icon, QString const& title, QString const& text,
        QFlags<QMessageBox::StandardButton> buttons, QWidget* parent);
    ~message_box() override;

    // A box closed without a button (exec() gives -1) returns Cancel, whatever
    // its buttons.
    static StandardButton information(QWidget* parent, QString const& title, QString const& text,
        StandardButtons buttons, StandardButton default_button);
    static StandardButton question(QWidget* parent, QString const& title, QString const& text, StandardButtons buttons,
        StandardButton default_button);
    // Custom texts relabel Yes and No (and Cancel, YesToAll, NoToAll), so the
    // result is still the standard button: Yes means the first text.
    static StandardButton question(QWidget* parent, QString const& title, QString const& text, QString const& yes_text,
        QString const& no_text, StandardButton default_button);
    static StandardButton question(QWidget* parent, QString const& title, QString const& text, QString const& yes_text,
        QString const& no_text, QString const& cancel_text, StandardButton default_button);
    static StandardButton question(QWidget* parent, QString const& title, QString const& text, QString const& yes_text,
        QString const& no_text, QString const& yes_to_all_text, QString const& no_to_all_text,
        StandardButton default_button);
    static StandardButton warning(QWidget* parent, QString const& title, QString const& text, StandardButtons buttons,
        StandardButton default_button);
    static StandardButton critical(QWidget* parent, QString const& title, QString const& text, StandardButtons buttons,
        StandardButton default_button);
    static StandardButton critical(QWidget* parent, QString const& title, QString const& text, QString const& yes_text,
        QString const& no_text, StandardButton default_button);

    // When set, every box run through the static functions writes one debug
    // line with its title, text and the clicked button.
    static bool verbose;

private:
    static void add_buttons(message_box& box, StandardButtons buttons, StandardButton default_button);
    static StandardButton exec_logged(message_box& box);
    using button_labels = std::vector<std::pair<StandardButton, QString>>;
    static StandardButton run(Icon icon, QWidget* parent, QString const& title, QString const& text,
        StandardButtons buttons, StandardButton default_button, button_labels const& labels = {});
};

} // namespace hv
