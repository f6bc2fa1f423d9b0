#pragma once
// Console output of QString values: every line the program prints that holds
// a QString goes through this operator.
#include <QString>
#include <ostream>

// Writes the text as UTF-8, all bytes (embedded NULs included), line ends as
// they are.
std::ostream& operator<<(std::ostream& stream, QString const& text);
