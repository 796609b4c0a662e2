#include "description.h"

namespace formats {

QString ReadIniString(const QString &, const QString &, const QString &defaultValue,
                      const QString &)
{
    return defaultValue;
}

bool ReadDiscTitle(QString &discTitle, const QString &)
{
    discTitle.clear();
    return false;
}

QString TitleShown(bool iniExists, const QString &discTitle)
{
    return iniExists ? discTitle : kBuiltInTitle;
}

QString DescriptionValuePath(const QString &descriptionFolder, const QString &value)
{
    return descriptionFolder + QString(value).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString memoTextFromBytes(const QByteArray &)
{
    return {};
}

QString readMemoFile(const QString &)
{
    return {};
}

ProgramDescription readProgramDescription(const QString &)
{
    return {};
}

void saveDescriptionFiles(const QString &, const ProgramDescription &, const QString &) {}

} // namespace formats
