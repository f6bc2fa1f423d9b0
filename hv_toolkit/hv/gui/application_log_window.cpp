/*
 * Builds the log window and wires its filter box, buttons and tabs to the log. It also places the
 * window wholly on the screen the user works on and installs the shortcuts that open it. The
 * window is created once, by the log's constructor, and is only shown and hidden afterwards.
 */
#include "hv/gui/application_log.h"

#include "hv/gui/message_box.h"

#include <QApplication>
#include <QFont>
#include <QGridLayout>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTabWidget>
#include <QTextEdit>
#include <algorithm>

namespace hv {

void application_log::build_window()
{
    // A top-level widget with no parent; the log's destructor deletes it.
    window = new QWidget;
    filter = new QLineEdit(window);
    filter->setPlaceholderText(QStringLiteral("Filter..."));
    filter->setClearButtonEnabled(true);
    save_button = new QPushButton(QIcon::fromTheme(QStringLiteral("document-save")), tr("Save to disk"), window);
    clear_button = new QPushButton(QIcon::fromTheme(QStringLiteral("edit-delete")), tr("Clear log"), window);
    network_button = new QPushButton(tr("Network report"), window);
    tabs = new QTabWidget(window);
    // The tab bar stays hidden while only one channel exists.
    tabs->setTabBarAutoHide(true);

    auto* layout = new QGridLayout(window);
    layout->addWidget(filter, 0, 0);
    layout->addWidget(save_button, 0, 2);
    layout->addWidget(clear_button, 0, 3);
    layout->addWidget(network_button, 0, 4);
    // Column 1 stays empty between the filter and the buttons, and the tabs span all five columns.
    layout->addWidget(tabs, 1, 0, 1, 5);
    window->resize(800, 300);
    window->setWindowTitle(tr("Application Log"));
    // Closing the log window does not count towards quitting the application.
    window->setAttribute(Qt::WA_QuitOnClose, false);

    connect(filter, &QLineEdit::textChanged, this, [this] {
        // Tab texts are channel names, so the current tab maps back to its channel.
        if (tabs->currentIndex() >= 0)
            show_channel(channel_for(tabs->tabText(tabs->currentIndex())));
    });
    connect(filter, &QLineEdit::returnPressed, this, &application_log::enter_command);
    connect(tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (index >= 0)
            show_channel(channel_for(tabs->tabText(index)));
    });
    connect(save_button, &QPushButton::clicked, this, [this] {
        QString const name = save_log();
        // A failed save has already shown its own warning.
        if (!name.isEmpty())
            message_box::information(window, tr("Application logs saved"),
                tr("The application logs were saved to\n%1").arg(name), QMessageBox::Ok, QMessageBox::NoButton);
    });
    connect(clear_button, &QPushButton::clicked, this, [this] {
        if (message_box::question(window, tr("Clear application logs"),
                tr("Do you really want to clear the application logs?"), QMessageBox::Yes | QMessageBox::No,
                QMessageBox::NoButton)
            != QMessageBox::Yes)
            return;
        // The stored text and the views are emptied, but channels and tabs stay. Text not yet
        // flushed still arrives later.
        for (channel& each : channels) {
            each.text = QString();
            each.view->clear();
        }
    });
    connect(network_button, &QPushButton::clicked, this, [this] {
        auto* report = new QTextEdit;
        report->setReadOnly(true);
        report->setWindowTitle(tr("Network report"));
        // A separate window that blocks the application and deletes itself when closed.
        report->setWindowModality(Qt::ApplicationModal);
        report->setAttribute(Qt::WA_DeleteOnClose);
        report->setWordWrapMode(QTextOption::NoWrap);
        QFont font = report->font();
        font.setFamily(QStringLiteral("monospace"));
        report->setFont(font);
        report->setPlainText(network_report());
        report->setMinimumSize(report->sizeHint());
        report->show();
    });
}

void application_log::show_channel(channel& shown)
{
    shown.view->setPlainText(filtered(shown.text));
    shown.view->verticalScrollBar()->setValue(shown.view->verticalScrollBar()->maximum());
}

void application_log::open_log_window()
{
    // An open window is only brought to the front and keeps its place.
    if (window->isVisible()) {
        window->activateWindow();
        return;
    }
    // On the screen the user works on: centred the first time, later where
    // it was left, in both cases moved and shrunk to lie wholly on it.
    QWidget const* active = QApplication::activeWindow();
    // With no screen at all, the window is shown without being placed.
    QScreen const* screen = active ? active->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        // A native window knows its frame, where the platform tells it early.
        window->winId();
        // The frame's rectangle, centred only on the first opening.
        QRect wanted = window->frameGeometry();
        if (!window_placed)
            wanted.moveCenter(screen->availableGeometry().center());
        QRect const fitted = rect_on_screen(wanted, screen->availableGeometry());
        // The window shrinks by as much as its frame had to shrink, and its frame moves to the
        // fitted corner.
        window->resize(window->size() - (wanted.size() - fitted.size()));
        window->move(fitted.topLeft());
        window_placed = true;
    }
    window->show();
}

QRect rect_on_screen(QRect wanted, QRect const& available)
{
    // Shrinking first keeps each clamp's lower bound at or below its upper bound.
    wanted.setWidth(std::min(wanted.width(), available.width()));
    wanted.setHeight(std::min(wanted.height(), available.height()));
    // right() is left + width - 1, hence the + 1. Fitting a 400-wide rectangle at left 1800 into
    // 0..1919 moves it to 1520.
    wanted.moveLeft(std::clamp(wanted.left(), available.left(), available.right() - wanted.width() + 1));
    wanted.moveTop(std::clamp(wanted.top(), available.top(), available.bottom() - wanted.height() + 1));
    return wanted;
}

void install_log_window_shortcut(application_log* log, QWidget* widget)
{
    for (int key : { Qt::Key_L, Qt::Key_R }) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | key), widget);
        // Each shortcut fires only while the widget's window is active; both are children of the
        // widget.
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, log, &application_log::open_log_window);
    }
}

} // namespace hv
