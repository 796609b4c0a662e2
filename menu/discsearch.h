#pragma once

#include <QString>
#include <QStringList>

namespace menu {

// The start folder (unchanged) and every folder below it, breadth-first in the order the file
// system lists them. Hidden and system folders and everything below them are left out, a folder
// that cannot be read contributes nothing below it, and a folder already listed (same device and
// inode, as through a link back into the tree) is not listed again.
QStringList ListAllFolders(const QString &startFolder);

// The full path of fileName in every folder of the walk that holds it, in walk order, with the
// name as given. Never fails.
QStringList FindDescriptionFiles(const QString &startFolder, const QString &fileName);

} // namespace menu
