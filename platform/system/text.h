#pragma once

#include "platform/system/result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

namespace platform {

// Discs hold their texts in the Windows-1251 code page; the programs hold Unicode and convert
// only where a file is read or written.
QString decodeAnsi(QByteArrayView bytes);

// The Windows-1251 bytes of a text; fails when a character has no place in that code page (the
// caller refuses the write instead of storing question marks).
[[nodiscard]] Result<QByteArray> encodeAnsi(QStringView text);

// The first character of a text that Windows-1251 cannot hold, for the refusal's message.
std::optional<QChar> firstUnencodable(QStringView text);

// Letter case ignored the way the original platform's ANSI functions ignore it: ASCII and the
// code page's Cyrillic letters alike.
QString upperAnsi(QStringView text);
bool equalIgnoringCase(QStringView a, QStringView b);

// Only the letters a to z made capitals, every other character kept: for a file's extension or a
// switch that is compared with a Latin spelling, where no other letter may come to match it.
QString upperAscii(QStringView text);

} // namespace platform
