/*
 * Helpers for the editor's main window: the Save button's enabled rule, the filtering of a folder
 * listing into file names and the deletion of a file. Each reads only its arguments and keeps no
 * state of its own.
 */
#include "editorstate.h"

#include "formats/description.h"
#include "platform/picture/picture.h"
#include "platform/system/files.h"

#include <QFile>
#include <QFileInfo>
#include <QWidget>
#include <vector>

namespace editor {

bool saveAllowed(const EditorState &state)
{
    // Short-circuits, so the file system is consulted only when both flags hold.
    if (!state.DescriptionChanged || !state.FolderOnDisk)
        return false;
    // CurrentFolder ends in "/", so plain concatenation gives the file's path.
    return platform::fileExists(state.CurrentFolder + formats::kDescriptionFileName);
}

void UpdateSaveButton(const EditorState &state, QWidget &btSave)
{
    btSave.setEnabled(saveAllowed(state));
}

QStringList ListFolderFiles(const std::vector<platform::FolderEntry> &entries, bool PicturesOnly)
{
    QStringList names;
    for (const platform::FolderEntry &entry : entries) {
        if (entry.isFolder)
            continue;
        // Exact comparison, so names differing only in letter case stay in the list.
        if (entry.name == formats::kDescriptionFileName || entry.name == formats::kMemoFileName)
            continue;
        if (PicturesOnly && !platform::IsPictureFile(entry.name))
            continue;
        names.append(entry.name);
    }
    return names;
}

bool deleteFile(const QString &path)
{
    const QFileInfo info(path);
    // isFile is false for folders and missing paths, so neither is removed.
    if (!info.isFile() || platform::isReadOnly(path))
        return false;
    return QFile::remove(path);
}

} // namespace editor
