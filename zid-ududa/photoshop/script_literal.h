#pragma once
// Text inserted into an editor script goes between the double quotes of a
// string literal; these bodies can neither end the literal nor the line, so
// no inserted path or name can run as script.
#include <QByteArray>
#include <QString>

namespace hv {

// Letters, digits and a few harmless signs stay as they are; every other
// UTF-16 unit becomes \uXXXX (upper-case hex), quotes, backslashes and line
// terminators included.
QString script_string_body(QString const& text);

// Every byte as \xHH (two lower-case hex digits): the script string then holds
// one character per byte, whatever the bytes are.
QString script_bytes_body(QByteArray const& bytes);

} // namespace hv
