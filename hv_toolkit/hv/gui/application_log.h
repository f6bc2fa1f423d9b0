#pragma once
// The in-program console: once installed, everything written to std::cout and
// std::cerr still reaches the console and is also copied into the log, which
// moves it into its window's channels every 100 ms while the window is open.
// Also: typed commands, the log file and the network report.
#include "hv/core/qstring_stream.h"
#include "hv/gui/copy_streambuf.h"

#include <QMap>
#include <QObject>
#include <QRect>
#include <QString>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

class QLineEdit;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QWidget;

namespace hv {

class application_log : public QObject {
    Q_OBJECT
public:
    struct channel {
        QString name;
        QTextEdit* view = nullptr;
        QString text;
        int tab = -1;
    };

    struct command {
        std::function<void(QString)> function;
        bool hidden = false;
    };

    // Creates the log once (later calls do nothing) and lets it take over the
    // console streams.
    static void init(QObject* parent);
    // Null before init.
    static application_log* instance();

    explicit application_log(QObject* parent);
    ~application_log() override;

    // Takes over std::cout and std::cerr, once per process.
    void install();

    // Registers under the name in lower case; an existing name keeps its
    // first command.
    void add_command(QString const& name, std::function<void(QString)> function, bool hidden);

    // Appends to the named channel, creating channel and tab on first use.
    Q_INVOKABLE void add_data(QString name, QString data);

    channel& channel_for(QString const& name);
    // The text as the window shows it under the current filter.
    QString filtered(QString const& text) const;
    QString network_report() const;

    // The content of the log file: header, network report and every channel.
    QString file_content();
    // The folder the log file goes to: the Desktop, or the home folder when
    // the user has no Desktop folder.
    static QString log_folder();
    // save_log's work for a given file name: the file's name, or an empty
    // string (after a warning) when it could not be written whole.
    QString write_log_file(QString const& name);

    // Runs the command the filter box's text starts with (the longest
    // matching name) with the rest of the line, and clears the box.
    void enter_command();

    QWidget* window = nullptr;
    QLineEdit* filter = nullptr;
    QPushButton* save_button = nullptr;
    QPushButton* clear_button = nullptr;
    QPushButton* network_button = nullptr;
    QTabWidget* tabs = nullptr;

public slots:
    void open_log_window();
    // The saved file's name, or an empty string when it could not be opened.
    QString save_log();

private:
    void build_window();
    void show_channel(channel& shown);
    void flush();

    std::mutex capture_lock;
    std::ostringstream capture;
    QTimer flush_timer;
    bool installed = false;
    // The window has been placed on a screen once; from then on it opens
    // where it was left.
    bool window_placed = false;
    std::unique_ptr<copy_streambuf<char>> cout_tee;
    std::unique_ptr<copy_streambuf<char>> cerr_tee;
    QMap<QString, channel> channels;
    std::map<QString, command> commands;
};

// `wanted` moved, and shrunk where it is larger, just enough to lie wholly
// inside `available`.
QRect rect_on_screen(QRect wanted, QRect const& available);

// Ctrl+Shift+L and Ctrl+Shift+R open the log window while the widget's
// window is active.
void install_log_window_shortcut(application_log* log, QWidget* widget);

} // namespace hv
