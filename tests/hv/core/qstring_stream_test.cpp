/*
 * Checks that a QString streamed into a std::ostream arrives as its exact UTF-8 bytes, CR, LF and
 * an embedded NUL included, and that later values still follow.
 */
#include "hv/core/qstring_stream.h"

#include <gtest/gtest.h>
#include <sstream>

TEST(qstring_stream, writes_utf8_bytes_unchanged)
{
    std::ostringstream out;
    QString text = QString::fromUtf8("Gr\xC3\xBC\xC3\x9F" "e\r\n");
    text.append(QChar(0));
    text.append("x");
    out << text << 42;
    std::string const expected("Gr\xC3\xBC\xC3\x9F" "e\r\n\0x42", 13);
    EXPECT_EQ(out.str(), expected);
}
