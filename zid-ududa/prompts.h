#pragma once
// Where the window asks the user something: the file dialogs and the message
// boxes. The window reaches them through prompts::current(), so that tests can
// answer in place of a user with an object of their own.
#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

class prompts {
public:
    virtual ~prompts();

    // An empty text (or list) when the user cancelled.
    virtual QString open_file(QWidget* parent, QString const& caption, QString const& folder, QString const& filter);
    virtual QStringList open_files(
        QWidget* parent, QString const& caption, QString const& folder, QString const& filter);
    // `selected_filter` may be null; otherwise it starts the dialog on that
    // filter and receives the one the user chose.
    virtual QString save_file(QWidget* parent, QString const& caption, QString const& path, QString const& filter,
        QString* selected_filter);

    virtual QMessageBox::StandardButton information(QWidget* parent, QString const& title, QString const& text,
        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
        QMessageBox::StandardButton default_button = QMessageBox::NoButton);
    virtual QMessageBox::StandardButton warning(QWidget* parent, QString const& title, QString const& text,
        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
        QMessageBox::StandardButton default_button = QMessageBox::NoButton);
    // Yes for the first button, No for the second.
    virtual QMessageBox::StandardButton question(QWidget* parent, QString const& title, QString const& text,
        QString const& first_button, QString const& second_button,
        QMessageBox::StandardButton default_button = QMessageBox::Yes);

    // The prompts in use: the real dialogs unless replaced.
    static prompts& current();

    // Puts `replacement` in place for the lifetime of this object; the caller
    // keeps ownership.
    class replace {
    public:
        explicit replace(prompts& replacement);
        ~replace();
        replace(replace const&) = delete;
        replace& operator=(replace const&) = delete;

    private:
        prompts* previous;
    };
};
