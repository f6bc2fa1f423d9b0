#include "hv/io/exiftool_placement.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <iterator>
#include <string_view>

namespace hv {

namespace {

// Generated at build time from the installed ExifTool by
// tools/exiftool_placement.pl; both sorted by bytes.
constexpr std::string_view writable_names[] = {
#include "hv/io/exiftool_writable_tag_names.inc"
};

struct placement {
    std::string_view name;
    // "P" (refused when no preferred definition takes the value) or "A"
    // (refused when any definition refuses it), then each definition's kind
    // of value, all separated by \x1e.
    std::string_view kinds;
};

constexpr placement placements[] = {
#include "hv/io/exiftool_tag_placement.inc"
};

bool writable(QByteArray const& name)
{
    return std::binary_search(
        std::begin(writable_names), std::end(writable_names), std::string_view(name.constData(), size_t(name.size())));
}

// ExifTool also takes a name with a language ("Title-de", "Title-x-default",
// MIE's "Title-en_CA") as the name; empty when there is none.
QString without_language(QString const& name)
{
    static QRegularExpression const language(
        QStringLiteral("^(\\w+)-(?:[a-z]{2}_[a-z]{2}|(?:[a-z]{2,3}|[xi])(?:-[a-z\\d]{2,8}(?:-[a-z\\d]{1,8})*)?)$"),
        QRegularExpression::CaseInsensitiveOption);
    return language.match(name).captured(1);
}

// As ExifTool's reverse lookup of a printed value: the value as printed, then
// ignoring case, then the single one it begins, then the single one it is part
// of; "Unknown (N)" stands for the number N.
bool in_lookup(QString value, QStringList const& printed)
{
    static QRegularExpression const unknown(
        QStringLiteral("^Unknown\\s*\\(.*\\)$"), QRegularExpression::CaseInsensitiveOption);
    if (unknown.match(value).hasMatch())
        return true;
    while (!value.isEmpty() && value.back().isSpace())
        value.chop(1);
    auto const count = [&](auto const& matches) { return std::count_if(printed.begin(), printed.end(), matches); };
    if (printed.contains(value) || printed.contains(value, Qt::CaseInsensitive))
        return true;
    auto const starts = count([&](QString const& p) { return p.startsWith(value, Qt::CaseInsensitive); });
    if (starts > 0)
        return starts == 1;
    return count([&](QString const& p) { return p.contains(value, Qt::CaseInsensitive); }) == 1;
}

// ExifTool's check of an integer: decimal, hexadecimal, or a decimal number
// it rounds (with a point or a comma).
bool is_number(QString const& value)
{
    static QRegularExpression const number(QStringLiteral("^(?:[+-]?\\d+|(?:0x)?[0-9a-f]{1,8}|[+-]?(?=\\d|\\.\\d)\\d*(?"
                                                          ":\\.\\d*)?(?:e[+-]?\\d+)?|[+-]?(?=\\d|,\\d)\\d*(?:,"
                                                          "\\d*)?(?:e[+-]?\\d+)?)$"),
        QRegularExpression::CaseInsensitiveOption);
    return number.match(value).hasMatch();
}

// Whether a definition of this kind takes the value.
bool takes(std::string_view kind, QString const& value)
{
    switch (kind.empty() ? '\0' : kind.front()) {
    case 'L': {
        QStringList printed = QString::fromUtf8(kind.data(), int(kind.size())).split(QChar(0x1f));
        printed.removeFirst();
        return in_lookup(value, printed);
    }
    case 'I':
        return is_number(value);
    case 'S':
        return value.trimmed().startsWith('{');
    default:
        return true;
    }
}

// Whether the value fits the definitions ExifTool would write the name to.
bool placed(QByteArray const& name, QString const& value)
{
    std::string_view const wanted(name.constData(), size_t(name.size()));
    auto const found = std::lower_bound(std::begin(placements), std::end(placements), wanted,
        [](placement const& p, std::string_view n) { return p.name < n; });
    if (found == std::end(placements) || found->name != wanted)
        return true;
    std::string_view rest = found->kinds;
    bool const any = rest.substr(0, 1) == "P";
    bool taken = false;
    bool refused = false;
    for (std::size_t at = rest.find('\x1e'); at != std::string_view::npos;) {
        rest.remove_prefix(at + 1);
        at = rest.find('\x1e');
        (takes(rest.substr(0, at), value) ? taken : refused) = true;
    }
    return any ? taken : !refused;
}

} // namespace

bool exiftool_places(QString const& key, QString const& value)
{
    if (key.contains(':'))
        return true;
    QString name = key;
    bool const raw = name.endsWith('#');
    if (raw)
        name.chop(1);
    if (!writable(name.toUtf8())) {
        name = without_language(name);
        if (name.isEmpty() || !writable(name.toUtf8()))
            return false;
    }
    // An empty value deletes the tag: nothing is converted.
    return raw || value.isEmpty() || placed(name.toUtf8(), value);
}

} // namespace hv
