#pragma once

#include <QString>
#include <QStringList>

namespace menu {

// Everything up to and including the last "/"; empty when the path holds none.
QString FolderPart(const QString &path);

// Everything after the last "/"; the whole path when it holds none.
QString FileNamePart(const QString &path);

// The six lines of the disc information: "Сборник:", the title, an empty line, the makers' line
// (empty), an empty line and "Посетите наш сайт:".
QStringList DiscInformationText(const QString &title);

// True when the argument, with only the letters a to z made capitals, equals "/ABOUT".
bool isAboutSwitch(const QString &argument);

} // namespace menu
