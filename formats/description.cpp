/*
 * Reads and writes the files that describe one program: program.tolm's five INI values,
 * memo.tolm's free text, and autorun.ini's disc title. Reads never throw except for an unreadable
 * memo, and missing values come back empty or as the default. A save first checks every text
 * against Windows-1251, then replaces program.tolm, then memo.tolm. Each failure is thrown as a
 * platform::Error carrying the message that is shown to the user.
 */
#include "description.h"

#include "platform/system/error.h"
#include "platform/system/profile.h"
#include "platform/system/text.h"

namespace formats {

namespace {

// A text the description files cannot hold is refused before anything is written, rather than
// stored as question marks.
void requireAnsi(const QString &text)
{
    const std::optional<QChar> refused = platform::firstUnencodable(text);
    if (!refused)
        return;
    const qsizetype at = text.indexOf(*refused);
    QString shown(*refused);
    char32_t code = refused->unicode();
    // A character outside the basic plane is refused as its high surrogate; joining it with the
    // next unit reports the whole character, e.g. U+1F600 rather than U+D83D.
    if (refused->isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate()) {
        shown = text.mid(at, 2);
        code = QChar::surrogateToUcs4(text[at], text[at + 1]);
    } else if (refused->isSurrogate()) {
        // A lone surrogate, or a high one at the end of the text, keeps only its own code.
        shown.clear(); // half a character cannot be shown; its code is enough
    }
    // The code is padded to at least four hex digits: 0xA9 shows as "00A9" and 0x1F600 as "1F600".
    throw platform::Error(
        QStringLiteral("The character \"%1\" (U+%2) cannot be saved: description files hold "
                       "only Windows-1251 text")
            .arg(shown, QString::number(code, 16).toUpper().rightJustified(4, QLatin1Char('0'))));
}

} // namespace

QString ReadIniString(const QString &section, const QString &key, const QString &defaultValue,
                      const QString &fileName)
{
    return platform::readProfileString(fileName, section, key, defaultValue);
}

bool ReadDiscTitle(QString &discTitle, const QString &programFolder)
{
    const QString path = platform::AddSlash(programFolder) + kDiscTitleFileName;
    const bool exists = platform::fileExists(path);
    // Read whether or not the file exists, so a missing file leaves discTitle empty.
    discTitle = ReadIniString(QStringLiteral("autorun"), QStringLiteral("name"), QString(), path);
    return exists;
}

QString TitleShown(bool iniExists, const QString &discTitle)
{
    return iniExists ? discTitle : kBuiltInTitle;
}

QString DescriptionValuePath(const QString &descriptionFolder, const QString &value)
{
    // The value is copied before the replace. Folder "/disc/game/" with value "data\shot.bmp"
    // gives "/disc/game/data/shot.bmp".
    return descriptionFolder + QString(value).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString memoTextFromBytes(const QByteArray &bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    // Only the bytes before the first NUL are decoded, so "ab\0cd" gives "ab".
    const QString text = platform::decodeAnsi(nul >= 0 ? bytes.first(nul) : QByteArrayView(bytes));
    QString result;
    // Room for a sixteenth more, since each lone CR or LF grows by one character.
    result.reserve(text.size() + text.size() / 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r')) {
            result += QLatin1String("\r\n");
            // The LF of a CR LF pair is skipped, so the pair stays one line end. For example,
            // "a\rb\nc\r\n" gives "a\r\nb\r\nc\r\n".
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('\n')) {
            result += QLatin1String("\r\n");
        } else {
            result += c;
        }
    }
    return result;
}

QString readMemoFile(const QString &path)
{
    const platform::Result<QByteArray> bytes = platform::readFile(path);
    if (!bytes) {
        throw platform::Error(
            QStringLiteral("Cannot open file \"%1\". %2").arg(path, bytes.error()));
    }
    return memoTextFromBytes(bytes.value());
}

ProgramDescription readProgramDescription(const QString &descriptionPath)
{
    // An unreadable or missing file reads as no bytes, so every value comes back empty.
    const QByteArray bytes = platform::readFile(descriptionPath).valueOr(QByteArray());
    const auto read = [&](const QString &key) {
        return platform::profileValue(bytes, kInfoSection, key)
            .value_or(QString())
            .left(platform::kProfileValueLimit);
    };
    ProgramDescription description;
    description.Type = read(kTypeKey);
    description.Name = read(kNameKey);
    description.Tolm = read(kTolmKey);
    description.File = read(kFileKey);
    description.Screenshot = read(kScreenshotKey);
    return description;
}

void saveDescriptionFiles(const QString &folder, const ProgramDescription &description,
                          const QString &memoText)
{
    // All six texts are checked before either file is touched, so a refused character leaves both
    // files as they were.
    for (const QString *text : {&description.Type, &description.Name, &description.Tolm,
                                &description.Screenshot, &description.File, &memoText})
        requireAnsi(*text);
    const QByteArray memoBytes = platform::encodeAnsi(memoText).valueOr(QByteArray());

    const QString descriptionPath = folder + kDescriptionFileName;
    const std::vector<std::pair<QString, QString>> values = {
        {kTypeKey, description.Type}, {kNameKey, description.Name},
        {kTolmKey, description.Tolm}, {kScreenshotKey, description.Screenshot},
        {kFileKey, description.File},
    };
    // program.tolm is replaced first; if memo.tolm then fails, the new program.tolm stays written.
    if (!platform::writeProfileStrings(descriptionPath, kInfoSection, values))
        throw platform::Error(QStringLiteral("Unable to write to %1").arg(descriptionPath));

    const QString memoPath = folder + kMemoFileName;
    if (const platform::Result<void> written = platform::replaceFile(memoPath, memoBytes);
        !written) {
        // Only a failed write gives the message without a path; a failure at any other step gives
        // the path and the reason.
        if (written.failure().step == platform::ReplaceStep::Write)
            throw platform::Error(QStringLiteral("Stream write error"));
        throw platform::Error(
            QStringLiteral("Cannot create file \"%1\". %2").arg(memoPath, written.error()));
    }
}

} // namespace formats
