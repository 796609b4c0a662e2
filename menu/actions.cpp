#include "actions.h"

#include "platform/system/text.h"

namespace menu {

QString FolderPart(const QString &path)
{
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString FileNamePart(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QStringList DiscInformationText(const QString &title)
{
    return {QStringLiteral("Сборник:"),          title, QString(), QString(), QString(),
            QStringLiteral("Посетите наш сайт:")};
}

bool isAboutSwitch(const QString &argument)
{
    // Double quotes only group blanks into one argument and are dropped, as the command lines
    // that discs are made for treat them. Only a to z change case: other letters (accented,
    // Cyrillic) keep theirs, so "/аBOUT" stays apart.
    return platform::upperAscii(QString(argument).remove(QLatin1Char('"'))) ==
           QLatin1String("/ABOUT");
}

} // namespace menu
