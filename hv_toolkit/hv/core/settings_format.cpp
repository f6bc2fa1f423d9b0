#include "hv/core/settings_format.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDevice>
#include <QMap>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hv {
namespace {

// Far above any settings file the program writes (a few kilobytes, or a few
// megabytes with a foreign image kept as it stands). A larger file is
// neither read nor replaced: the program starts with its defaults and keeps
// its changes for the session, and the file stays as it was.
constexpr qint64 largest_settings_file = qint64(64) << 20;

// One key as it stands in a file: its value decoded, or invalid when it was
// left undecoded, and its text after the '='.
struct stored_value {
    QVariant value;
    QByteArray raw;
};

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool is_blank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

bool is_hex_digit(ushort c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The next logical line from `pos`, as Qt finds it: a quoted value or an
// escaped line break runs on over line ends, and comment lines are skipped.
bool next_line(QByteArray const& data, int& pos, int& start, int& length, int& equals)
{
    int const size = data.size();
    bool quoted = false;
    equals = -1;
    start = pos;
    while (start < size && is_space(data[start]))
        ++start;
    int i = start;
    while (i < size) {
        char const ch = data[i++];
        if (ch == '=') {
            if (!quoted && equals == -1)
                equals = i - 1;
        } else if (ch == '\n' || ch == '\r') {
            if (i == start + 1)
                ++start;
            else if (!quoted) {
                --i;
                break;
            }
        } else if (ch == '\\') {
            if (i < size) {
                char const escaped = data[i++];
                if (i < size
                    && ((escaped == '\n' && data[i] == '\r') || (escaped == '\r' && data[i] == '\n')))
                    ++i;
            }
        } else if (ch == '"') {
            quoted = !quoted;
        } else if (ch == ';') {
            if (i == start + 1) {
                while (i < size && data[i] != '\n' && data[i] != '\r')
                    ++i;
                while (i < size && is_space(data[i]))
                    ++i;
                start = i;
            } else if (!quoted) {
                --i;
                break;
            }
        }
    }
    pos = i;
    length = i - start;
    return length > 0;
}

// Keys are Latin-1 with %XX and %UXXXX escapes; a backslash stands for '/'.
QString unescaped_key(QByteArray const& data, int from, int to)
{
    QString key;
    int i = from;
    while (i < to) {
        char const ch = data[i];
        if (ch == '\\') {
            key += QLatin1Char('/');
            ++i;
            continue;
        }
        if (ch == '%' && i + 1 < to) {
            bool const wide = data[i + 1] == 'U';
            int const first = i + (wide ? 2 : 1);
            int const digits = wide ? 4 : 2;
            bool ok = false;
            ushort const code = first + digits <= to ? data.mid(first, digits).toUShort(&ok, 16) : 0;
            if (ok) {
                key += QChar(code);
                i = first + digits;
                continue;
            }
        }
        key += QChar(uchar(ch));
        ++i;
    }
    return key;
}

struct value_text {
    QStringList items;
    bool list = false;
};

// A value's text, unescaped as Qt does it: C escapes, quotes, and unquoted
// commas that make it a list. Unquoted blanks at the ends are dropped. Bytes
// outside escapes are Latin-1, or UTF-8 in a file that starts with its byte
// order mark.
value_text unescaped_value(QByteArray const& data, int i, int const to, bool utf8)
{
    static char const simple_escapes[][2] = { { 'a', '\a' }, { 'b', '\b' }, { 'f', '\f' }, { 'n', '\n' },
        { 'r', '\r' }, { 't', '\t' }, { 'v', '\v' }, { '"', '"' }, { '?', '?' }, { '\'', '\'' }, { '\\', '\\' } };
    value_text out;
    QString current;
    bool in_quotes = false;
    bool was_quoted = false;
    bool chop_at_end = true;
    // Blanks up to here came from escapes or quotes and stay.
    int chop_limit = 0;
    auto const skip_blanks = [&] {
        while (i < to && (data[i] == ' ' || data[i] == '\t'))
            ++i;
        chop_limit = current.size();
    };
    auto const chop = [&] {
        int n = current.size();
        while (n > chop_limit && is_blank(current[n - 1]))
            --n;
        current.truncate(n);
    };
    // A numeric escape's digits, as many as follow; at the end of the value
    // it ends the text as it stands.
    auto const numeric = [&](int base, char16_t value) {
        while (i < to) {
            char const c = data[i];
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (base == 16 && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (base == 16 && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            if (digit < 0 || digit >= base)
                break;
            value = char16_t(value * base + digit);
            ++i;
        }
        current += QChar(value);
        chop_limit = current.size();
        if (i >= to)
            chop_at_end = false;
    };

    skip_blanks();
    while (i < to) {
        char const ch = data[i];
        if (ch == '\\') {
            if (++i >= to) {
                chop_at_end = false;
                break;
            }
            char const escaped = data[i++];
            bool simple = false;
            for (auto const& escape : simple_escapes)
                if (escaped == escape[0]) {
                    current += QLatin1Char(escape[1]);
                    simple = true;
                    break;
                }
            if (simple) {
                chop_limit = current.size();
            } else if (escaped == 'x' && i >= to) {
                chop_at_end = false;
                break;
            } else if (escaped == 'x' && is_hex_digit(uchar(data[i]))) {
                numeric(16, 0);
            } else if (escaped >= '0' && escaped <= '7') {
                numeric(8, char16_t(escaped - '0'));
            } else {
                // An escaped line break continues the value; other escapes
                // stand for nothing.
                if ((escaped == '\n' || escaped == '\r') && i < to && (data[i] == '\n' || data[i] == '\r')
                    && data[i] != escaped)
                    ++i;
                chop_limit = current.size();
            }
        } else if (ch == '"') {
            ++i;
            was_quoted = true;
            in_quotes = !in_quotes;
            if (!in_quotes)
                skip_blanks();
        } else if (ch == ',' && !in_quotes) {
            if (!was_quoted)
                chop();
            out.list = true;
            out.items.append(current);
            current.clear();
            was_quoted = false;
            ++i;
            skip_blanks();
        } else {
            int j = i + 1;
            while (j < to && data[j] != '\\' && data[j] != '"' && data[j] != ',')
                ++j;
            current += utf8 ? QString::fromUtf8(data.constData() + i, j - i)
                            : QString::fromLatin1(data.constData() + i, j - i);
            i = j;
        }
    }
    if (chop_at_end && !was_quoted)
        chop();
    out.items.append(current);
    return out;
}

// Qt writes a leading '@' doubled; any other value that starts with one names
// a type Qt would decode, which is left undecoded.
QVariant decoded(value_text text)
{
    for (QString& item : text.items) {
        if (!item.startsWith(QLatin1Char('@')))
            continue;
        if (!item.startsWith(QLatin1String("@@")))
            return QVariant();
        item.remove(0, 1);
    }
    return text.list ? QVariant(text.items) : QVariant(text.items.first());
}

QMap<QString, stored_value> parse(QByteArray const& data)
{
    QMap<QString, stored_value> keys;
    bool const utf8 = data.startsWith("\xef\xbb\xbf");
    int pos = utf8 ? 3 : 0;
    QString section;
    int start = 0;
    int length = 0;
    int equals = -1;
    while (next_line(data, pos, start, length, equals)) {
        if (data[start] == '[') {
            // Only within the line: a search to the end of the file for each
            // of many lines without ']' would take quadratic time.
            auto const* close = static_cast<char const*>(std::memchr(data.constData() + start, ']', size_t(length)));
            int const end = close ? int(close - data.constData()) : start + length;
            QByteArray const name = data.mid(start + 1, end - start - 1).trimmed();
            if (name.compare("general", Qt::CaseInsensitive) == 0) {
                section.clear();
            } else {
                section = name.compare("%general", Qt::CaseInsensitive) == 0 ? QString::fromLatin1(name.mid(1))
                                                                               : unescaped_key(name, 0, name.size());
                section += QLatin1Char('/');
            }
            continue;
        }
        if (equals == -1)
            continue;
        int key_end = equals;
        while (key_end > start && (data[key_end - 1] == ' ' || data[key_end - 1] == '\t'))
            --key_end;
        int const end = start + length;
        keys.insert(section + unescaped_key(data, start, key_end),
            { decoded(unescaped_value(data, equals + 1, end, utf8)), data.mid(equals + 1, end - equals - 1) });
    }
    return keys;
}

void append_escaped_key(QString const& key, QByteArray& out)
{
    static char const hex[] = "0123456789ABCDEF";
    for (QChar const c : key) {
        ushort const ch = c.unicode();
        if (ch == '/') {
            out += '\\';
        } else if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_'
            || ch == '-' || ch == '.') {
            out += char(ch);
        } else if (ch <= 0xFF) {
            out += '%';
            out += hex[ch / 16];
            out += hex[ch % 16];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += hex[(ch >> shift) & 0xF];
        }
    }
}

// ASCII text with C escapes, quoted where a separator or an end blank would
// otherwise be lost. A hex digit after a numeric escape is escaped too, since
// the reader would take it as part of that escape.
void append_escaped_text(QString const& text, QByteArray& out)
{
    int const start = out.size();
    bool quote = false;
    bool escape_digit = false;
    for (QChar const c : text) {
        ushort const ch = c.unicode();
        if (ch == ';' || ch == ',' || ch == '=')
            quote = true;
        if (escape_digit && is_hex_digit(ch)) {
            out += "\\x" + QByteArray::number(ch, 16);
            continue;
        }
        escape_digit = false;
        switch (ch) {
        case '\0':
            out += "\\0";
            escape_digit = true;
            break;
        case '\a':
            out += "\\a";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\v':
            out += "\\v";
            break;
        case '"':
        case '\\':
            out += '\\';
            out += char(ch);
            break;
        default:
            if (ch <= 0x1F || ch >= 0x7F) {
                out += "\\x" + QByteArray::number(ch, 16);
                escape_digit = true;
            } else {
                out += char(ch);
            }
        }
    }
    if (quote || (out.size() > start && (out[start] == ' ' || out.back() == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

void append_item(QString text, QByteArray& out)
{
    if (text.startsWith(QLatin1Char('@')))
        text.prepend(QLatin1Char('@'));
    append_escaped_text(text, out);
}

QByteArray value_bytes(QVariant const& value)
{
    QByteArray out;
    if (value.userType() != QMetaType::QStringList && value.userType() != QMetaType::QVariantList) {
        append_item(value.toString(), out);
        return out;
    }
    QStringList const items = value.toStringList();
    // An empty list is written as Qt writes it, and reads back as absent.
    if (items.isEmpty())
        out = "@Invalid()";
    for (int i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += ", ";
        append_item(items[i], out);
    }
    return out;
}

// Reads a settings file that is a regular file within the bound.
bool read_bounded(QIODevice& device, QByteArray& data)
{
    qint64 size = device.size();
    if (auto const* file = qobject_cast<QFileDevice const*>(&device)) {
        struct stat info;
        if (::fstat(file->handle(), &info) != 0 || !S_ISREG(info.st_mode))
            return false;
        size = info.st_size;
    }
    if (size > largest_settings_file)
        return false;
    data = device.read(size);
    return true;
}

bool read_settings(QIODevice& device, QSettings::SettingsMap& map)
{
    QByteArray data;
    if (!read_bounded(device, data))
        return false;
    QMap<QString, stored_value> const keys = parse(data);
    for (auto key = keys.begin(); key != keys.end(); ++key)
        if (key->value.isValid())
            map.insert(key.key(), key->value);
    return true;
}

enum class old_file { absent, read, refused };

// The settings file a write is about to replace, read when it is a regular
// file (links followed) within the bound. Anything else is refused: a FIFO
// or a device is neither opened nor replaced by a regular file, and a link
// that leads nowhere is not followed to create one.
old_file read_old_file(QString const& path, QByteArray& data)
{
    QByteArray const name = QFile::encodeName(path);
    struct stat info;
    if (::lstat(name.constData(), &info) != 0)
        return errno == ENOENT ? old_file::absent : old_file::refused;
    if (::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return old_file::refused;
    // Should another file take the name meanwhile, opening it still never
    // waits, and what was opened is checked again.
    int const descriptor = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return old_file::refused;
    QFile file;
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return old_file::refused;
    }
    return read_bounded(file, data) ? old_file::read : old_file::refused;
}

// The values of the file being replaced that were never decoded and so never
// reached the map being written; false when that file must not be replaced.
bool undecoded_in_file(QIODevice const& device, QMap<QString, stored_value>& kept)
{
    auto const* file_device = qobject_cast<QFileDevice const*>(&device);
    if (!file_device)
        return true;
    QByteArray data;
    switch (read_old_file(file_device->fileName(), data)) {
    case old_file::absent:
        return true;
    case old_file::refused:
        return false;
    case old_file::read:
        break;
    }
    QMap<QString, stored_value> const keys = parse(data);
    for (auto key = keys.begin(); key != keys.end(); ++key)
        if (!key->value.isValid())
            kept.insert(key.key(), *key);
    return true;
}

bool write_settings(QIODevice& device, QSettings::SettingsMap const& map)
{
    QMap<QString, stored_value> kept;
    if (!undecoded_in_file(device, kept))
        return false;
    // The general section first, then the others by name.
    QMap<QString, QByteArray> sections;
    auto const add = [&sections](QString const& key, QByteArray const& value) {
        int const slash = key.indexOf(QLatin1Char('/'));
        QByteArray& lines = sections[slash < 0 ? QString() : key.left(slash)];
        append_escaped_key(slash < 0 ? key : key.mid(slash + 1), lines);
        lines += '=' + value + '\n';
    };
    for (auto key = map.begin(); key != map.end(); ++key)
        add(key.key(), value_bytes(key.value()));
    for (auto key = kept.begin(); key != kept.end(); ++key)
        if (!map.contains(key.key()))
            add(key.key(), key->raw);

    QByteArray out;
    for (auto section = sections.begin(); section != sections.end(); ++section) {
        if (!out.isEmpty())
            out += '\n';
        QByteArray name;
        append_escaped_key(section.key(), name);
        if (name.isEmpty())
            name = "General";
        else if (name.compare("general", Qt::CaseInsensitive) == 0)
            name = "%General";
        out += '[' + name + "]\n" + *section;
    }
    return device.write(out) == out.size();
}

} // namespace

QSettings::Format settings_format()
{
    static QSettings::Format const format
        = QSettings::registerFormat(QStringLiteral("conf"), read_settings, write_settings);
    return format;
}

void keep_settings_off_special_files()
{
    // The folder Qt takes on this platform, set explicitly so that the names
    // checked are the names Qt opens.
    QString const folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QSettings::setPath(settings_format(), QSettings::UserScope, folder);
    QString const organisation = folder + QLatin1Char('/') + QCoreApplication::organizationName();
    for (QString const& name : { organisation + QLatin1Char('/') + QCoreApplication::applicationName(), organisation }) {
        QString const file = name + QStringLiteral(".conf");
        struct stat info;
        if (::stat(QFile::encodeName(file).constData(), &info) != 0 || S_ISREG(info.st_mode))
            continue;
        static QTemporaryDir const session;
        QSettings::setPath(settings_format(), QSettings::UserScope, session.path());
        qWarning("%s is not a regular file: the settings are kept for this session only.", qUtf8Printable(file));
        return;
    }
}

} // namespace hv
