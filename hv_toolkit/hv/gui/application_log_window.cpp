#include "hv/gui/application_log.h"

#include "hv/gui/message_box.h"

#include <QFont>
#include <QGridLayout>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTabWidget>
#include <QTextEdit>

namespace hv {

void application_log::build_window()
{
    window = new QWidget;
    filter = new QLineEdit(window);
    filter->setPlaceholderText(QStringLiteral("Filter..."));
    filter->setClearButtonEnabled(true);
    save_button = new QPushButton(QIcon::fromTheme(QStringLiteral("document-save")), tr("Save to disk"), window);
    clear_button = new QPushButton(QIcon::fromTheme(QStringLiteral("edit-delete")), tr("Clear log"), window);
    network_button = new QPushButton(tr("Network report"), window);
    tabs = new QTabWidget(window);
    tabs->setTabBarAutoHide(true);

    auto* layout = new QGridLayout(window);
    layout->addWidget(filter, 0, 0);
    layout->addWidget(save_button, 0, 2);
    layout->addWidget(clear_button, 0, 3);
    layout->addWidget(network_button, 0, 4);
    layout->addWidget(tabs, 1, 0, 1, 5);
    window->resize(800, 300);
    window->setWindowTitle(tr("Application Log"));
    window->setAttribute(Qt::WA_QuitOnClose, false);

    connect(filter, &QLineEdit::textChanged, this, [this] {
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
        for (channel& each : channels) {
            each.text = QString();
            each.view->clear();
        }
    });
    connect(network_button, &QPushButton::clicked, this, [this] {
        auto* report = new QTextEdit;
        report->setReadOnly(true);
        report->setWindowTitle(tr("Network report"));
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
    shown.view->setText(filtered(shown.text));
    shown.view->verticalScrollBar()->setValue(shown.view->verticalScrollBar()->maximum());
}

void application_log::open_log_window()
{
    if (window->isVisible())
        window->activateWindow();
    else
        window->show();
}

void install_log_window_shortcut(application_log* log, QWidget* widget)
{
    for (int key : { Qt::Key_L, Qt::Key_R }) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | key), widget);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, log, &application_log::open_log_window);
    }
}

} // namespace hv
