/*
 * Reads and edits INI-style profile files while keeping every byte it does not change. layoutOf
 * splits a file's bytes into an optional byte-order mark, a body of code units and, for UTF-16LE,
 * an odd last byte; forEachLine walks the body and records each line's byte range, line end and
 * text up to its first NUL. profileValue answers one lookup straight from the bytes, decoding only
 * section headers until the wanted section is reached. ProfileDocument keeps each line as a slice
 * of the original bytes plus appended text, so setValue can change one value and toBytes can
 * reassemble everything else unchanged. readProfileString and writeProfileStrings wrap these
 * around readFile and replaceFile.
 */
#include "platform/system/profile.h"

#include "platform/system/files.h"
#include "platform/system/text.h"

#include <QStringDecoder>
#include <QtEndian>

#include <cstring>

namespace platform {

namespace {

// How a line ended in the file; None is left only on the body's last line, and lines made by
// insertLine get CrLf.
enum class LineEnd : quint8
{
    None,
    Cr,
    Lf,
    CrLf
};

// Only space, tab and vertical tab are blanks; form feed and other spaces count as text.
bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\v');
}

// Returns a view into text, so the caller keeps that string alive; an all-blank text gives an
// empty view.
QStringView trimBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

// Text after a NUL never names a section or key: "a=1", NUL, "b=2" reads as key a with value 1.
QString cutAtNul(QString text)
{
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul >= 0)
        text.truncate(nul);
    return text;
}

// What one line of an INI file is, by its first non-blank character.
struct LineMeaning
{
    // Nothing covers empty, blank and ";" comment lines; Text is any other line that is neither a
    // section nor holds "=".
    enum Kind
    {
        Nothing,
        Section,
        Key,
        Text
    } kind = Nothing;
    QStringView name;
    QStringView value;
};

// Tests go blank or comment first, then "[", then "=", so "[a=b" is a section named "a=b": a
// missing "]" takes the rest of the line as the name. "=v" gives a key with an empty name. The
// views point into line.
LineMeaning classify(QStringView line)
{
    const QStringView text = trimBlanks(line);
    LineMeaning meaning;
    if (text.isEmpty() || text.front() == QLatin1Char(';'))
        return meaning;
    if (text.front() == QLatin1Char('[')) {
        QStringView name = text.sliced(1);
        const qsizetype close = name.indexOf(QLatin1Char(']'));
        if (close >= 0)
            name.truncate(close);
        meaning.kind = LineMeaning::Section;
        meaning.name = trimBlanks(name);
        return meaning;
    }
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    if (equals < 0) {
        meaning.kind = LineMeaning::Text;
        return meaning;
    }
    meaning.kind = LineMeaning::Key;
    meaning.name = trimBlanks(text.first(equals));
    meaning.value = trimBlanks(text.sliced(equals + 1));
    return meaning;
}

// Strips one matching pair only: "\"a\"" gives a, while "'a\"" and a lone quote stay as they are.
QStringView withoutQuotes(QStringView value)
{
    if (value.size() >= 2 && value.front() == value.back() &&
        (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')))
        return value.sliced(1, value.size() - 2);
    return value;
}

bool sameName(QStringView a, QStringView b)
{
    return equalIgnoringCase(a, b);
}

} // namespace

// toBytes writes a line as its kept slice of the original bytes, then its appended text, then its
// line end; a line made by insertLine keeps no bytes (begin and end both 0).
struct ProfileDocument::Line
{
    qsizetype begin = 0; // the part of the file's bytes the line keeps
    qsizetype end = 0;
    QString appended; // new text after the kept bytes, encoded when the file is written
    LineEnd lineEnd = LineEnd::CrLf;
    QString text; // the line as the rules read it: up to its first NUL
};

// The special members are defined here, where Line is a complete type.
ProfileDocument::ProfileDocument() = default;
ProfileDocument::~ProfileDocument() = default;
ProfileDocument::ProfileDocument(const ProfileDocument &) = default;
ProfileDocument::ProfileDocument(ProfileDocument &&) noexcept = default;
ProfileDocument &ProfileDocument::operator=(const ProfileDocument &) = default;
ProfileDocument &ProfileDocument::operator=(ProfileDocument &&) noexcept = default;

namespace {

// Decodes one line's bytes, which hold no line end, in the file's encoding.
QString decodeLine(QByteArrayView bytes, ProfileDocument::Encoding encoding)
{
    switch (encoding) {
    case ProfileDocument::Encoding::Ansi:
        return decodeAnsi(bytes);
    case ProfileDocument::Encoding::Utf8WithMark: {
        // Only the file's first bytes are its mark; one where a later line begins is the
        // character U+FEFF like any other, so "[" after it starts no section and a key after it
        // has another name. QString::fromUtf8 would drop it from the line's text while the
        // line's bytes still begin with it.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom |
                                                         QStringDecoder::Flag::Stateless);
        return decoder.decode(bytes);
    }
    // Each pair of bytes becomes one code unit, so surrogate pairs pass through unit by unit
    // unchanged.
    case ProfileDocument::Encoding::Utf16LE: {
        QString text(bytes.size() / 2, Qt::Uninitialized);
        QChar *out = text.data();
        for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
            out[i / 2] = QChar(qFromLittleEndian<quint16>(bytes.data() + i));
        return text;
    }
    }
    return {};
}

// Only the Ansi case can fail; no byte-order mark is written here, since the file's mark is kept
// among its first bytes.
Result<QByteArray> encodeText(QStringView text, ProfileDocument::Encoding encoding)
{
    switch (encoding) {
    case ProfileDocument::Encoding::Ansi:
        return encodeAnsi(text);
    case ProfileDocument::Encoding::Utf8WithMark:
        return text.toUtf8();
    case ProfileDocument::Encoding::Utf16LE: {
        QByteArray bytes(text.size() * 2, Qt::Uninitialized);
        for (qsizetype i = 0; i < text.size(); ++i)
            qToLittleEndian<quint16>(text[i].unicode(), bytes.data() + 2 * i);
        return bytes;
    }
    }
    // Reached only for a value outside the enumeration.
    return Failure{};
}

// In UTF-16LE each line-end byte becomes a code unit, so CrLf gives the four bytes 0D 00 0A 00.
QByteArray lineEndBytes(LineEnd end, ProfileDocument::Encoding encoding)
{
    QByteArray bytes;
    switch (end) {
    case LineEnd::None:
        break;
    case LineEnd::Cr:
        bytes = "\r";
        break;
    case LineEnd::Lf:
        bytes = "\n";
        break;
    case LineEnd::CrLf:
        bytes = "\r\n";
        break;
    }
    if (encoding != ProfileDocument::Encoding::Utf16LE)
        return bytes;
    QByteArray wide;
    for (const char c : bytes) {
        wide.append(c);
        wide.append('\0');
    }
    return wide;
}

// Where the text of a file lies and how it is encoded.
struct Layout
{
    ProfileDocument::Encoding encoding = ProfileDocument::Encoding::Ansi;
    qsizetype bodyBegin = 0; // after the byte-order mark
    qsizetype bodyEnd = 0;   // before a last odd byte of a UTF-16LE file
    qsizetype unit = 1;      // bytes per code unit
};

// Only a mark selects UTF-8 or UTF-16LE; a file without one is read as Ansi. For a 7-byte file FF
// FE 61 00 62 00 0A, bodyEnd = 2 + 5 / 2 * 2 = 6, so the last byte is a tail that toBytes copies
// back as it was.
Layout layoutOf(const QByteArray &bytes)
{
    Layout layout;
    layout.bodyEnd = bytes.size();
    if (bytes.startsWith("\xff\xfe")) {
        layout.encoding = ProfileDocument::Encoding::Utf16LE;
        layout.bodyBegin = 2;
        layout.bodyEnd = 2 + (bytes.size() - 2) / 2 * 2;
        layout.unit = 2;
    } else if (bytes.startsWith("\xef\xbb\xbf")) {
        layout.encoding = ProfileDocument::Encoding::Utf8WithMark;
        layout.bodyBegin = 3;
    }
    return layout;
}

struct RawLine
{
    qsizetype begin = 0;
    qsizetype end = 0;     // before the line end
    qsizetype textEnd = 0; // before the first NUL, or end
    LineEnd lineEnd = LineEnd::None;
};

// The caller keeps at + unit within bodyEnd.
char16_t unitAt(const QByteArray &bytes, const Layout &layout, qsizetype at)
{
    if (layout.unit == 1)
        return static_cast<unsigned char>(bytes[at]);
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

// Calls visit(const RawLine &) for every line of the file, in order, until it returns false.
template <typename Visit>
void forEachLine(const QByteArray &bytes, const Layout &layout, Visit visit)
{
    qsizetype position = layout.bodyBegin;
    while (position < layout.bodyEnd) {
        RawLine line;
        line.begin = position;
        // -1 marks that no NUL has been seen in this line yet.
        line.textEnd = -1;
        while (position < layout.bodyEnd) {
            const char16_t c = unitAt(bytes, layout, position);
            if (c == u'\r' || c == u'\n')
                break;
            if (c == u'\0' && line.textEnd < 0)
                line.textEnd = position;
            position += layout.unit;
        }
        line.end = position;
        if (line.textEnd < 0)
            line.textEnd = line.end;
        // "\r\n" is one CrLf and a lone "\r" is Cr, while "\n\r" ends this line with Lf and the
        // "\r" ends an empty next line. A body ending in a line end yields no empty last line:
        // "a\r\n" is one line, and an empty body has none.
        if (position >= layout.bodyEnd) {
            line.lineEnd = LineEnd::None;
        } else if (unitAt(bytes, layout, position) == u'\n') {
            line.lineEnd = LineEnd::Lf;
            position += layout.unit;
        } else if (position + layout.unit < layout.bodyEnd &&
                   unitAt(bytes, layout, position + layout.unit) == u'\n') {
            line.lineEnd = LineEnd::CrLf;
            position += 2 * layout.unit;
        } else {
            line.lineEnd = LineEnd::Cr;
            position += layout.unit;
        }
        if (!visit(line))
            return;
    }
}

// Decodes only the bytes before the line's first NUL.
QString lineText(const QByteArray &bytes, const Layout &layout, const RawLine &line)
{
    return decodeLine(QByteArrayView(bytes.constData() + line.begin, line.textEnd - line.begin),
                      layout.encoding);
}

// Whether the line's first non-blank character is "[": only such lines matter outside the
// section looked for, and a long value need not be decoded to learn that.
bool startsSection(const QByteArray &bytes, const Layout &layout, const RawLine &line)
{
    for (qsizetype at = line.begin; at < line.textEnd; at += layout.unit) {
        const char16_t c = unitAt(bytes, layout, at);
        if (c != u' ' && c != u'\t' && c != u'\v')
            return c == u'[';
    }
    return false;
}

} // namespace

// The document holds the whole byte array and its lines refer into it by offset; the mark before
// m_bodyBegin and the tail from m_tailBegin are copied back by toBytes untouched. The visitor
// always returns true, so every line is kept.
ProfileDocument ProfileDocument::fromBytes(const QByteArray &bytes)
{
    ProfileDocument document;
    const Layout layout = layoutOf(bytes);
    document.m_bytes = bytes;
    document.m_encoding = layout.encoding;
    document.m_bodyBegin = layout.bodyBegin;
    document.m_tailBegin = layout.bodyEnd;
    forEachLine(bytes, layout, [&](const RawLine &raw) {
        Line line;
        line.begin = raw.begin;
        line.end = raw.end;
        line.lineEnd = raw.lineEnd;
        line.text = lineText(bytes, layout, raw);
        document.m_lines.push_back(std::move(line));
        return true;
    });
    return document;
}

// Lines before any header are never matched, and once inside the section the next header ends the
// search, even one of the same name; the first matching key wins. A missing section or key gives
// nullopt, an empty value an empty string.
std::optional<QString> profileValue(const QByteArray &bytes, QStringView section, QStringView key)
{
    const QStringView wantedSection = trimBlanks(section);
    const QStringView wantedKey = trimBlanks(key);
    const Layout layout = layoutOf(bytes);
    bool inSection = false;
    std::optional<QString> found;
    forEachLine(bytes, layout, [&](const RawLine &raw) {
        if (!inSection && !startsSection(bytes, layout, raw))
            return true;
        const QString text = lineText(bytes, layout, raw);
        const LineMeaning meaning = classify(text);
        if (meaning.kind == LineMeaning::Section) {
            if (inSection)
                return false; // only the first section of a name counts
            // A header of another name leaves inSection false, so the search goes on to the first
            // header whose name matches.
            inSection = sameName(meaning.name, wantedSection);
            return true;
        }
        if (inSection && meaning.kind == LineMeaning::Key && sameName(meaning.name, wantedKey)) {
            found = withoutQuotes(meaning.value).toString();
            return false;
        }
        return true;
    });
    return found;
}

ProfileDocument::Encoding ProfileDocument::encoding() const
{
    return m_encoding;
}

// The first matching header's index into m_lines, or -1; lines added by setValue carry text too,
// so a section just added is found here.
qsizetype ProfileDocument::findSection(QStringView name) const
{
    const QStringView wanted = trimBlanks(name);
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const LineMeaning meaning = classify(m_lines[i].text);
        if (meaning.kind == LineMeaning::Section && sameName(meaning.name, wanted))
            return static_cast<qsizetype>(i);
    }
    return -1;
}

// sectionLine must be a valid index; the scan stops at the next header, and the first matching key
// wins.
qsizetype ProfileDocument::findKey(qsizetype sectionLine, QStringView key) const
{
    const QStringView wanted = trimBlanks(key);
    for (auto i = static_cast<std::size_t>(sectionLine) + 1; i < m_lines.size(); ++i) {
        const LineMeaning meaning = classify(m_lines[i].text);
        if (meaning.kind == LineMeaning::Section)
            break;
        if (meaning.kind == LineMeaning::Key && sameName(meaning.name, wanted))
            return static_cast<qsizetype>(i);
    }
    return -1;
}

// Follows the same rules as profileValue, but over the edited lines.
std::optional<QString> ProfileDocument::value(QStringView section, QStringView key) const
{
    const qsizetype sectionLine = findSection(section);
    if (sectionLine < 0)
        return std::nullopt;
    const qsizetype keyLine = findKey(sectionLine, key);
    if (keyLine < 0)
        return std::nullopt;
    return withoutQuotes(classify(m_lines[static_cast<std::size_t>(keyLine)].text).value)
        .toString();
}

// index runs from 0 to the number of lines; inserting at 0 leaves every other line as it was.
void ProfileDocument::insertLine(qsizetype index, const QString &text)
{
    // A line added after the file's last line needs that line ended first.
    if (index > 0) {
        Line &previous = m_lines[static_cast<std::size_t>(index - 1)];
        if (previous.lineEnd == LineEnd::None)
            previous.lineEnd = LineEnd::CrLf;
    }
    Line line;
    line.appended = text;
    // Lookups stop at a NUL as they do for a read line, while appended keeps every character for
    // writing.
    line.text = cutAtNul(text);
    m_lines.insert(m_lines.begin() + index, std::move(line));
}

void ProfileDocument::setValue(QStringView section, QStringView key, QStringView value)
{
    const QString sectionName = trimBlanks(section).toString();
    const QString keyName = trimBlanks(key).toString();
    // The value is written as given, with no quotes or trimming added; only the key name is
    // trimmed.
    const QString keyLineText = keyName + QLatin1Char('=') + value.toString();

    const qsizetype sectionLine = findSection(sectionName);
    // A missing section is added with its key at the end of the file.
    if (sectionLine < 0) {
        insertLine(static_cast<qsizetype>(m_lines.size()),
                   QLatin1Char('[') + sectionName + QLatin1Char(']'));
        insertLine(static_cast<qsizetype>(m_lines.size()), keyLineText);
        return;
    }

    const qsizetype keyLine = findKey(sectionLine, keyName);
    if (keyLine >= 0) {
        // The line keeps its own bytes up to the first "=", which lies before any NUL since the
        // line was read as a key.
        Line &line = m_lines[static_cast<std::size_t>(keyLine)];
        const qsizetype unit = m_encoding == Encoding::Utf16LE ? 2 : 1;
        qsizetype equals = -1;
        // In UTF-16LE "=" must be the full code unit 3D 00, not a 3D byte inside another
        // character.
        for (qsizetype at = line.begin; at + unit <= line.end; at += unit) {
            if (m_bytes[at] == '=' && (unit == 1 || m_bytes[at + 1] == '\0')) {
                equals = at;
                break;
            }
        }
        // The kept bytes end just after "=", so "name = old" becomes "name =new": blanks before
        // the old value go with it.
        if (equals >= 0) {
            line.end = equals + unit;
            line.appended = value.toString();
        } else {
            line.appended =
                line.appended.left(line.appended.indexOf(QLatin1Char('=')) + 1) + value.toString();
        }
        // Rebuilt from the kept bytes and the new text so that later lookups see the new value.
        line.text = cutAtNul(
            decodeLine(QByteArrayView(m_bytes.constData() + line.begin, line.end - line.begin),
                       m_encoding) +
            line.appended);
        return;
    }

    // The new key goes after the section's last key or text line, before trailing blank lines and
    // comments: for "[s]", "a=1", "", ";c", "[t]" it follows "a=1".
    qsizetype last = sectionLine;
    for (auto i = static_cast<std::size_t>(sectionLine) + 1; i < m_lines.size(); ++i) {
        const LineMeaning meaning = classify(m_lines[i].text);
        if (meaning.kind == LineMeaning::Section)
            break;
        if (meaning.kind != LineMeaning::Nothing)
            last = static_cast<qsizetype>(i);
    }
    insertLine(last + 1, keyLineText);
}

// Fails only when appended text cannot be encoded in the Ansi code page; no partial bytes are
// returned then.
Result<QByteArray> ProfileDocument::toBytes() const
{
    QByteArray out = m_bytes.first(m_bodyBegin);
    for (const Line &line : m_lines) {
        out.append(QByteArrayView(m_bytes.constData() + line.begin, line.end - line.begin));
        if (!line.appended.isEmpty()) {
            const Result<QByteArray> encoded = encodeText(line.appended, m_encoding);
            if (!encoded)
                return Failure{QStringLiteral("A character has no place in the file's code page")};
            out.append(encoded.value());
        }
        out.append(lineEndBytes(line.lineEnd, m_encoding));
    }
    out.append(m_bytes.sliced(m_tailBegin));
    return out;
}

// A file that is missing or cannot be read gives the default, as a missing key does; the result,
// default included, is cut to kProfileValueLimit characters.
QString readProfileString(const QString &fileName, QStringView section, QStringView key,
                          const QString &defaultValue)
{
    std::optional<QString> value;
    if (const Result<QByteArray> bytes = readFile(fileName))
        value = profileValue(bytes.value(), section, key);
    return (value ? *value : defaultValue).left(kProfileValueLimit);
}

Result<void> writeProfileStrings(const QString &fileName, QStringView section,
                                 const std::vector<std::pair<QString, QString>> &values)
{
    ProfileDocument document;
    // Either test counts the file as existing; a file that does not exist yet starts from an empty
    // document.
    if (fileSize(fileName).ok() || fileExists(fileName)) {
        // An existing file that cannot be read must not be replaced by one that lost its lines.
        const Result<QByteArray> bytes = readFile(fileName);
        if (!bytes)
            return bytes.failure();
        document = ProfileDocument::fromBytes(bytes.value());
    }
    // Values are applied in order, so a key given twice ends with its later value.
    for (const auto &[key, value] : values)
        document.setValue(section, key, value);
    const Result<QByteArray> encoded = document.toBytes();
    if (!encoded)
        return Failure{encoded.error()};
    // On failure replaceFile leaves the previous file as it was.
    return replaceFile(fileName, encoded.value());
}

} // namespace platform
