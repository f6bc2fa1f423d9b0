/*
 * Encodes the text to UTF-8 and writes the byte array by its size, not up to a NUL.
 */
#include "hv/core/qstring_stream.h"

#include <QByteArray>

std::ostream& operator<<(std::ostream& stream, QString const& text)
{
    QByteArray const utf8 = text.toUtf8();
    stream.write(utf8.constData(), utf8.size());
    return stream;
}
