#pragma once
// Image metadata through ExifTool: one long-lived ExifTool process in stay-open
// mode, owned by a worker on the thread "Exiftol IO Worker". Callers queue a
// command, get a response handle at once and wait on it while their thread
// keeps processing events other than user input.
#include "hv/io/exif_tag_map.h"

#include <QByteArray>
#include <QIODevice>
#include <QMutex>
#include <QObject>
#include <QProcess>
#include <atomic>
#include <deque>
#include <utility>
#include <vector>

namespace hv {

enum class exif_error { timeout = 0 };

// One queued command. Created by exiftool::start_task as a child of the
// worker thread object; callers never delete it, because the worker may still
// complete it after the caller stopped waiting: each side releases it, and
// the last one deletes it.
class exif_response : public QObject {
    Q_OBJECT
public:
    exif_response(int id, QObject* parent);

    // Waits up to ms milliseconds, processing the calling thread's events
    // except user input in 10 ms slices. True when the command completed in
    // time and was not given up; a command the bridge could not run fails at
    // once.
    bool await(int ms);
    bool is_ready() const;
    QByteArray get_data() const;
    void abort();
    void mark_ready();
    void mark_error(hv::exif_error code);
    // Hands the output over and keeps none of it.
    QByteArray take_data();
    // Two hold a response: its caller until it has the output, the worker
    // until the command has left its queue. The last to let go deletes it.
    void release();

    int const id;

signals:
    void ready(hv::exif_response* request);
    void error(hv::exif_error code);
    void finished();

private:
    friend class exiftool_worker;
    void set_data(QByteArray data);

    // The worker stores the data before it publishes ready (release); the
    // waiting thread reads the data only after it saw ready (acquire).
    std::atomic<bool> ready_ { false };
    std::atomic<bool> aborted_ { false };
    std::atomic<bool> failed_ { false };
    std::atomic<int> holders_ { 2 };
    mutable QMutex data_mutex_;
    QByteArray data_;
};

// Owns the ExifTool child process; lives and runs on the worker thread. The
// GUI thread reaches it only through blocking queued invocations.
class exiftool_worker : public QObject {
    Q_OBJECT
public:
    exiftool_worker();
    ~exiftool_worker() override;

    bool write(QString const& text);
    QByteArray gen_execute(int id) const;
    QByteArray gen_marker(int id) const;

public slots:
    bool start();
    bool shutdown();
    void add_task(hv::exif_response* response, QByteArray data);
    void verbose(bool value = true);
    void do_ping(bool value = true);

private slots:
    bool send_restart();
    void read_output();
    void execute_task();
    void process_finished();

private:
    // Starts the process and waits up to ms for it; a process that runs
    // starts with no command in progress and no output.
    bool launch(QIODevice::OpenMode mode, int ms, char const* signature);
    // Fails the command in progress and every queued one; the next command
    // starts a new process. The warning is printed once per process.
    void give_up(bool warn);
    // Starts a process in place of one that ended. A process that ends before
    // it completed a single command is not replaced: starting another would
    // not help, and every later command fails at once.
    bool replace_process();
    // Output as it comes, line by line: a tag line into the answer, the
    // marker line completing the command in progress.
    void take_line_part(char const* data, int size);
    void end_line();
    void complete_task();
    void clear_output();

    QProcess* process;
    QIODevice::OpenMode restart_mode;
    std::atomic<bool> verbose_ { false };
    std::atomic<bool> ping_ { false };
    std::deque<std::pair<exif_response*, QByteArray>> queue;
    bool busy = false;
    QByteArray expected_marker;
    // The answer kept so far: whole lines, a line whose value passes 64 kB
    // and every line past the answer's bound left out.
    QByteArray output;
    // The line being received, until its line break; where its first "="
    // is, -1 before one came; whether it is being left out.
    QByteArray line_;
    int line_equals_ = -1;
    bool leaving_out_line_ = false;
    // What was left out of the answer being received.
    int lines_left_out_ = 0;
    qint64 bytes_left_out_ = 0;
    // The process failed to start or ended: commands cannot run any more.
    bool dead_ = false;
    // Set while shutdown stops the process, which is then no surprise.
    bool closing_ = false;
    // Whether a process that ends may be replaced: not before the replacement
    // has completed a command.
    bool replaceable_ = true;
};

// The static interface to the bridge, called from the GUI thread.
class exiftool : public QObject {
    Q_OBJECT
public:
    exiftool() = delete;

    static exif_response* start_task(QByteArray const& command);
    // `answered`, when given, tells whether ExifTool answered: false when
    // the bridge failed or timed out, which the empty map alone cannot tell
    // from a file without tags.
    static exif_tag_map read_tags(QString const& path, bool group_names, bool print_result, bool* answered = nullptr);
    static exif_tag_map read_specific_tags(QString const& path, std::vector<QString> const& tags);
    // Writes into the file in place, or, with `in_place` false, into a new
    // file that ExifTool renames over it, so that a write that fails leaves
    // the file as it was. Tags that would rename, move or link the file, or
    // make ExifTool read other files, are refused: they are not written and
    // the result is false.
    static bool write_tags(QString const& path, exif_tag_map const& tags, bool in_place = true);
    static bool write_application_info_to_exif(QString const& path);
    static void set_application_info(exif_tag_map& tags);
    static exif_tag_map remove_nonwriteable_tags(exif_tag_map const& tags, bool keep_file_name);
    static void shutdown();
    static void verbose(bool value);
    static void do_ping(bool value);

    // How long a caller waits for one command: 60,000 ms. Tests shorten it.
    static int command_timeout();
    static void set_command_timeout(int ms);
};

// Starts the worker thread, the worker and the process once; later calls do
// nothing until exiftool::shutdown.
void exiftool_worker_init();

} // namespace hv

Q_DECLARE_METATYPE(hv::exif_error)
