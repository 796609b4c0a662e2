#include "actions.h"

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
    QString upper = argument;
    upper.remove(QLatin1Char('"'));
    for (QChar &c : upper) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    }
    return upper == QLatin1String("/ABOUT");
}

} // namespace menu
