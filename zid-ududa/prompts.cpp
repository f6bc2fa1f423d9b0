/*
 * Forwards each prompt to the Qt file dialogs or the toolkit's message boxes, and keeps one
 * process-wide pointer to the prompts in use. The pointer starts at a function-local real
 * instance. A replace object points it at the caller's object, and its destructor restores
 * whatever it found there, so nested replacements unwind correctly when they are destroyed in
 * reverse order.
 */
#include "prompts.h"

#include "hv/gui/message_box.h"

#include <QFileDialog>

namespace {

prompts* installed_prompts()
{
    static prompts real;
    return &real;
}

prompts*& current_prompts()
{
    // Set once, on first use, from the static real instance, so current() never dereferences null
    // unless someone replaces it with a dangling object.
    static prompts* current = installed_prompts();
    return current;
}

} // namespace

prompts::~prompts() = default;

QString prompts::open_file(QWidget* parent, QString const& caption, QString const& folder, QString const& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

QStringList prompts::open_files(QWidget* parent, QString const& caption, QString const& folder, QString const& filter)
{
    return QFileDialog::getOpenFileNames(parent, caption, folder, filter);
}

QString prompts::save_file(
    QWidget* parent, QString const& caption, QString const& path, QString const& filter, QString* selected_filter)
{
    return QFileDialog::getSaveFileName(parent, caption, path, filter, selected_filter);
}

QMessageBox::StandardButton prompts::information(QWidget* parent, QString const& title, QString const& text,
    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button)
{
    return hv::message_box::information(parent, title, text, buttons, default_button);
}

QMessageBox::StandardButton prompts::warning(QWidget* parent, QString const& title, QString const& text,
    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button)
{
    return hv::message_box::warning(parent, title, text, buttons, default_button);
}

QMessageBox::StandardButton prompts::question(QWidget* parent, QString const& title, QString const& text,
    QString const& first_button, QString const& second_button, QMessageBox::StandardButton default_button)
{
    return hv::message_box::question(parent, title, text, first_button, second_button, default_button);
}

prompts& prompts::current()
{
    return *current_prompts();
}

prompts::replace::replace(prompts& replacement)
    : previous(current_prompts())
{
    current_prompts() = &replacement;
}

prompts::replace::~replace()
{
    // Restores the pointer saved at construction, not the real prompts, so when an inner replace
    // ends the outer replacement stays in force.
    current_prompts() = previous;
}
