/*
 * Implements the process-wide log. Once installed, copies of std::cout and std::cerr collect in
 * one string stream behind a mutex. A 100 ms timer moves the complete UTF-8 part of that text into
 * the application's channel, but only while the window is visible; until then the text waits. Each
 * channel keeps all of its text plus a tab with a read-only view. Typed commands are matched by
 * their lower-case names. The log file is built from a header, the network report and every
 * channel.
 */
#include "hv/gui/application_log.h"

#include "hv/gui/message_box.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextEdit>
#include <QWidget>
#include <iostream>

namespace hv {

namespace {

// Set by init and cleared only by the destructor of that same object.
application_log* the_log = nullptr;

QString const separator(80, QLatin1Char('-'));

// The length of `bytes` without a UTF-8 sequence cut off at its end, which
// the next flush completes.
std::size_t complete_utf8_length(std::string const& bytes)
{
    std::size_t const size = bytes.size();
    // Walks back over at most three trailing bytes. Continuation bytes are skipped until a lead
    // byte shows how long its sequence must be.
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        auto const byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue;
        std::size_t const needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        // For example, a string ending in E2 82 has a three-byte lead at back 2. The last two
        // bytes are then held back for the next flush.
        return needed > back ? size - back : size;
    }
    return size;
}

} // namespace

void application_log::init(QObject* parent)
{
    // A second call does nothing, even with a different parent.
    if (the_log)
        return;
    the_log = new application_log(parent);
    the_log->install();
}

application_log* application_log::instance() { return the_log; }

application_log::application_log(QObject* parent)
    : QObject(parent)
    , flush_timer(this)
{
    flush_timer.setInterval(100);
    connect(&flush_timer, &QTimer::timeout, this, &application_log::flush);
    flush_timer.start();
    build_window();
    // Creates the application's channel first, so it holds the first tab.
    channel_for(QCoreApplication::applicationName());
}

application_log::~application_log()
{
    // Only the log that installed itself releases the stream copies and stops the timer.
    if (installed) {
        cout_tee.reset();
        cerr_tee.reset();
        window->close();
        flush_timer.stop();
    }
    // The window has no parent, so the log deletes it.
    window->deleteLater();
    if (the_log == this)
        the_log = nullptr;
}

void application_log::install()
{
    // Only the first log object in the process takes over the streams; any later one never copies
    // them.
    static bool any_installed = false;
    if (installed || any_installed)
        return;
    installed = true;
    any_installed = true;
    cout_tee = std::make_unique<copy_streambuf<char>>(std::cout, capture, capture_lock);
    cerr_tee = std::make_unique<copy_streambuf<char>>(std::cerr, capture, capture_lock);
    add_command(
        QStringLiteral("help"),
        [this](QString) {
            // Written to std::cout, so once it is copied the listing appears in the log. The names
            // come out in map order.
            std::cout << "List of commands:" << std::endl;
            for (auto const& entry : commands)
                if (!entry.second.hidden)
                    std::cout << "    " << entry.first << std::endl;
        },
        false);
}

void application_log::add_command(QString const& name, std::function<void(QString)> function, bool hidden)
{
    // emplace leaves an existing name's command in place.
    commands.emplace(name.toLower(), command { std::move(function), hidden });
}

void application_log::flush()
{
    // While the window is hidden, the text stays in the capture stream and is not lost.
    if (!window->isVisible())
        return;
    std::string taken;
    {
        std::lock_guard<std::mutex> guard(capture_lock);
        std::string const all = capture.str();
        std::size_t const complete = complete_utf8_length(all);
        taken = all.substr(0, complete);
        capture.str(all.substr(complete));
        // Setting str() moves the write position back to the start. Seeking to the end makes new
        // writes follow the held-back tail instead of overwriting it.
        capture.seekp(0, std::ios_base::end);
    }
    // Converted outside the lock so the streams are not held up.
    QString const text = QString::fromUtf8(taken.data(), static_cast<int>(taken.size()));
    if (!text.isEmpty())
        add_data(QCoreApplication::applicationName(), text);
}

void application_log::add_data(QString name, QString data)
{
    channel& target = channel_for(name);
    target.text += data;
    if (!filter->text().isEmpty()) {
        // With a filter, the whole channel is filtered again, since the new text may hold matching
        // lines.
        target.view->setPlainText(filtered(target.text));
    } else {
        // Console text is plain text: "<" and line ends stay as they are.
        QTextCursor end(target.view->document());
        end.movePosition(QTextCursor::End);
        end.insertText(data);
    }
    // Follows the newest text unless the user has focus in the view.
    if (!target.view->hasFocus())
        target.view->verticalScrollBar()->setValue(target.view->verticalScrollBar()->maximum());
}

application_log::channel& application_log::channel_for(QString const& name)
{
    auto found = channels.find(name);
    if (found != channels.end())
        return found.value();
    // QMap's operator[] creates the missing channel.
    channel& created = channels[name];
    created.name = name;
    created.view = new QTextEdit(window);
    created.view->setReadOnly(true);
    // addTab moves the view into the tab widget; the stored index is the tab's position.
    created.tab = tabs->addTab(created.view, name);
    return created;
}

QString application_log::filtered(QString const& text) const
{
    QString const wanted = filter->text();
    if (wanted.isEmpty())
        return text;
    QString result;
    // Empty lines are dropped and every kept line ends in a newline. For example, "a\n\nAb\nc"
    // filtered by "a" gives "a\nAb\n".
    for (QString const& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (line.contains(wanted, Qt::CaseInsensitive))
            result += line + QLatin1Char('\n');
    return result;
}

void application_log::enter_command()
{
    if (tabs->currentIndex() < 0)
        return;
    QString const input = filter->text();
    QString const lowered = input.toLower();
    // The longest name that the lowered input starts with wins. With "help" and "helpme", "helpme
    // x" runs helpme.
    auto chosen = commands.end();
    for (auto it = commands.begin(); it != commands.end(); ++it)
        if (lowered.startsWith(it->first) && (chosen == commands.end() || it->first.size() > chosen->first.size()))
            chosen = it;
    // With no match, the text stays in the box, where it still acts as a filter.
    if (chosen == commands.end())
        return;
    // The argument is the rest of the original-case input after the name, with its leading space:
    // "help foo" passes " foo".
    chosen->second.function(input.mid(chosen->first.size()));
    filter->clear();
}

QString application_log::network_report() const
{
    static std::pair<QNetworkInterface::InterfaceFlag, const char*> const flag_names[] = {
        { QNetworkInterface::IsUp, "IsUp" },
        { QNetworkInterface::IsRunning, "IsRunning" },
        { QNetworkInterface::CanBroadcast, "CanBroadcast" },
        { QNetworkInterface::IsLoopBack, "IsLoopBack" },
        { QNetworkInterface::IsPointToPoint, "IsPointToPoint" },
        { QNetworkInterface::CanMulticast, "CanMulticast" },
    };
    QString report;
    // One block per interface: a name line, a tab-indented line of set flags joined by "|", and
    // one line per address as ip/prefix.
    for (QNetworkInterface const& interface : QNetworkInterface::allInterfaces()) {
        report += QStringLiteral("Interface: %1 (%2) HW: %3\n")
                      .arg(interface.name(), interface.humanReadableName(), interface.hardwareAddress());
        QStringList set;
        for (auto const& flag : flag_names)
            if (interface.flags() & flag.first)
                set << QLatin1String(flag.second);
        report += QLatin1Char('\t') + set.join(QLatin1Char('|')) + QLatin1Char('\n');
        for (QNetworkAddressEntry const& entry : interface.addressEntries())
            report += QStringLiteral("\tAddress: %1/%2\n").arg(entry.ip().toString()).arg(entry.prefixLength());
    }
    return report;
}

QString application_log::file_content()
{
    QString const application = QCoreApplication::applicationName();
    QString content = QStringLiteral("Application: %1 (%2)\n").arg(application, QCoreApplication::applicationVersion());
    content += QStringLiteral("Installed at: %1\n").arg(QCoreApplication::applicationDirPath());
    content += QStringLiteral("Date: %1\n").arg(QDateTime::currentDateTime().toString(Qt::TextDate));
    content += separator + QLatin1Char('\n');
    content += network_report();
    content += separator + QStringLiteral("\n\n");
    // The application's channel comes first, created if missing. The others follow in name order,
    // each under its own heading.
    content += channel_for(application).text;
    for (channel const& other : qAsConst(channels))
        if (other.name != application)
            content += QStringLiteral("\n\n") + separator + QStringLiteral("\nApplication: ") + other.name
                + QLatin1Char('\n') + other.text;
    return content;
}

QString application_log::log_folder()
{
    QString const desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // The writable location may be empty or missing; then the home folder is used.
    return !desktop.isEmpty() && QDir(desktop).exists() ? desktop : QDir::homePath();
}

QString application_log::save_log()
{
    return write_log_file(log_folder()
        + QStringLiteral("/%1 Log %2.log")
              .arg(QCoreApplication::applicationName())
              .arg(QDateTime::currentSecsSinceEpoch()));
}

QString application_log::write_log_file(QString const& name)
{
    QByteArray const content = file_content().toUtf8();
    // Unbuffered, so that a full disk shows in the count of written bytes.
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Unbuffered)) {
        message_box::warning(window, tr("Failed to save application logs"),
            tr("Can't save the application logs to\n%1\n\n"
               "You might not have write permission or the disk might be full.")
                .arg(name),
            QMessageBox::Ok, QMessageBox::NoButton);
        return {};
    }
    qint64 const written = file.write(content);
    // write returns -1 on error, which the message shows as 0 written bytes.
    if (written != content.size()) {
        message_box::warning(window, tr("Failed to save application logs"),
            tr("Failed to write the complete application logs to\n%1\n\n"
               "Could only write %2/%3 bytes. The disk might be full.")
                .arg(name, QString::number(qMax<qint64>(written, 0)), QString::number(content.size())),
            QMessageBox::Ok, QMessageBox::NoButton);
        return {};
    }
    // A failed flush is only noted in the debug output; the name is still returned.
    if (!file.flush())
        qDebug("Failed to flush logfile QFile instance.");
    file.close();
    return name;
}

} // namespace hv
