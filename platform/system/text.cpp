/*
 * Converts between Unicode text and Windows-1251 bytes, one character per byte, and folds letter
 * case the way the code page's letters need. decodeByte and encodeChar follow the same three rules
 * in opposite directions: ASCII maps to itself, 0xC0 to 0xFF map by a fixed offset onto a run of
 * Cyrillic letters, and 0x80 to 0xBF go through the kHighHalf table. The public functions loop
 * over those two helpers. upperAnsi backs equalIgnoringCase, while upperAscii changes only a to z.
 */
#include "platform/system/text.h"

#include <array>

namespace platform {

namespace {

// Windows-1251, bytes 0x80 to 0xBF; 0xC0 to 0xFF are U+0410 to U+044F in order. The unassigned
// 0x98 maps to U+0098 so that every byte survives a round trip.
constexpr std::array<char16_t, 64> kHighHalf = {
    0x0402, 0x0403, 0x201a, 0x0453, 0x201e, 0x2026, 0x2020, 0x2021, 0x20ac, 0x2030, 0x0409,
    0x2039, 0x040a, 0x040c, 0x040b, 0x040f, 0x0452, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022,
    0x2013, 0x2014, 0x0098, 0x2122, 0x0459, 0x203a, 0x045a, 0x045c, 0x045b, 0x045f, 0x00a0,
    0x040e, 0x045e, 0x0408, 0x00a4, 0x0490, 0x00a6, 0x00a7, 0x0401, 0x00a9, 0x0404, 0x00ab,
    0x00ac, 0x00ad, 0x00ae, 0x0407, 0x00b0, 0x00b1, 0x0406, 0x0456, 0x0491, 0x00b5, 0x00b6,
    0x00b7, 0x0451, 0x2116, 0x0454, 0x00bb, 0x0458, 0x0405, 0x0455, 0x0457};

char16_t decodeByte(unsigned char byte)
{
    if (byte < 0x80)
        return byte;
    // Example: byte 0xC5 gives 0x0410 + 5 = U+0415.
    if (byte >= 0xC0)
        return static_cast<char16_t>(0x0410 + (byte - 0xC0));
    return kHighHalf[byte - 0x80];
}

std::optional<char> encodeChar(char16_t c)
{
    if (c < 0x80)
        return static_cast<char>(c);
    // The reverse of decodeByte's offset: U+0415 gives 0xC0 + 5 = 0xC5.
    if (c >= 0x0410 && c <= 0x044F)
        return static_cast<char>(0xC0 + (c - 0x0410));
    // A linear search of the 64 entries, where index i stands for byte 0x80 + i. A character that
    // no entry holds, such as U+0080, falls through to nothing.
    for (std::size_t i = 0; i < kHighHalf.size(); ++i) {
        if (kHighHalf[i] == c)
            return static_cast<char>(0x80 + i);
    }
    return std::nullopt;
}

} // namespace

QString decodeAnsi(QByteArrayView bytes)
{
    // Each byte yields exactly one character, so the text is sized once and then filled by index.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = QChar(decodeByte(static_cast<unsigned char>(bytes[i])));
    return text;
}

Result<QByteArray> encodeAnsi(QStringView text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    // Each UTF-16 unit is encoded alone, so either half of a surrogate pair fails the call. No
    // partial bytes are returned.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const std::optional<char> byte = encodeChar(text[i].unicode());
        if (!byte)
            return Failure{
                QStringLiteral("A character has no place in the Windows-1251 code page")};
        bytes[i] = *byte;
    }
    return bytes;
}

std::optional<QChar> firstUnencodable(QStringView text)
{
    for (const QChar c : text) {
        if (!encodeChar(c.unicode()))
            return c;
    }
    return std::nullopt;
}

QString upperAnsi(QStringView text)
{
    QString result = text.toString();
    for (QChar &c : result) {
        const char16_t u = c.unicode();
        // Lower-case letters move to their capitals by fixed offsets: a to z and U+0430 to U+044F
        // by 0x20, and U+0450 to U+045F by 0x50 onto U+0400 to U+040F, so U+0451 becomes U+0401.
        if (u >= u'a' && u <= u'z')
            c = QChar(u - 0x20);
        else if (u >= 0x0430 && u <= 0x044F) // а..я
            c = QChar(u - 0x20);
        else if (u >= 0x0450 && u <= 0x045F) // ѐ..џ: the code page's ё, ђ, ѓ, є, ...
            c = QChar(u - 0x50);
        else if (u == 0x0491) // ґ
            c = QChar(0x0490);
    }
    return result;
}

bool equalIgnoringCase(QStringView a, QStringView b)
{
    // The size test only saves work, since upperAnsi keeps every length.
    return a.size() == b.size() && upperAnsi(a) == upperAnsi(b);
}

QString upperAscii(QStringView text)
{
    QString result = text.toString();
    for (QChar &c : result) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    }
    return result;
}

} // namespace platform
