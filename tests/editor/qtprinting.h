#pragma once

#include <QString>
#include <ostream>

// Texts in test failures as UTF-8 rather than as arrays of 16-bit units.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
