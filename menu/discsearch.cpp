#include "discsearch.h"

namespace menu {

QStringList ListAllFolders(const QString &startFolder)
{
    return {startFolder};
}

QStringList FindDescriptionFiles(const QString &, const QString &)
{
    return {};
}

} // namespace menu
