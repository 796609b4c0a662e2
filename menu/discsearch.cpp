#include "discsearch.h"

#include "platform/system/files.h"

#include <unordered_set>
#include <vector>

namespace menu {

namespace {

struct FolderId
{
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const FolderId &) const = default;
};

struct FolderIdHash
{
    std::size_t operator()(const FolderId &id) const noexcept
    {
        return std::hash<quint64>()(id.inode * 0x9E3779B97F4A7C15ULL ^ id.device);
    }
};

// The breadth-first walk. visit(path, scan) is called for every folder that could be read, in
// walk order; the walk list is returned.
template <typename Visit>
QStringList walkFolders(const QString &startFolder, QStringView wantedName, Visit visit)
{
    QStringList walk{startFolder};
    // How each listed folder looked from its parent's listing; a mount point looks different
    // from inside, and that view is checked again when it is read.
    std::vector<FolderId> listedAs{FolderId{}};
    std::unordered_set<FolderId, FolderIdHash> seen;
    for (qsizetype position = 0; position < walk.size(); ++position) {
        const platform::Result<platform::FolderScan> read =
            platform::scanFolder(walk[position], wantedName);
        if (!read)
            continue;
        const platform::FolderScan &scan = read.value();
        const FolderId self{scan.device, scan.inode};
        const FolderId listed = listedAs[static_cast<std::size_t>(position)];
        if (position == 0 || self != listed) {
            if (!seen.insert(self).second && position != 0)
                continue;
        }
        visit(walk[position], scan);
        const QString base = platform::AddSlash(walk[position]);
        for (const platform::FolderEntry &entry : scan.folders) {
            if (entry.hidden || entry.system)
                continue;
            // A link back into the tree would make the walk endless.
            const FolderId id{entry.device, entry.inode};
            if (!seen.insert(id).second)
                continue;
            walk.append(base + entry.name);
            listedAs.push_back(id);
        }
    }
    return walk;
}

} // namespace

QStringList ListAllFolders(const QString &startFolder)
{
    return walkFolders(startFolder, {}, [](const QString &, const platform::FolderScan &) {});
}

QStringList FindDescriptionFiles(const QString &startFolder, const QString &fileName)
{
    QStringList result;
    // A folder's listing tells whether it can hold the file, so only such folders are probed.
    // A name with a folder part in it could lie anywhere, so every folder is probed then.
    const bool probeAll = fileName.contains(QLatin1Char('/'));
    walkFolders(startFolder, probeAll ? QStringView() : QStringView(fileName),
                [&](const QString &folder, const platform::FolderScan &scan) {
                    if (!probeAll && !scan.holdsWantedName)
                        return;
                    const QString probe = platform::AddSlash(folder) + fileName;
                    if (platform::fileExists(probe))
                        result.append(platform::fullPath(probe));
                });
    return result;
}

} // namespace menu
