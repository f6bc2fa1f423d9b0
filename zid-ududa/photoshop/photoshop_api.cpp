/*
 * Drives an external image editor through a script host by loading script resources, filling their
 * placeholders with arguments and evaluating them. apply_lut embeds the LUT twice, as an ICC
 * device link and as 3DL text, while load_document passes a file path. save_active_layer reserves
 * an empty private PNG file and counts a result only if the editor filled it. Every call treats
 * the literal result "undefined" as success, and all exchange files come from
 * make_unique_temp_path inside one per-process folder readable only by the owner.
 */
#include "photoshop/photoshop_api.h"

#include "photoshop/script_host.h"
#include "photoshop/script_literal.h"

#include "hv/io/icc_profile.h"
#include "hv/lut/lut_3dl.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtGlobal>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace hv {

// The constructor ignores the version text read through this key.
const settings_key::entry photoshop_api::default_ps_version_key { QStringLiteral("photoshop_version"), QString() };

namespace {

// The only evaluation result that apply_lut, load_document and save_active_layer count as success.
QString const undefined_result = QStringLiteral("undefined");

// An empty text when the resource cannot be opened.
QString read_script(QString const& name)
{
    // Scripts are compiled-in Qt resources under this prefix.
    QFile file(QStringLiteral(":/photoshop_scripts/jsx/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

QByteArray lut_3dl_bytes(lut_rgba_variable const& lut)
{
    QByteArray bytes;
    // The QBuffer writes straight into bytes; the flush below is needed, or text still held by the
    // stream would be missing.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QTextStream out(&buffer);
    out.setCodec("UTF-8");
    write_lut_3dl(lut, out, QString::fromStdString(lut.name), QString(), QString());
    out.flush();
    return bytes;
}

// The built-in device link carrying the LUT, described by the LUT's name.
QByteArray lut_device_link_bytes(lut_rgba_variable const& lut)
{
    icc::profile profile;
    // Starts from the template profile and zeroes its CMM type and platform fields before filling
    // in the LUT.
    profile.read(icc::template_data);
    profile.head.cmm_type = 0;
    profile.head.primary_platform = 0;
    QString const name = QString::fromStdString(lut.name);
    profile.description->records.at(0).text = (name + QStringLiteral(".3dl")).toStdU16String();
    profile.copyright->records.at(0).text = name.toStdU16String();
    profile.a2b0->replace_lut(lut);
    std::vector<unsigned char> const bytes = profile.write();
    return QByteArray(reinterpret_cast<char const*>(bytes.data()), int(bytes.size()));
}

// Made once per process with mkdtemp (mode 0700), so that no other user can
// plant or read the exchange files, and removed with every file left in it
// when the program ends; empty while it cannot be made.
QString private_temp_folder()
{
    // Static, so one folder serves the whole process; it is made again only while it is missing or
    // invalid.
    static std::unique_ptr<QTemporaryDir> folder;
    if (!folder || !folder->isValid())
        folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tonewright-XXXXXX"));
    return folder->isValid() ? folder->path() : QString();
}

QString six_letters()
{
    QString letters;
    for (int i = 0; i < 6; ++i) {
        // k in 0 to 51 maps to 0 to 25 as A to Z and 26 to 51 as a to z; for example, k = 30 gives
        // 'e'.
        int const k = int(QRandomGenerator::global()->generate() & 0xFFFF) % 52;
        letters += QLatin1Char(char(k < 26 ? 'A' + k : 'a' + (k - 26)));
    }
    return letters;
}

} // namespace

QString make_unique_temp_path(QString const& suffix, QString const& prefix)
{
    QString const folder = private_temp_folder();
    if (folder.isEmpty())
        return QString();
    // Both "png" and ".png" give the tail ".png".
    QString const tail = suffix.startsWith(QLatin1Char('.')) ? suffix : QLatin1Char('.') + suffix;
    for (;;) {
        QString const path = folder + QLatin1Char('/') + prefix + QLatin1Char('-') + six_letters() + tail;
        // O_EXCL makes the open fail if the name exists, so the returned path is always a new
        // empty file with mode 0600; only EEXIST draws new letters, and any other error returns
        // empty.
        int const fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST)
            return QString();
    }
}

// Both arguments are ignored; the host is always the platform's default.
photoshop_api::photoshop_api(QString const&, bool)
    : host_(make_platform_script_host())
{
}

photoshop_api::photoshop_api(std::unique_ptr<script_host> host)
    : host_(std::move(host))
{
}

photoshop_api::~photoshop_api() = default;

QString photoshop_api::prepare_js(QString const& script, bool wrap) const
{
    QString text;
    if (wrap)
        text += QStringLiteral("(function(){\n");
    // With dump_ set, a debugger prologue is added and a copy of the script stays in the private
    // folder until the process ends.
    if (dump_)
        text += QStringLiteral("$.level=2; debugger;\n");
    text += script;
    if (wrap)
        text += QStringLiteral("\n})()");
    if (dump_) {
        QFile dump(make_unique_temp_path(QStringLiteral("jsx"), QStringLiteral("psapi-script")));
        if (dump.open(QIODevice::WriteOnly)) {
            dump.write(text.toUtf8());
            qInfo("Script written to %s", qUtf8Printable(dump.fileName()));
        }
    }
    return text;
}

QString photoshop_api::eval_js(QString const& script, bool wrap) { return host_->evaluate(prepare_js(script, wrap)); }

bool photoshop_api::editor_available() const { return host_->editor_available(); }

bool photoshop_api::apply_lut(lut_rgba_variable const& lut)
{
    QString const script = read_script(QStringLiteral("apply_lut.jsx"));
    if (script.isEmpty())
        return false;
    QString const filled
        = script.arg(script_bytes_body(lut_device_link_bytes(lut)), script_bytes_body(lut_3dl_bytes(lut)));
    return eval_js(filled, true) == undefined_result;
}

bool photoshop_api::load_document(QString const& path)
{
    QString const script = read_script(QStringLiteral("load_document.jsx"));
    if (script.isEmpty())
        return false;
    return eval_js(script.arg(script_string_body(path)), true) == undefined_result;
}

QString photoshop_api::save_active_layer(ImageResolution resolution)
{
    QString const script = read_script(QStringLiteral("save_active_layer.jsx"));
    if (script.isEmpty())
        return QString();
    QString prefix = QCoreApplication::applicationName();
    // Spaces in the application name become hyphens in the file prefix.
    prefix.replace(QLatin1Char(' '), QLatin1Char('-'));
    QString const path = make_unique_temp_path(QStringLiteral("png"), prefix);
    if (path.isEmpty())
        return QString();
    // The resolution reaches the script as the text true or false.
    QString const reduce = resolution == reduced ? QStringLiteral("true") : QStringLiteral("false");
    QString const filled = script.arg(script_string_body(QDir::toNativeSeparators(path)), reduce);
    // The file was made empty here; an answer of success that left it empty
    // brought no image.
    if (eval_js(filled, true) == undefined_result && QFileInfo(path).size() > 0)
        return path;
    QFile::remove(path);
    return QString();
}

// Always returns null here, so callers must handle a missing selector.
QWidget* photoshop_api::create_version_selector(QSettings*, bool, bool, settings_key::entry const&, QWidget*)
{
    return nullptr;
}

} // namespace hv
