#pragma once

#include "platform/system/result.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

// A value read from an INI file is cut to this many characters (a 2048-character buffer less
// its terminator).
inline constexpr qsizetype kProfileValueLimit = 2047;

// An INI file held in memory, following the profile-string rules of the original platform:
// names compared with letter case ignored, the first section and the first key of a name
// counting, blanks and one pair of quotes dropped around a value. Changing a value leaves every
// other byte of the file as it was.
class ProfileDocument
{
public:
    enum class Encoding
    {
        Ansi,
        Utf8WithMark,
        Utf16LE
    };

    ProfileDocument();
    ~ProfileDocument();
    ProfileDocument(const ProfileDocument &);
    ProfileDocument(ProfileDocument &&) noexcept;
    ProfileDocument &operator=(const ProfileDocument &);
    ProfileDocument &operator=(ProfileDocument &&) noexcept;

    // Any bytes are accepted: a UTF-16LE mark selects UTF-16LE, a UTF-8 mark UTF-8, anything
    // else is Windows-1251.
    static ProfileDocument fromBytes(const QByteArray &bytes);

    Encoding encoding() const;

    // The value with blanks and one pair of quotes removed, not yet cut; nothing when the
    // section or the key is missing.
    std::optional<QString> value(QStringView section, QStringView key) const;

    // Replaces the value of a present key in its line, or adds the key after the last key line of
    // the first section of that name, or appends the section at the end. Names are stored with
    // blanks at their ends dropped, the value unchanged.
    void setValue(QStringView section, QStringView key, QStringView value);

    // The file's bytes in its own encoding; fails when a changed line holds a character that the
    // encoding cannot store (only Windows-1251 can lack one).
    [[nodiscard]] Result<QByteArray> toBytes() const;

private:
    struct Line;
    qsizetype findSection(QStringView name) const;
    qsizetype findKey(qsizetype sectionLine, QStringView key) const;
    void insertLine(qsizetype index, const QString &text);

    QByteArray m_bytes; // the file as read; unchanged lines are slices of it
    std::vector<Line> m_lines;
    qsizetype m_bodyBegin = 0; // after the byte-order mark
    qsizetype m_tailBegin = 0; // a last odd byte of a UTF-16LE file, kept as it was
    Encoding m_encoding = Encoding::Ansi;
};

// One value of an INI file's bytes, by the same rules as ProfileDocument::value, without holding
// the file's lines: a reader of any file, however large or strange.
std::optional<QString> profileValue(const QByteArray &bytes, QStringView section, QStringView key);

// One value of the INI file at fileName, or defaultValue; read afresh at every call, cut to
// kProfileValueLimit. Never fails: a missing, unreadable or non-regular file reads as missing.
QString readProfileString(const QString &fileName, QStringView section, QStringView key,
                          const QString &defaultValue);

// Writes the values, in order, into one section of the INI file at fileName, creating the file
// when it is missing. The file is replaced whole once complete, keeping its permissions. Nothing
// is changed when the folder is missing or cannot be written, the file cannot be read or is
// read-only, or a value has no place in the file's encoding; the failure gives the reason then.
[[nodiscard]] Result<void>
writeProfileStrings(const QString &fileName, QStringView section,
                    const std::vector<std::pair<QString, QString>> &values);

} // namespace platform
