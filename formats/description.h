#pragma once

#include "platform/system/files.h"

#include <QString>

namespace formats {

inline const QString kDescriptionFileName = QStringLiteral("program.tolm");
inline const QString kMemoFileName = QStringLiteral("memo.tolm");
inline const QString kDiscTitleFileName = QStringLiteral("autorun.ini");
inline const QString kBuiltInTitle = QStringLiteral("The VELLIX (Quorvane Collection)");

// program.tolm's section and its keys, as the menu reads them and the editor writes them.
inline const QString kInfoSection = QStringLiteral("Info");
inline const QString kTypeKey = QStringLiteral("Type");
inline const QString kNameKey = QStringLiteral("Name");
inline const QString kTolmKey = QStringLiteral("Tolm");
inline const QString kFileKey = QStringLiteral("File");
inline const QString kScreenshotKey = QStringLiteral("Screenshot");

// The five values of one program.tolm.
struct ProgramDescription
{
    QString Type, Name, Tolm, File, Screenshot;
};

// One value of an INI file, read afresh from the file at every call. Never fails: a missing or
// unreadable file, section or key gives the default. The value is cut after 2047 characters.
QString ReadIniString(const QString &section, const QString &key, const QString &defaultValue,
                      const QString &fileName);

// Sets discTitle to "name" of section "autorun" of autorun.ini in programFolder and returns
// whether that file exists (existence taken before reading).
bool ReadDiscTitle(QString &discTitle,
                   const QString &programFolder = platform::applicationFolder());

// The title rule: discTitle when autorun.ini exists (even empty), else kBuiltInTitle.
QString TitleShown(bool iniExists, const QString &discTitle);

// A "File" or "Screenshot" value joined to the description's folder (which ends with "/").
// Discs are made for a platform whose separator is "\", so each "\" in the value reads as "/";
// nothing else is changed.
QString DescriptionValuePath(const QString &descriptionFolder, const QString &value);

// The memo text of a memo.tolm's bytes: every line end made CR LF (CR LF stays, a lone CR and a
// lone LF each become CR LF). The text ends at the first NUL byte, as the memo shows it.
QString memoTextFromBytes(const QByteArray &bytes);

// The whole text of memo.tolm as memoTextFromBytes gives it; throws platform::Error
// "Cannot open file \"%s\". %s" when it cannot be opened or read.
QString readMemoFile(const QString &path);

// The five values as the editor reads them (empty for a missing file, section or key).
ProgramDescription readProgramDescription(const QString &descriptionPath);

// The editor's save, file side: program.tolm in folder (keys "Type", "Name", "Tolm",
// "Screenshot", "File" in section "Info"; in an existing file present keys keep their place,
// missing ones are added at the end of the section and everything else is kept), then memo.tolm
// with memoText written unchanged. folder ends with "/". Every text is checked against
// Windows-1251 before anything is written. Each file is replaced whole, only once complete.
// Throws platform::Error: the refused character's message; "Unable to write to %s" (%s = folder +
// "program.tolm"); for memo.tolm "Cannot create file \"%s\". %s" when it cannot be created and
// "Stream write error" when its content cannot be written in full (a full disk).
void saveDescriptionFiles(const QString &folder, const ProgramDescription &description,
                          const QString &memoText);

} // namespace formats
