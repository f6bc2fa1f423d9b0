#pragma once
// Prompts that answer for the user in window tests: the open and save dialogs
// return the paths queued in `open_answers` and `save_answers` (cancelled when
// none is left), a save dialog reports the file type queued in `save_types`
// as chosen (none when none is left), and message boxes and questions are
// recorded instead of shown. Header only, for tests that link the window.
#include "prompts.h"

#include <QStringList>

namespace tw_test {

class answering_prompts : public prompts {
public:
    answering_prompts()
        : in_place(*this)
    {
    }

    QString open_file(QWidget*, QString const& caption, QString const& folder, QString const&) override
    {
        open_captions << caption;
        open_folders << folder;
        return open_answers.isEmpty() ? QString() : open_answers.takeFirst();
    }

    QString save_file(QWidget*, QString const& caption, QString const& path, QString const& filter,
        QString* selected_filter) override
    {
        save_questions << caption + "\n" + path + "\n" + filter;
        if (selected_filter)
            *selected_filter = save_types.isEmpty() ? QString() : save_types.takeFirst();
        return save_answers.isEmpty() ? QString() : save_answers.takeFirst();
    }

    QMessageBox::StandardButton information(QWidget*, QString const& title, QString const& text,
        QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        boxes << title + "\n" + text;
        return QMessageBox::Ok;
    }

    QMessageBox::StandardButton warning(QWidget*, QString const& title, QString const& text,
        QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        boxes << title + "\n" + text;
        return QMessageBox::Ok;
    }

    // Questions are recorded like boxes and answered from `question_answers`
    // (the second button once none is left).
    QMessageBox::StandardButton question(QWidget*, QString const& title, QString const& text,
        QString const& first_button, QString const& second_button, QMessageBox::StandardButton) override
    {
        questions << title + "\n" + text + "\n" + first_button + "|" + second_button;
        return question_answers.isEmpty() ? QMessageBox::No : question_answers.takeFirst();
    }

    QStringList open_answers;
    QStringList open_captions;
    QStringList open_folders;
    QStringList save_answers;
    QStringList save_types;
    QList<QMessageBox::StandardButton> question_answers;
    // Caption, proposed path and filter of every save dialog, one line break
    // between them.
    QStringList save_questions;
    // Title and text of every box, one line break between them.
    QStringList boxes;
    // Title, text and the two buttons' texts of every question.
    QStringList questions;

private:
    replace in_place;
};

} // namespace tw_test
