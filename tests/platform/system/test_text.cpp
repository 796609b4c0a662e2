/*
 * Tests the text helpers. decodeAnsi and encodeAnsi convert between bytes and strings through a
 * code page. encodeAnsi reports through its Result when a character has no byte, and
 * firstUnencodable names that character. equalIgnoringCase folds case for Latin and Cyrillic
 * letters but never treats look-alike letters of the two alphabets as equal.
 */
#include "platform/system/text.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(AnsiText, EveryByteSurvivesARoundTrip)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    // Decoding all 256 byte values and encoding them back must give the same bytes, so no byte is
    // lost or merged with another.
    const Result<QByteArray> back = encodeAnsi(decodeAnsi(all));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value(), all);
}

TEST(AnsiText, CyrillicIsTheCodePages)
{
    EXPECT_EQ(decodeAnsi(QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2 \xa8\xb8\xb9")),
              QStringLiteral("Привет Ёё№"));
    EXPECT_EQ(encodeAnsi(QStringLiteral("Ёж")).valueOr({}), QByteArray("\xa8\xe6"));
}

TEST(AnsiText, TextOutsideTheCodePageIsRefused)
{
    EXPECT_FALSE(encodeAnsi(QStringLiteral("日本")).ok());
    // firstUnencodable returns the first character that has no byte, and an empty optional when
    // every character fits.
    EXPECT_EQ(firstUnencodable(QStringLiteral("abc日")), QChar(0x65E5));
    EXPECT_FALSE(firstUnencodable(QStringLiteral("abcЖ")).has_value());
}

TEST(AnsiText, CaseIsIgnoredForLatinAndCyrillic)
{
    EXPECT_TRUE(equalIgnoringCase(QStringLiteral("Games"), QStringLiteral("GAMES")));
    EXPECT_TRUE(equalIgnoringCase(QStringLiteral("игры ё"), QStringLiteral("ИГРЫ Ё")));
    EXPECT_FALSE(equalIgnoringCase(QStringLiteral("Games"), QStringLiteral("Game")));
    EXPECT_FALSE(equalIgnoringCase(QStringLiteral("e"), QStringLiteral("е"))); // Latin vs Cyrillic
}
