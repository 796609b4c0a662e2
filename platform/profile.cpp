/*
 * Reads and edits INI-style profile files while keeping the bytes of the lines it leaves alone.
 * fromBytes splits the file into lines, each pointing at its span of the original bytes; edits cut
 * a key's bytes after its "=" or add lines whose text is held as appended strings. Lookups run
 * classify over each line's decoded text and match trimmed section and key names without regard to
 * case, the first match winning. toBytes writes the mark, then each line's kept bytes, appended
 * text and line end, then the tail, in the file's encoding.
 */
#include "profile.h"

#include "files.h"
#include "text.h"

#include <QtEndian>

#include <cstring>

namespace platform {

namespace {

// How a line ended in the file; None is only for a last line with no line end.
enum class LineEnd : quint8
{
    None,
    Cr,
    Lf,
    CrLf
};

// Only space, tab and vertical tab count as blanks; lines never hold a CR or LF.
bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\v');
}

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

// A ";" first makes a comment, which counts as Nothing like a blank line. A section's name runs to
// the first "]", or to the end without one, so "[ Fonts ] x" names Fonts. Otherwise a line with no
// "=" is Text, and a line with one is a Key split at its first "=", both halves trimmed.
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

QStringView withoutQuotes(QStringView value)
{
    // Only a matching pair of double or single quotes is taken off: 'a' gives a, while 'a and a
    // lone quote stay as they are.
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

struct ProfileDocument::Line
{
    qsizetype begin = 0; // the part of the file's bytes the line keeps
    qsizetype end = 0;
    QString appended; // new text after the kept bytes, encoded when the file is written
    // Added lines end with CR LF; fromBytes sets the end each line had in the file.
    LineEnd lineEnd = LineEnd::CrLf;
    QString text; // the line as the rules read it: up to its first NUL
};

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
    case ProfileDocument::Encoding::Utf8WithMark:
        return QString::fromUtf8(bytes);
    case ProfileDocument::Encoding::Utf16LE: {
        // Each pair of bytes is one UTF-16 unit; a final odd byte is dropped.
        QString text(bytes.size() / 2, Qt::Uninitialized);
        QChar *out = text.data();
        for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
            out[i / 2] = QChar(qFromLittleEndian<quint16>(bytes.data() + i));
        return text;
    }
    }
    return {};
}

std::optional<QByteArray> encodeText(QStringView text, ProfileDocument::Encoding encoding)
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
    return std::nullopt;
}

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

} // namespace

ProfileDocument ProfileDocument::fromBytes(const QByteArray &bytes)
{
    ProfileDocument document;
    document.m_bytes = bytes;
    qsizetype bodyEnd = bytes.size();
    // After a UTF-16 mark the body is cut to an even number of bytes; an odd last byte becomes the
    // tail, which toBytes copies back unchanged.
    if (bytes.startsWith("\xff\xfe")) {
        document.m_encoding = Encoding::Utf16LE;
        document.m_bodyBegin = 2;
        bodyEnd = 2 + (bytes.size() - 2) / 2 * 2;
    } else if (bytes.startsWith("\xef\xbb\xbf")) {
        document.m_encoding = Encoding::Utf8WithMark;
        document.m_bodyBegin = 3;
    }
    document.m_tailBegin = bodyEnd;

    const qsizetype unit = document.m_encoding == Encoding::Utf16LE ? 2 : 1;
    const char *data = bytes.constData();
    const auto unitAt = [&](qsizetype at) -> char16_t {
        if (unit == 1)
            return static_cast<unsigned char>(data[at]);
        return qFromLittleEndian<quint16>(data + at);
    };

    qsizetype position = document.m_bodyBegin;
    while (position < bodyEnd) {
        Line line;
        line.begin = position;
        qsizetype nul = -1;
        while (position < bodyEnd) {
            const char16_t c = unitAt(position);
            if (c == u'\r' || c == u'\n')
                break;
            // Only the first NUL is noted: the text the rules read stops there, while the line's
            // bytes run on to its end.
            if (c == u'\0' && nul < 0)
                nul = position;
            position += unit;
        }
        line.end = position;
        if (position >= bodyEnd) {
            line.lineEnd = LineEnd::None;
        } else if (unitAt(position) == u'\n') {
            line.lineEnd = LineEnd::Lf;
            position += unit;
        } else if (position + unit < bodyEnd && unitAt(position + unit) == u'\n') {
            line.lineEnd = LineEnd::CrLf;
            position += 2 * unit;
        } else {
            line.lineEnd = LineEnd::Cr;
            position += unit;
        }
        const qsizetype textEnd = nul >= 0 ? nul : line.end;
        line.text = decodeLine(QByteArrayView(data + line.begin, textEnd - line.begin),
                               document.m_encoding);
        document.m_lines.push_back(std::move(line));
    }
    return document;
}

ProfileDocument::Encoding ProfileDocument::encoding() const
{
    return m_encoding;
}

qsizetype ProfileDocument::findSection(QStringView name) const
{
    const QStringView wanted = trimBlanks(name);
    // Returns the first section of that name; a later section with the same name is never
    // searched.
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const LineMeaning meaning = classify(m_lines[i].text);
        if (meaning.kind == LineMeaning::Section && sameName(meaning.name, wanted))
            return static_cast<qsizetype>(i);
    }
    return -1;
}

qsizetype ProfileDocument::findKey(qsizetype sectionLine, QStringView key) const
{
    const QStringView wanted = trimBlanks(key);
    // The search stops at the next section line, so a key is found only inside its own section,
    // and the first of duplicate keys wins.
    for (auto i = static_cast<std::size_t>(sectionLine) + 1; i < m_lines.size(); ++i) {
        const LineMeaning meaning = classify(m_lines[i].text);
        if (meaning.kind == LineMeaning::Section)
            break;
        if (meaning.kind == LineMeaning::Key && sameName(meaning.name, wanted))
            return static_cast<qsizetype>(i);
    }
    return -1;
}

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

void ProfileDocument::insertLine(qsizetype index, const QString &text)
{
    // A line added after the file's last line needs that line ended first.
    if (index > 0) {
        Line &previous = m_lines[static_cast<std::size_t>(index - 1)];
        if (previous.lineEnd == LineEnd::None)
            previous.lineEnd = LineEnd::CrLf;
    }
    Line line;
    // A new line keeps no bytes of the file (begin and end stay 0): its whole text is appended,
    // and toBytes encodes it.
    line.appended = text;
    line.text = cutAtNul(text);
    m_lines.insert(m_lines.begin() + index, std::move(line));
}

void ProfileDocument::setValue(QStringView section, QStringView key, QStringView value)
{
    const QString sectionName = trimBlanks(section).toString();
    const QString keyName = trimBlanks(key).toString();
    // A section and key that already exist keep their own spelling; these trimmed names go only
    // into added lines.
    const QString keyLineText = keyName + QLatin1Char('=') + value.toString();

    const qsizetype sectionLine = findSection(sectionName);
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
        // In UTF-16 an "=" is the byte 0x3D followed by a zero byte, checked at unit boundaries
        // from the line's start.
        for (qsizetype at = line.begin; at + unit <= line.end; at += unit) {
            if (m_bytes[at] == '=' && (unit == 1 || m_bytes[at + 1] == '\0')) {
                equals = at;
                break;
            }
        }
        // The kept bytes end just after the "=", and the value follows as appended text. With no
        // "=" in its bytes, the key and "=" are in the appended text, as for a line added earlier,
        // which keeps itself up to its "=" and takes the new value.
        if (equals >= 0) {
            line.end = equals + unit;
            line.appended = value.toString();
        } else {
            line.appended =
                line.appended.left(line.appended.indexOf(QLatin1Char('=')) + 1) + value.toString();
        }
        // The rule text is rebuilt from the kept bytes and the appended text, so later lookups see
        // the new value.
        line.text = cutAtNul(
            decodeLine(QByteArrayView(m_bytes.constData() + line.begin, line.end - line.begin),
                       m_encoding) +
            line.appended);
        return;
    }

    // Moves to each key or text line before the next section, so a new key goes after the
    // section's last entry and before its trailing blank and comment lines: for "[s]", "a=1", "",
    // "[t]" it lands at index 2.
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

std::optional<QByteArray> ProfileDocument::toBytes() const
{
    QByteArray out = m_bytes.first(m_bodyBegin);
    for (const Line &line : m_lines) {
        out.append(QByteArrayView(m_bytes.constData() + line.begin, line.end - line.begin));
        if (!line.appended.isEmpty()) {
            const std::optional<QByteArray> encoded = encodeText(line.appended, m_encoding);
            // An appended text that cannot be encoded leaves no result at all.
            if (!encoded)
                return std::nullopt;
            out.append(*encoded);
        }
        out.append(lineEndBytes(line.lineEnd, m_encoding));
    }
    out.append(m_bytes.sliced(m_tailBegin));
    return out;
}

ProfileDocument readProfileDocument(const QString &fileName)
{
    QByteArray bytes;
    QString reason;
    // A file that cannot be read gives an empty document, in which every lookup misses.
    if (!readFile(fileName, bytes, reason))
        return {};
    return ProfileDocument::fromBytes(bytes);
}

QString readProfileString(const QString &fileName, QStringView section, QStringView key,
                          const QString &defaultValue)
{
    const std::optional<QString> value = readProfileDocument(fileName).value(section, key);
    // The default is cut to the same limit as a found value.
    return (value ? *value : defaultValue).left(kProfileValueLimit);
}

std::optional<QString> writeProfileStrings(const QString &fileName, QStringView section,
                                           const std::vector<std::pair<QString, QString>> &values)
{
    QByteArray bytes;
    QString reason;
    ProfileDocument document;
    // A file that is not there starts from an empty document, to which the section and keys are
    // added.
    if (fileSize(fileName) >= 0 || fileExists(fileName)) {
        // An existing file that cannot be read must not be replaced by one that lost its lines.
        if (!readFile(fileName, bytes, reason))
            return reason;
        document = ProfileDocument::fromBytes(bytes);
    }
    // Pairs are set in order, so a key given twice ends with its last value: the second call finds
    // the line the first one added.
    for (const auto &[key, value] : values)
        document.setValue(section, key, value);
    const std::optional<QByteArray> encoded = document.toBytes();
    if (!encoded)
        return QStringLiteral("A character has no place in the file's code page");
    return replaceFile(fileName, *encoded);
}

} // namespace platform
