/*
 * Builds every dark message box through run: the box starts with no buttons, add_buttons adds the
 * requested standard buttons one by one and picks a default, custom labels are then set, and
 * exec_logged runs the box modally and maps its result to a standard button. The box sheet colours
 * the whole box and draws the buttons with border images; the icon label gets a sheet of its own.
 */
#include "hv/gui/message_box.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QtGlobal>

namespace hv {

namespace {

QString const box_sheet = QStringLiteral(
    "* {background-color: rgb(47,47,47);color: rgb(198,213,210); }"
    "/*QAbstractButton { background-color: rgb(36,36,36);background-image: none;border-image: none; }*/"
    "QAbstractButton{padding-left:0.5em; padding-top: 0.5ex; padding-right: 0.5em; padding-bottom: 0.25ex; "
    "border-style:none;border-width:3px;border-image:url(:/gui/button/dark_normal.png) 3 stretch;}"
    "QAbstractButton::pressed{border-style:none;border-width:3px;"
    "border-image:url(:/gui/button/dark_pressed.png) 3 stretch;}"
    "QAbstractButton::hover{color:#f0f0f0;}"
    "QAbstractButton::disabled{color:rgba(129,136,133,50%);}");

QString const icon_label_sheet
    = QStringLiteral("background: none; background-color: rgb(47,47,47); color: rgb(184,196,191);");

} // namespace

bool message_box::verbose = false;

message_box::message_box(QMessageBox::Icon icon, QString const& title, QString const& text,
    QFlags<QMessageBox::StandardButton> buttons, QWidget* parent)
    : QMessageBox(icon, title, text, buttons, parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setStyleSheet(box_sheet);
}

message_box::~message_box() = default;

void message_box::add_buttons(message_box& box, StandardButtons buttons, StandardButton default_button)
{
    // The icon label is found by Qt's own object name for it; if no child has that name, the label
    // keeps the box's inherited style.
    if (auto* icon_label = box.findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label")))
        icon_label->setStyleSheet(icon_label_sheet);
    auto* button_box = box.findChild<QDialogButtonBox*>();
    // Walks each single flag bit from Ok up to RestoreDefaults, doubling each time, and adds only
    // the bits set in buttons.
    for (uint bit = QMessageBox::Ok; bit <= QMessageBox::RestoreDefaults; bit <<= 1) {
        if (!(buttons & bit))
            continue;
        QPushButton* const added = box.addButton(static_cast<StandardButton>(bit));
        // Once a default is set, later buttons are only added, so the first match wins.
        if (box.defaultButton())
            continue;
        // With NoButton, the first added button in the accept role becomes the default, e.g. Ok
        // from Ok|Cancel; otherwise only the button whose bit equals default_button does. If
        // nothing matches, the box has no default.
        bool const wins = default_button == QMessageBox::NoButton
            ? button_box && button_box->buttonRole(added) == QDialogButtonBox::AcceptRole
            : bit == static_cast<uint>(default_button);
        if (wins)
            box.setDefaultButton(added);
    }
}

QMessageBox::StandardButton message_box::exec_logged(message_box& box)
{
    int const result = box.exec();
    if (verbose) {
        QByteArray const clicked = result == -1
            ? QByteArray("Cancel")
            : (box.clickedButton() ? box.clickedButton()->text().toUtf8() : QByteArray());
        qDebug("MessageBox \"%s\" \"%s\": %s", box.windowTitle().toUtf8().constData(), box.text().toUtf8().constData(),
            clicked.constData());
    }
    if (result == -1)
        return QMessageBox::Cancel;
    // standardButton maps the clicked button back to its flag, so relabelled buttons still return
    // Yes, No and so on.
    return box.standardButton(box.clickedButton());
}

QMessageBox::StandardButton message_box::run(Icon icon, QWidget* parent, QString const& title, QString const& text,
    StandardButtons buttons, StandardButton default_button, button_labels const& labels)
{
    // Created with NoButton so that add_buttons alone decides which buttons exist and which one is
    // the default.
    message_box box(icon, title, text, QMessageBox::NoButton, parent);
    add_buttons(box, buttons, default_button);
    // Labels are set after add_buttons; button() returns null for a standard button that was not
    // added, so each label's button must be among buttons.
    for (auto const& label : labels)
        box.button(label.first)->setText(label.second);
    return exec_logged(box);
}

QMessageBox::StandardButton message_box::information(
    QWidget* parent, QString const& title, QString const& text, StandardButtons buttons, StandardButton default_button)
{
    return run(Information, parent, title, text, buttons, default_button);
}

QMessageBox::StandardButton message_box::question(
    QWidget* parent, QString const& title, QString const& text, StandardButtons buttons, StandardButton default_button)
{
    return run(Question, parent, title, text, buttons, default_button);
}

QMessageBox::StandardButton message_box::question(QWidget* parent, QString const& title, QString const& text,
    QString const& yes_text, QString const& no_text, StandardButton default_button)
{
    return run(Question, parent, title, text, Yes | No, default_button, { { Yes, yes_text }, { No, no_text } });
}

QMessageBox::StandardButton message_box::question(QWidget* parent, QString const& title, QString const& text,
    QString const& yes_text, QString const& no_text, QString const& cancel_text, StandardButton default_button)
{
    // Cancel is also what a box closed without a click returns, so closing the box reads the same
    // as pressing the third button.
    return run(Question, parent, title, text, Yes | No | Cancel, default_button,
        { { Yes, yes_text }, { No, no_text }, { Cancel, cancel_text } });
}

QMessageBox::StandardButton message_box::question(QWidget* parent, QString const& title, QString const& text,
    QString const& yes_text, QString const& no_text, QString const& yes_to_all_text, QString const& no_to_all_text,
    StandardButton default_button)
{
    // The order of the label pairs does not matter, since add_buttons fixes the button order by
    // flag value.
    return run(Question, parent, title, text, Yes | YesToAll | No | NoToAll, default_button,
        { { Yes, yes_text }, { No, no_text }, { YesToAll, yes_to_all_text }, { NoToAll, no_to_all_text } });
}

QMessageBox::StandardButton message_box::warning(
    QWidget* parent, QString const& title, QString const& text, StandardButtons buttons, StandardButton default_button)
{
    return run(Warning, parent, title, text, buttons, default_button);
}

QMessageBox::StandardButton message_box::critical(
    QWidget* parent, QString const& title, QString const& text, StandardButtons buttons, StandardButton default_button)
{
    return run(Critical, parent, title, text, buttons, default_button);
}

QMessageBox::StandardButton message_box::critical(QWidget* parent, QString const& title, QString const& text,
    QString const& yes_text, QString const& no_text, StandardButton default_button)
{
    return run(Critical, parent, title, text, Yes | No, default_button, { { Yes, yes_text }, { No, no_text } });
}

} // namespace hv
