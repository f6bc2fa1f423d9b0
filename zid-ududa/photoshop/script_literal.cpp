#include "photoshop/script_literal.h"

namespace hv {

namespace {

bool plain(char16_t c)
{
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
        return true;
    switch (c) {
    case u' ':
    case u'.':
    case u'_':
    case u'-':
    case u'/':
    case u':':
    case u',':
    case u'+':
    case u'=':
    case u'@':
        return true;
    default:
        return false;
    }
}

} // namespace

QString script_string_body(QString const& text)
{
    static const char digits[] = "0123456789ABCDEF";
    QString body;
    body.reserve(text.size());
    for (QChar const q : text) {
        char16_t const c = q.unicode();
        if (plain(c)) {
            body += q;
            continue;
        }
        body += QLatin1String("\\u");
        for (int shift = 12; shift >= 0; shift -= 4)
            body += QLatin1Char(digits[(c >> shift) & 0xF]);
    }
    return body;
}

QString script_bytes_body(QByteArray const& bytes)
{
    static const char digits[] = "0123456789abcdef";
    QByteArray body;
    // Every byte grows to exactly four characters, so this reserve is exact.
    body.reserve(bytes.size() * 4);
    for (char const byte : bytes) {
        unsigned char const b = static_cast<unsigned char>(byte);
        body += '\\';
        body += 'x';
        body += digits[b >> 4];
        body += digits[b & 0xF];
    }
    return QString::fromLatin1(body);
}

} // namespace hv
