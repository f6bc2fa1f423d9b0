#pragma once
// Image metadata through ExifTool: one long-lived ExifTool process in stay-open
// mode, owned by a worker on the thread "Exiftol IO Worker". Callers queue a
// command, get a response handle at once and wait on it while their thread
// keeps processing events other than user input. ExifTool reads and writes
// each file within bounds: a command that overruns them fails, and the next
// command gets a new ExifTool.
#include "hv/io/exif_tag_map.h"

#include <QByteArray>
#include <QIODevice>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

class QTimer;

namespace hv {

enum class exif_error { timeout = 0 };

// What ExifTool answered to a write of tags into a file.
enum class tag_write_answer {
    // It counted the file updated, or unchanged as it held the tags already;
    // also when there was nothing to hand it.
    written,
    // It counted the file among those it did not update (it could not write
    // its copy, say), or did not count it at all (nothing it could write).
    not_written,
    // No answer: the path names no file ExifTool can be given, the bridge
    // failed, or ExifTool overran its bounds or the caller's wait.
    none,
};

// What ExifTool may take: the address space of its process, and for one
// command on a file of no bytes processor time and a deadline; both grow with
// the size of the command's file, which a write copies whole.
struct exiftool_bounds {
    uint64_t address_space = uint64_t(1) << 30;
    int cpu_seconds = 5;
    int deadline_ms = 15000;
};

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
    // The bound ExifTool overran on the command's file ("took longer than
    // 15 s"), when that is why the command failed; empty otherwise.
    QString overrun() const;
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
    void set_overrun(QString text);

    // The worker stores the data before it publishes ready (release); the
    // waiting thread reads the data only after it saw ready (acquire).
    std::atomic<bool> ready_ { false };
    std::atomic<bool> aborted_ { false };
    std::atomic<bool> failed_ { false };
    std::atomic<int> holders_ { 2 };
    mutable QMutex data_mutex_;
    QByteArray data_;
    QString overrun_;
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
    // `file_bytes`, the size of the file the command reads or writes, sets
    // the command's bounds.
    void add_task(hv::exif_response* response, QByteArray data, qint64 file_bytes);
    void verbose(bool value = true);
    void do_ping(bool value = true);

private slots:
    bool send_restart();
    void read_output();
    void execute_task();
    void process_finished();
    void deadline_passed();

private:
    struct task {
        exif_response* response;
        QByteArray command;
        qint64 file_bytes;
    };

    // Starts the process and waits up to ms for it; a process that runs
    // starts with no command in progress and no output.
    bool launch(QIODevice::OpenMode mode, int ms, char const* signature);
    // Fails the command in progress and every queued one; the next command
    // starts a new process. The warning is printed once per process.
    void give_up(bool warn);
    // Starts a process in place of one that ended. A process that ends before
    // it completed a single command is not replaced: starting another would
    // not help, and every later command fails at once. One ended for an
    // overrun always is: the file was at fault, not ExifTool.
    bool replace_process();
    // Sets the command's processor time and deadline as it starts.
    void bound_command(qint64 file_bytes);
    // Ends the process for the bound its command overran: ExifTool's own stop
    // signal first, which lets it finish renaming a file and remove its
    // temporary one, a kill if it still runs after a grace period. The
    // command fails once the process has ended, when its file is settled.
    void stop_for_overrun(QString const& bound);
    // The bound a process that ended by itself overran: its processor time
    // (the kernel's signal) or its memory (Perl's last words); empty when it
    // ended for another reason.
    QString overrun_at_end() const;
    // Fails the command in progress for the bound it overran, and lets the
    // queued commands run on a new process.
    void fail_overrun(QString const& bound);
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
    std::deque<task> queue;
    // The deadline of the command in progress, and the grace period of a
    // process asked to stop for an overrun.
    QTimer* deadline_;
    QTimer* grace_;
    // The bounds of the command in progress.
    int cpu_seconds_ = 0;
    int deadline_ms_ = 0;
    // The bound the process is being stopped for; empty while none.
    QString stopping_for_;
    // The end of what the process wrote to its error output during the
    // command in progress.
    QByteArray error_tail_;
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
    // has completed a command, unless it ended for an overrun.
    bool replaceable_ = true;
    bool overran_ = false;
};

// A read of a file's tags, started at once and taken when the caller needs
// them, so that ExifTool reads while the caller does other work.
class tag_reading {
public:
    tag_reading() = default;
    tag_reading(tag_reading&& other) noexcept
        : path(std::move(other.path))
        , response(std::exchange(other.response, nullptr))
    {
    }
    tag_reading& operator=(tag_reading&& other) noexcept
    {
        std::swap(path, other.path);
        std::swap(response, other.response);
        return *this;
    }
    ~tag_reading();

    // Waits for the tags, as exiftool::read_tags does; once only.
    exif_tag_map take(bool* answered = nullptr);

private:
    friend class exiftool;
    QString path;
    QPointer<exif_response> response;
};

// The static interface to the bridge, called from the GUI thread.
class exiftool : public QObject {
    Q_OBJECT
public:
    exiftool() = delete;

    // `file_bytes`: the size of the file the command reads or writes, which
    // the command's processor time and deadline grow with.
    static exif_response* start_task(QByteArray const& command, qint64 file_bytes = 0);
    // `answered`, when given, tells whether ExifTool answered: false when
    // the bridge failed or timed out, which the empty map alone cannot tell
    // from a file without tags. A file on which ExifTool overran its bounds
    // is named on the console with the bound, by every function that reads
    // or writes tags.
    static exif_tag_map read_tags(QString const& path, bool group_names, bool print_result, bool* answered = nullptr);
    static tag_reading start_reading_tags(QString const& path, bool group_names = false);
    static exif_tag_map read_specific_tags(QString const& path, std::vector<QString> const& tags);
    // Writes into the file in place, or, with `in_place` false, into a new
    // file that ExifTool renames over it, so that a write that fails leaves
    // the file as it was. Tags that would rename, move or link the file, or
    // make ExifTool read other files, are refused: they are not written and
    // the result is false. True when ExifTool's answer counts the file
    // written and no tag was refused; `answer`, when given, tells what
    // ExifTool answered.
    static bool write_tags(
        QString const& path, exif_tag_map const& tags, bool in_place = true, tag_write_answer* answer = nullptr);
    static bool write_application_info_to_exif(QString const& path);
    static void set_application_info(exif_tag_map& tags);
    static exif_tag_map remove_nonwriteable_tags(exif_tag_map const& tags, bool keep_file_name);
    static void shutdown();
    static void verbose(bool value);
    static void do_ping(bool value);

    // How long a caller waits for one command: 60,000 ms. Tests shorten it.
    static int command_timeout();
    static void set_command_timeout(int ms);
    // What ExifTool may take. Tests shorten the bounds; the address space
    // holds for processes started afterwards.
    static exiftool_bounds bounds();
    static void set_bounds(exiftool_bounds const& bounds);
};

// Starts the worker thread, the worker and the process once; later calls do
// nothing until exiftool::shutdown.
void exiftool_worker_init();

} // namespace hv

Q_DECLARE_METATYPE(hv::exif_error)
