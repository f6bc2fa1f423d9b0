#include "hv/io/exiftool.h"

#include "hv/core/qstring_stream.h"
#include "hv/io/exiftool_data.h"
#include "hv/io/exiftool_placement.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <iostream>
#include <optional>
#include <utility>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace hv {

namespace {

QThread* worker_thread = nullptr;
exiftool_worker* worker = nullptr;
std::atomic<int> command_counter { 0 };
std::atomic<int> timeout_ms { 60000 };
std::atomic<uint64_t> address_space_bound { exiftool_bounds().address_space };
std::atomic<int> cpu_seconds_bound { exiftool_bounds().cpu_seconds };
std::atomic<int> deadline_ms_bound { exiftool_bounds().deadline_ms };

// No command's deadline comes later: its caller waits 60 s, and must learn
// of the overrun.
constexpr qint64 latest_deadline_ms = 50000;
// How long ExifTool may take to stop by itself once asked to.
constexpr int stop_grace_ms = 3000;

// What of an answer is kept: a file can make ExifTool print hundreds of
// megabytes, in one value or in very many.
constexpr int value_limit = 64 * 1024;
constexpr int answer_limit = 4 * 1024 * 1024;

char const* const sig_write = "bool hv::exiftool_worker::write(const QString &)";
char const* const sig_restart = "bool hv::exiftool_worker::send_restart()";
char const* const sig_start = "bool hv::exiftool_worker::start()";
char const* const sig_read_output = "void hv::exiftool_worker::read_output()";
char const* const sig_shutdown = "bool hv::exiftool_worker::shutdown()";
char const* const sig_give_up = "void hv::exiftool_worker::give_up(bool)";
char const* const sig_replace = "bool hv::exiftool_worker::replace_process()";
char const* const sig_bound = "void hv::exiftool_worker::bound_command(qint64)";
char const* const sig_start_task = "static hv::exif_response *hv::exiftool::start_task(const QByteArray &, qint64)";
char const* const sig_init = "void hv::exiftool_worker_init()";
char const* const sig_write_tags = "static bool hv::exiftool::write_tags(const QString &, const hv::exif_tag_map &, "
                                   "bool, hv::tag_write_answer *)";
char const* const sig_read_tags
    = "static hv::exif_tag_map hv::exiftool::read_tags(const QString &, bool, bool, bool *)";
char const* const sig_read_specific
    = "static hv::exif_tag_map hv::exiftool::read_specific_tags(const QString &, const std::vector<QString> &)";
char const* const sig_exiftool_shutdown = "static void hv::exiftool::shutdown()";

// ExifTool as the bundle carries it beside the program, else the system's.
QString exiftool_script()
{
    QString const bundled = QCoreApplication::applicationDirPath() + "/../Resources/exiftool/exiftool";
    if (QFileInfo(bundled).isFile())
        return bundled;
    QString const system = QStringLiteral("/usr/bin/exiftool");
    if (QFileInfo(system).isFile())
        return system;
    QString const found = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    return found.isEmpty() ? bundled : found;
}

// ExifTool in stay-open mode waits for commands for ever, also once the
// program is gone. The kernel signals it when the thread that started it
// ends, which a crash or a kill of the program ends too. SIGINT is ExifTool's
// own stop signal: it finishes renaming a file it is writing, removes its
// temporary file and exits.
class exiftool_process : public QProcess {
public:
    explicit exiftool_process(QObject* parent)
        : QProcess(parent)
        , starter(::getpid())
    {
    }

    // The address space of the processes started from now on.
    uint64_t address_space = exiftool_bounds().address_space;

protected:
    // Runs in the new process before ExifTool does.
    void setupChildProcess() override
    {
        // An ignored or blocked signal would stay so across the exec: the
        // stop signal, and the kernel's when the processor time is spent.
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGXCPU, SIG_DFL);
        sigset_t stop;
        sigemptyset(&stop);
        sigaddset(&stop, SIGINT);
        sigaddset(&stop, SIGXCPU);
        sigprocmask(SIG_UNBLOCK, &stop, nullptr);
        ::prctl(PR_SET_PDEATHSIG, SIGINT);
        // Ended for its processor time, it would leave a core file.
        rlimit const no_core { 0, 0 };
        ::setrlimit(RLIMIT_CORE, &no_core);
        rlimit space {};
        if (::getrlimit(RLIMIT_AS, &space) == 0) {
            space.rlim_cur = rlim_t(std::min<uint64_t>(address_space, space.rlim_max));
            ::setrlimit(RLIMIT_AS, &space);
        }
        // The program may have ended before the request took effect.
        if (::getppid() != starter)
            ::_exit(1);
    }

private:
    pid_t const starter;
};

struct command_bounds {
    int cpu_seconds = 0;
    int deadline_ms = 0;
};

// ExifTool reads a file's metadata in well under a second whatever its size,
// but a write copies the whole file: a second of processor time and two of
// waiting for each 16 MB more, several times what a write takes.
command_bounds bounds_for(qint64 file_bytes)
{
    exiftool_bounds const base = exiftool::bounds();
    qint64 const bytes = std::max<qint64>(file_bytes, 0);
    qint64 const cpu = std::min<qint64>(base.cpu_seconds + (bytes >> 24), INT_MAX);
    qint64 const deadline
        = std::max<qint64>(base.deadline_ms, std::min<qint64>(base.deadline_ms + (bytes >> 13), latest_deadline_ms));
    return { int(cpu), int(deadline) };
}

// Lets the process use `seconds` more processor time from now on: past it
// the kernel ends it with SIGXCPU. What it used counts in whole seconds
// rounded up, so that it never gets less. The system's error number when
// that failed, else 0. No process id (0) would name this program itself.
int limit_processor_time(pid_t pid, int seconds)
{
    if (pid <= 0)
        return ESRCH;
    clockid_t clock {};
    if (int const error = clock_getcpuclockid(pid, &clock))
        return error;
    timespec used {};
    rlimit limit {};
    if (clock_gettime(clock, &used) != 0 || ::prlimit(pid, RLIMIT_CPU, nullptr, &limit) != 0)
        return errno;
    uint64_t const spent = uint64_t(used.tv_sec) + (used.tv_nsec > 0 ? 1 : 0);
    limit.rlim_cur = rlim_t(std::min<uint64_t>(spent + uint64_t(std::max(seconds, 1)), limit.rlim_max));
    return ::prlimit(pid, RLIMIT_CPU, &limit, nullptr) == 0 ? 0 : errno;
}

// What Perl writes as it ends when the address space refuses it memory.
bool ran_out_of_memory(QByteArray const& error_output)
{
    QByteArray const text = error_output.trimmed();
    return text.mid(text.lastIndexOf('\n') + 1).startsWith("Out of memory");
}

bool is_control(char c)
{
    auto const u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// One argument as one line of ExifTool's argument reader. A plain line
// loses its leading white space, one blank after the "=" of an assignment
// and its trailing line ends, and a line break would start a new argument;
// such text goes in the reader's C-string form instead. That form keeps a
// backslash in front of "$" and "@", and no form carries a NUL, so text
// that needs the C-string form and holds one of those cannot be sent.
std::optional<QByteArray> argument_line(QString const& text, int value_start)
{
    QByteArray const bytes = text.toUtf8();
    if (bytes.contains('\0'))
        return std::nullopt;
    bool const escape = std::any_of(bytes.begin(), bytes.end(), is_control)
        || (!bytes.isEmpty() && is_blank(bytes.front()))
        || (value_start >= 0 && value_start < bytes.size() && is_blank(bytes.at(value_start)));
    if (!escape)
        return bytes;
    if (bytes.contains('$') || bytes.contains('@'))
        return std::nullopt;
    QByteArray line = "#[CSTR]";
    for (char const c : bytes) {
        switch (c) {
        case '\\':
            line += "\\\\";
            break;
        case '\n':
            line += "\\n";
            break;
        case '\r':
            line += "\\r";
            break;
        case '\t':
            line += "\\t";
            break;
        case '\a':
            line += "\\a";
            break;
        case '\b':
            line += "\\b";
            break;
        case '\f':
            line += "\\f";
            break;
        default:
            line += c;
        }
    }
    return line;
}

// The file as an absolute path, so that no name can pass for an option.
// A folder would make ExifTool work on every file inside it.
std::optional<QByteArray> path_argument(QString const& path, char const* signature)
{
    QFileInfo const info(path);
    std::optional<QByteArray> line;
    if (!path.isEmpty() && !info.isDir())
        line = argument_line(info.absoluteFilePath(), -1);
    if (!line)
        qWarning("%s: Not passing '%s' to exiftool: it does not name a file that exiftool can be given.", signature,
            qUtf8Printable(path));
    return line;
}

QRegularExpression const& tag_name_pattern()
{
    static QRegularExpression const pattern(
        QStringLiteral("^(?:[A-Za-z][A-Za-z0-9_-]*:)?([A-Za-z](?:[A-Za-z0-9_-]*[A-Za-z0-9_])?)#?$"));
    return pattern;
}

// A key written as "-KEY=VALUE" must stay one plain tag assignment: no
// operator ("-=", "<=", wildcards), not the name "All", which addresses
// every tag of a group, and none of the options ExifTool also takes in
// the "-NAME=VALUE" form (they read other files).
bool is_assignable_key(QString const& key)
{
    auto const match = tag_name_pattern().match(key);
    if (!match.hasMatch())
        return false;
    static QStringList const refused { "all", "tagsfromfile", "addtagsfromfile", "alltagsfromfile", "csv", "json",
        "j" };
    return !refused.contains(match.captured(1).toLower());
}

bool is_forbidden(QString const& key)
{
    QByteArray const name = key.toUtf8();
    return std::binary_search(exiftool_data::forbidden_tags.begin(), exiftool_data::forbidden_tags.end(),
        std::string_view(name.constData(), static_cast<size_t>(name.size())));
}

// Writable pseudo-tags of ExifTool that rename, move, link or re-own the
// file, or make ExifTool read further files. Tag names read from a file
// must not bring them into a save, whatever their case or group.
bool changes_the_file_itself(QString const& key)
{
    static QStringList const names { "filename", "directory", "hardlink", "symlink", "testname", "filepermissions",
        "fileuserid", "filegroupid", "geotag", "geosync", "geotime", "forcewrite", "zoneidentifier" };
    QString name = key.mid(key.lastIndexOf(':') + 1);
    if (name.endsWith('#'))
        name.chop(1);
    return names.contains(name.toLower());
}

// What ExifTool prints in place of binary values: a description, not data.
bool is_binary_placeholder(QString const& value)
{
    static QRegularExpression const pattern(
        QStringLiteral("^\\(Binary data \\d+ bytes(, use -b option to extract)?\\)$"));
    return pattern.match(value).hasMatch();
}

QString decode(QByteArray const& data)
{
    int const nul = data.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? data : data.left(nul));
}

// Whether ExifTool's answer to a write of one file counts it written: its
// summary counts the file updated, or unchanged as it held the tags already,
// and none that it did not update. An answer that counts no file ("Nothing
// to do.", which goes to the error output) wrote nothing.
bool counts_the_file_written(QString const& answer)
{
    static QRegularExpression const count(QStringLiteral("^\\s*(\\d+) (image files updated|image files unchanged|files "
                                                         "weren't updated due to errors)\\s*$"),
        QRegularExpression::MultilineOption);
    int written = 0;
    int failed = 0;
    for (QRegularExpressionMatchIterator lines = count.globalMatch(answer); lines.hasNext();) {
        QRegularExpressionMatch const line = lines.next();
        (line.captured(2).startsWith(QLatin1String("image")) ? written : failed) += line.captured(1).toInt();
    }
    return written > 0 && failed == 0;
}

exif_tag_map parse_tag_lines(QByteArray const& data)
{
    exif_tag_map tags;
    for (QString const& line : decode(data).split('\n', Qt::SkipEmptyParts)) {
        int const equals = line.indexOf('=');
        if (equals < 0)
            continue;
        tags[line.left(equals).mid(1).trimmed()] = line.mid(equals + 1).trimmed();
    }
    return tags;
}

// Runs the calling thread's events except user input for at most ms
// milliseconds; a completed command ends the slice early.
void process_events_for(exif_response* response, qint64 ms)
{
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(ms), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    QObject::connect(response, &exif_response::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

struct command_result {
    // No value when the command failed.
    std::optional<QByteArray> output;
    // ExifTool overran its bounds on the file and has ended.
    bool overran = false;
};

// Queues a command on the file, at once.
QPointer<exif_response> start_command(QByteArray const& payload, QString const& path)
{
    return exiftool::start_task(payload, QFileInfo(path).size());
}

// Waits for a command started on the file and takes its output; the
// caller's hold on the response ends here either way. The user learns of a
// file that ExifTool overran its bounds on, and what became of its tags.
command_result finish_command(QPointer<exif_response> const& response, QString const& path, char const* consequence)
{
    bool const completed = response->await(exiftool::command_timeout());
    // A shutdown while waiting takes the response with the worker thread.
    if (!response)
        return {};
    command_result result;
    if (completed)
        result.output = response->take_data();
    QString const overrun = response->overrun();
    response->release();
    if (!overrun.isEmpty()) {
        std::cout << path << ": ExifTool " << overrun << " on it; its tags are " << consequence << "." << std::endl;
        result.overran = true;
    }
    return result;
}

command_result run_command(QByteArray const& payload, QString const& path, char const* consequence)
{
    return finish_command(start_command(payload, path), path, consequence);
}

} // namespace

// ---------------------------------------------------------------------------

exif_response::exif_response(int id_, QObject* parent)
    : QObject(parent)
    , id(id_)
{
}

bool exif_response::await(int ms)
{
    QPointer<exif_response> const alive(this);
    QDeadlineTimer const deadline(ms, Qt::PreciseTimer);
    for (;;) {
        if (ready_.load(std::memory_order_acquire))
            return !aborted_.load();
        if (aborted_.load() || failed_.load(std::memory_order_acquire))
            return false;
        qint64 const left = deadline.remainingTime();
        if (left <= 0)
            break;
        process_events_for(this, std::min<qint64>(left, 10));
        if (!alive)
            return false;
    }
    if (ready_.load(std::memory_order_acquire) || aborted_.load())
        return ready_.load() && !aborted_.load();
    mark_error(exif_error::timeout);
    return false;
}

bool exif_response::is_ready() const { return ready_.load(std::memory_order_acquire) && !aborted_.load(); }

QByteArray exif_response::get_data() const
{
    QMutexLocker const lock(&data_mutex_);
    return data_;
}

void exif_response::set_data(QByteArray data)
{
    QMutexLocker const lock(&data_mutex_);
    data_ = std::move(data);
}

QString exif_response::overrun() const
{
    QMutexLocker const lock(&data_mutex_);
    return overrun_;
}

void exif_response::set_overrun(QString text)
{
    QMutexLocker const lock(&data_mutex_);
    overrun_ = std::move(text);
}

QByteArray exif_response::take_data()
{
    QMutexLocker const lock(&data_mutex_);
    return std::exchange(data_, QByteArray());
}

void exif_response::release()
{
    if (holders_.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (thread() == QThread::currentThread())
        delete this;
    else
        deleteLater();
}

void exif_response::abort() { aborted_.store(true); }

void exif_response::mark_ready()
{
    if (aborted_.load())
        return;
    failed_.store(false);
    ready_.store(true, std::memory_order_release);
    emit ready(this);
    emit finished();
}

void exif_response::mark_error(exif_error code)
{
    if (aborted_.load())
        return;
    ready_.store(false);
    failed_.store(true, std::memory_order_release);
    emit error(code);
    emit finished();
}

// ---------------------------------------------------------------------------

exiftool_worker::exiftool_worker()
    : process(new exiftool_process(this))
    , restart_mode(QIODevice::ReadWrite | QIODevice::Text | QIODevice::Unbuffered)
    , deadline_(new QTimer(this))
    , grace_(new QTimer(this))
{
    deadline_->setSingleShot(true);
    deadline_->setTimerType(Qt::PreciseTimer);
    connect(deadline_, &QTimer::timeout, this, &exiftool_worker::deadline_passed);
    grace_->setSingleShot(true);
    connect(grace_, &QTimer::timeout, process, &QProcess::kill);
    process->setProgram(QStringLiteral("perl"));
    process->setArguments({ exiftool_script(), "-stay_open", "1", "-@", "-", "-common_args", "-charset",
        "filename=utf8", "-args", "-sort", "-fast", "-userParam",
        QStringLiteral("processOwner=%1").arg(QCoreApplication::applicationName()) });
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->setReadChannel(QProcess::StandardOutput);
    connect(process, &QProcess::readyReadStandardOutput, this, &exiftool_worker::read_output);
    connect(process, &QProcess::readyReadStandardError, this, [this] {
        QByteArray const text = process->readAllStandardError();
        qDebug("exiftool cerr: '%s'", text.constData());
        error_tail_ = (error_tail_ + text).right(256);
    });
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
        &exiftool_worker::process_finished);
}

exiftool_worker::~exiftool_worker()
{
    shutdown();
    give_up(false);
}

bool exiftool_worker::launch(QIODevice::OpenMode mode, int ms, char const* signature)
{
    static_cast<exiftool_process*>(process)->address_space = address_space_bound.load();
    error_tail_.clear();
    stopping_for_.clear();
    process->start(mode);
    if (!process->waitForStarted(ms)) {
        qWarning("%s: Could not start exiftool: %s (%d).", signature, qUtf8Printable(process->errorString()),
            static_cast<int>(process->error()));
        return false;
    }
    dead_ = false;
    busy = false;
    clear_output();
    return true;
}

bool exiftool_worker::start()
{
    if (launch(QIODevice::ReadWrite, 2000, sig_start))
        return true;
    process->kill();
    replaceable_ = false;
    give_up(false);
    return false;
}

bool exiftool_worker::replace_process()
{
    if (!replaceable_ && !overran_)
        return false;
    if (!overran_)
        qWarning("%s: exiftool had ended; starting a new exiftool process.", sig_replace);
    replaceable_ = false;
    overran_ = false;
    if (launch(QIODevice::ReadWrite, 2000, sig_replace))
        return true;
    process->kill();
    return false;
}

bool exiftool_worker::send_restart()
{
    closing_ = true;
    if (process->state() != QProcess::NotRunning) {
        write(QStringLiteral("-stay_open\n0\n"));
        if (!process->waitForFinished(500)) {
            process->kill();
            process->waitForFinished(500);
        }
    }
    closing_ = false;
    qDebug("%s: Waiting for exiftool to start.", sig_restart);
    return launch(restart_mode, 5000, sig_restart);
}

void exiftool_worker::add_task(exif_response* response, QByteArray data, qint64 file_bytes)
{
    if (dead_ && !replace_process()) {
        response->mark_error(exif_error::timeout);
        response->release();
        return;
    }
    queue.push_back({ response, std::move(data), file_bytes });
    execute_task();
}

void exiftool_worker::execute_task()
{
    if (busy || queue.empty() || dead_ || !stopping_for_.isEmpty())
        return;
    busy = true;
    auto const& [response, command, file_bytes] = queue.front();
    expected_marker = gen_marker(response->id);
    QByteArray bytes = command + gen_execute(response->id);
    int const nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    bound_command(file_bytes);
    if (!write(QString::fromUtf8(bytes))) {
        // A command cut short would run into the next one: the process is of
        // no further use.
        process->kill();
        give_up(false);
    }
}

void exiftool_worker::bound_command(qint64 file_bytes)
{
    command_bounds const bounds = bounds_for(file_bytes);
    cpu_seconds_ = bounds.cpu_seconds;
    deadline_ms_ = bounds.deadline_ms;
    error_tail_.clear();
    if (int const error = limit_processor_time(pid_t(process->processId()), cpu_seconds_))
        qWarning("%s: Could not bound exiftool's processor time: %s.", sig_bound, std::strerror(error));
    deadline_->start(deadline_ms_);
}

void exiftool_worker::deadline_passed()
{
    // An answer may be waiting unread.
    exif_response* const late = busy ? queue.front().response : nullptr;
    read_output();
    if (busy && queue.front().response == late && stopping_for_.isEmpty())
        stop_for_overrun(QStringLiteral("took longer than %1 s").arg((deadline_ms_ + 999) / 1000));
}

void exiftool_worker::stop_for_overrun(QString const& bound)
{
    stopping_for_ = bound;
    deadline_->stop();
    // No process id (0) would signal this program's whole process group.
    if (pid_t const pid = pid_t(process->processId()); pid > 0)
        ::kill(pid, SIGINT);
    grace_->start(stop_grace_ms);
}

QString exiftool_worker::overrun_at_end() const
{
    if (process->exitStatus() == QProcess::CrashExit && process->exitCode() == SIGXCPU)
        return QStringLiteral("took more than %1 s of processor time").arg(cpu_seconds_);
    if (ran_out_of_memory(error_tail_))
        return QStringLiteral("took more than %1 MB of memory")
            .arg(static_cast<exiftool_process*>(process)->address_space >> 20);
    return {};
}

void exiftool_worker::fail_overrun(QString const& bound)
{
    if (busy) {
        exif_response* const overran = queue.front().response;
        queue.pop_front();
        overran->set_overrun(bound);
        overran->mark_error(exif_error::timeout);
        overran->release();
    }
    busy = false;
    clear_output();
    dead_ = true;
    overran_ = true;
    if (queue.empty())
        return;
    if (replace_process())
        execute_task();
    else
        give_up(false);
}

bool exiftool_worker::write(QString const& text)
{
    if (process->state() != QProcess::Running) {
        qWarning("%s: Not writing: Process is not running.", sig_write);
        return false;
    }
    QByteArray const bytes = text.toUtf8();
    if (verbose_.load())
        qDebug("%s: Writing '%s' to process.", sig_write, bytes.constData());
    qint64 written = 0;
    int attempts = 0;
    while (written < bytes.size() && attempts < 11) {
        ++attempts;
        qint64 const result = process->write(bytes.constData() + written, bytes.size() - written);
        if (result < 0) {
            qWarning("%s: Failed to write to process: %s (%d).", sig_write, qUtf8Printable(process->errorString()),
                static_cast<int>(process->error()));
            continue;
        }
        written += result;
    }
    if (written < bytes.size()) {
        qCritical("%s: Couldn't write all data. Wrote %d/%d bytes after %d attempts.", sig_write,
            static_cast<int>(written), static_cast<int>(bytes.size()), attempts);
        return false;
    }
    return true;
}

void exiftool_worker::read_output()
{
    char block[2048];
    while (process->bytesAvailable() > 0) {
        qint64 const count = process->read(block, sizeof block);
        if (count < 0) {
            qWarning("%s: Reading process output failed: %s (%d).", sig_read_output,
                qUtf8Printable(process->errorString()), static_cast<int>(process->error()));
            break;
        }
        for (char const *at = block, *const end = block + count; at < end;) {
            auto const* const line_break = static_cast<char const*>(std::memchr(at, '\n', std::size_t(end - at)));
            take_line_part(at, static_cast<int>((line_break ? line_break : end) - at));
            if (!line_break)
                break;
            end_line();
            at = line_break + 1;
        }
        if (!busy && queue.empty() && !output.isEmpty())
            qCritical("%s: Got expected output marker but the command queue is empty?", sig_read_output);
    }
}

void exiftool_worker::take_line_part(char const* data, int size)
{
    if (leaving_out_line_)
        return;
    if (line_equals_ < 0)
        if (auto const* equals = static_cast<char const*>(std::memchr(data, '=', std::size_t(size))))
            line_equals_ = line_.size() + static_cast<int>(equals - data);
    line_.append(data, size);
    // Before its "=" a line is no tag yet: the whole of it counts.
    int const value = line_equals_ < 0 ? line_.size() : line_.size() - line_equals_ - 1;
    if (value > value_limit) {
        leaving_out_line_ = true;
        line_.clear();
        ++lines_left_out_;
    }
}

void exiftool_worker::end_line()
{
    bool const left_out = leaving_out_line_;
    QByteArray const line = std::exchange(line_, QByteArray());
    line_equals_ = -1;
    leaving_out_line_ = false;
    if (left_out)
        return;
    // The marker counts only as a line of its own: a tag value may hold the
    // same text.
    if (busy && line.size() + 1 == expected_marker.size() && expected_marker.startsWith(line)) {
        complete_task();
        return;
    }
    if (output.size() + line.size() + 1 > answer_limit) {
        bytes_left_out_ += line.size() + 1;
        return;
    }
    output += line;
    output += '\n';
}

void exiftool_worker::complete_task()
{
    deadline_->stop();
    if (lines_left_out_ > 0 || bytes_left_out_ > 0)
        qWarning("%s: Left out of exiftool's answer: values over %d bytes: %d; bytes past its first %d: %lld.",
            sig_read_output, value_limit, lines_left_out_, answer_limit, static_cast<long long>(bytes_left_out_));
    exif_response* const response = queue.front().response;
    queue.pop_front();
    response->set_data(std::exchange(output, QByteArray()));
    response->mark_ready();
    response->release();
    replaceable_ = true;
    busy = false;
    lines_left_out_ = 0;
    bytes_left_out_ = 0;
    execute_task();
}

void exiftool_worker::clear_output()
{
    output.clear();
    line_.clear();
    line_equals_ = -1;
    leaving_out_line_ = false;
    lines_left_out_ = 0;
    bytes_left_out_ = 0;
}

void exiftool_worker::process_finished()
{
    deadline_->stop();
    grace_->stop();
    // The command may have completed before the process ended.
    read_output();
    QString const bound = stopping_for_.isEmpty() ? overrun_at_end() : std::exchange(stopping_for_, QString());
    if (!bound.isEmpty() && !closing_)
        fail_overrun(bound);
    else
        give_up(true);
}

void exiftool_worker::give_up(bool warn)
{
    if (warn && !dead_ && !closing_)
        qWarning("%s: exiftool is not running any more; the commands it had fail.", sig_give_up);
    deadline_->stop();
    stopping_for_.clear();
    dead_ = true;
    busy = false;
    auto pending = std::move(queue);
    queue.clear();
    clear_output();
    for (task const& entry : pending) {
        entry.response->mark_error(exif_error::timeout);
        entry.response->release();
    }
}

bool exiftool_worker::shutdown()
{
    closing_ = true;
    int const wait = busy ? 1000 : 200;
    int const limit = busy ? 5 : 25;
    int count = 0;
    while (process->state() != QProcess::NotRunning && count < limit) {
        if (!write(QStringLiteral("-stay_open\n0\n")))
            qDebug("%s: Failed to write close command.", sig_shutdown);
        if (process->waitForFinished(wait)) {
            qDebug("%s: Process finished on iteration %d", sig_shutdown, count);
            break;
        }
        if (count < limit - 1) {
            qDebug("%s: Sending termination signal to process.", sig_shutdown);
            process->terminate();
        } else {
            qDebug("%s: Sending kill signal to process.", sig_shutdown);
            process->kill();
            process->waitForFinished(wait);
        }
        ++count;
    }
    qDebug("%s: Did %d iterations, state: %d", sig_shutdown, count, static_cast<int>(process->state()));
    closing_ = false;
    return process->state() == QProcess::NotRunning;
}

void exiftool_worker::verbose(bool value) { verbose_.store(value); }

void exiftool_worker::do_ping(bool value) { ping_.store(value); }

QByteArray exiftool_worker::gen_execute(int id) const { return QStringLiteral("\n-execute%1\n").arg(id).toUtf8(); }

QByteArray exiftool_worker::gen_marker(int id) const { return QStringLiteral("{ready%1}\n").arg(id).toUtf8(); }

// ---------------------------------------------------------------------------

void exiftool_worker_init()
{
    if (worker)
        return;
    qRegisterMetaType<hv::exif_response*>();
    qRegisterMetaType<hv::exif_error>();
    worker_thread = new QThread;
    worker_thread->setObjectName(QStringLiteral("Exiftol IO Worker"));
    worker_thread->start(QThread::InheritPriority);
    worker = new exiftool_worker;
    worker->moveToThread(worker_thread);
    bool started = false;
    if (!QMetaObject::invokeMethod(worker, "start", Qt::BlockingQueuedConnection, Q_RETURN_ARG(bool, started)))
        qWarning("Failed to call start method on exiftool worker");
    qInfo("%s: Worker started: %s", sig_init, started ? "Ok" : "Failed");
    QObject::connect(
        QCoreApplication::instance(), &QCoreApplication::aboutToQuit, worker_thread, [] { exiftool::shutdown(); },
        Qt::DirectConnection);
    // A program that ends without leaving an event loop (a test, a tool)
    // never sends aboutToQuit: the worker is stopped while the application
    // object is destroyed instead, before the thread outlives it.
    static bool const stopped_at_exit = [] {
        qAddPostRoutine([] { exiftool::shutdown(); });
        return true;
    }();
    Q_UNUSED(stopped_at_exit)
}

exif_response* exiftool::start_task(QByteArray const& command, qint64 file_bytes)
{
    auto* response = new exif_response(command_counter.fetch_add(1), worker_thread);
    if (!QMetaObject::invokeMethod(worker, "add_task", Qt::BlockingQueuedConnection,
            Q_ARG(hv::exif_response*, response), Q_ARG(QByteArray, command), Q_ARG(qint64, file_bytes))) {
        qWarning("%s: Failed to invoke add_task method in exiftool worker.", sig_start_task);
        // The worker never saw it and holds no share of it.
        response->release();
    }
    return response;
}

exif_tag_map exiftool::read_tags(QString const& path, bool group_names, bool print_result, bool* answered)
{
    exif_tag_map const tags = start_reading_tags(path, group_names).take(answered);
    if (print_result)
        qDebug() << path << tags;
    return tags;
}

tag_reading exiftool::start_reading_tags(QString const& path, bool group_names)
{
    exiftool_worker_init();
    tag_reading reading;
    reading.path = path;
    if (auto const file = path_argument(path, sig_read_tags))
        reading.response = start_command((group_names ? QByteArray("-G1\n") : QByteArray()) + *file + "\n", path);
    return reading;
}

tag_reading::~tag_reading()
{
    // Given up: the worker may still complete it, and lets go of it then.
    if (response) {
        response->abort();
        response->release();
    }
}

exif_tag_map tag_reading::take(bool* answered)
{
    if (answered)
        *answered = false;
    if (!response)
        return {};
    std::optional<QByteArray> const output = finish_command(std::exchange(response, nullptr), path, "not read").output;
    if (!output)
        return {};
    if (answered)
        *answered = true;
    return parse_tag_lines(*output);
}

exif_tag_map exiftool::read_specific_tags(QString const& path, std::vector<QString> const& tags)
{
    exiftool_worker_init();
    auto const file = path_argument(path, sig_read_specific);
    if (!file)
        return {};
    QByteArray payload;
    for (QString const& tag : tags) {
        if (tag_name_pattern().match(tag).hasMatch())
            payload += "-" + tag.toUtf8() + "\n";
        else
            qWarning("%s: Not asking exiftool for '%s': not a tag name.", sig_read_specific, qUtf8Printable(tag));
    }
    payload += *file + "\n";
    std::optional<QByteArray> const output = run_command(payload, path, "not read").output;
    return output ? parse_tag_lines(*output) : exif_tag_map();
}

bool exiftool::write_tags(QString const& path, exif_tag_map const& tags, bool in_place, tag_write_answer* answer)
{
    tag_write_answer ignored;
    tag_write_answer& answered = answer ? *answer : ignored;
    answered = tag_write_answer::none;
    exiftool_worker_init();
    auto const file = path_argument(path, sig_write_tags);
    if (!file)
        return false;
    QByteArray payload = "\n" + *file + (in_place ? "\n-overwrite_original_in_place\n-m\n" : "\n-overwrite_original\n-m\n");
    bool complete = true;
    bool assigned = false;
    for (auto const& [key, value] : tags) {
        std::optional<QByteArray> line;
        char const* refusal = "exiftool would not read it as one tag assignment";
        if (changes_the_file_itself(key))
            refusal = "it would act on the file itself, not on its metadata";
        else if (is_assignable_key(key))
            line = argument_line("-" + key + "=" + value, key.toUtf8().size() + 2);
        if (!line) {
            qWarning("%s: Not writing the tag '%s' into '%s': %s.", sig_write_tags, qUtf8Printable(key),
                qUtf8Printable(path), refusal);
            complete = false;
            continue;
        }
        payload += *line + "\n";
        assigned = true;
    }
    // ExifTool given no tag would read the file's tags instead.
    if (!assigned) {
        answered = tag_write_answer::written;
        return complete;
    }
    // ExifTool ended for an overrun leaves the file it was writing beside the
    // file; one that was there before is not its own (it writes none then).
    QString const leftover = QFileInfo(path).absoluteFilePath() + "_exiftool_tmp";
    bool const leftover_was_there = QFileInfo::exists(leftover);
    command_result const run = run_command(payload, path, "not written");
    if (run.overran && !leftover_was_there)
        QFile::remove(leftover);
    std::optional<QByteArray> const& output = run.output;
    if (!output)
        return false;
    QString const result = decode(*output);
    if (!counts_the_file_written(result)) {
        answered = tag_write_answer::not_written;
        qWarning("%s: Failed to execute command on '%s': '%s'.", sig_write_tags, qUtf8Printable(path),
            qUtf8Printable(result));
        return false;
    }
    answered = tag_write_answer::written;
    return complete;
}

bool exiftool::write_application_info_to_exif(QString const& path)
{
    exif_tag_map tags;
    set_application_info(tags);
    return write_tags(path, tags);
}

void exiftool::set_application_info(exif_tag_map& tags)
{
    QString const text
        = QStringLiteral("%1 - %2").arg(QCoreApplication::organizationName(), QCoreApplication::applicationName());
    tags["Software"] = text;
    tags["CreatorTool"] = text;
}

void exiftool::shutdown()
{
    if (!worker_thread)
        return;
    bool stopped = false;
    if (!QMetaObject::invokeMethod(worker, "shutdown", Qt::BlockingQueuedConnection, Q_RETURN_ARG(bool, stopped)))
        qWarning("Failed to call shutdown method on exiftool worker");
    qInfo("%s: Worker shutdown: %s", sig_exiftool_shutdown, stopped ? "Ok" : "Failed");
    worker->deleteLater();
    worker = nullptr;
    worker_thread->quit();
    worker_thread->wait(10000);
    worker_thread->deleteLater();
    worker_thread = nullptr;
}

void exiftool::verbose(bool value)
{
    if (worker)
        worker->verbose(value);
}

void exiftool::do_ping(bool value)
{
    if (worker)
        worker->do_ping(value);
}

int exiftool::command_timeout() { return timeout_ms.load(); }

void exiftool::set_command_timeout(int ms) { timeout_ms.store(ms); }

exiftool_bounds exiftool::bounds()
{
    return { address_space_bound.load(), cpu_seconds_bound.load(), deadline_ms_bound.load() };
}

void exiftool::set_bounds(exiftool_bounds const& bounds)
{
    address_space_bound.store(bounds.address_space);
    cpu_seconds_bound.store(bounds.cpu_seconds);
    deadline_ms_bound.store(bounds.deadline_ms);
}

exif_tag_map exiftool::remove_nonwriteable_tags(exif_tag_map const& tags, bool keep_file_name)
{
    static std::vector<QString> const file_location_tags { "FileName", "Directory" };
    static std::vector<QString> const look_tags { "LookAmount", "LookGroup", "LookName", "LookParametersCameraProfile",
        "LookParametersConvertToGrayscale", "LookParametersLookTable", "LookParametersProcessVersion",
        "LookParametersToneCurvePV2012", "LookParametersToneCurvePV2012Blue", "LookParametersToneCurvePV2012Green",
        "LookParametersToneCurvePV2012Red", "LookParametersVersion", "LookSupportsAmount", "LookSupportsMonochrome",
        "LookSupportsOutputReferred", "LookUuid", "OverrideLookVignette" };
    // What describes the old file's pixel layout (and its thumbnail): the new
    // file's writer alone decides these, and a copied one would make the new
    // file decode wrongly (an old width, a grey photometric on RGB pixels).
    static std::vector<QString> const structural_tags { "SamplesPerPixel", "Compression", "RowsPerStrip",
        "BitsPerSample", "ThumbnailLength", "ThumbnailOffset", "PhotoshopThumbnail", "ImageWidth", "ImageHeight",
        "ImageSize", "PhotometricInterpretation", "Predictor", "PlanarConfiguration", "FillOrder", "SubfileType",
        "OldSubfileType", "TileWidth", "TileLength", "BitDepth", "MinSampleValue", "MaxSampleValue", "InkSet",
        "YCbCrSubSampling", "YCbCrPositioning", "YCbCrCoefficients" };

    exif_tag_map result;
    for (auto const& [key, value] : tags) {
        bool const kept_location = keep_file_name
            && std::find(file_location_tags.begin(), file_location_tags.end(), key) != file_location_tags.end();
        if (is_forbidden(key) || std::find(look_tags.begin(), look_tags.end(), key) != look_tags.end()
            || std::find(structural_tags.begin(), structural_tags.end(), key) != structural_tags.end()
            || (changes_the_file_itself(key) && !kept_location) || !is_assignable_key(key)
            || is_binary_placeholder(value) || !exiftool_places(key, value))
            continue;
        result.emplace_hint(result.end(), key, value);
    }
    return result;
}

} // namespace hv
