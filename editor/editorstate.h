#pragma once

#include "platform/system/files.h"

#include <QString>
#include <QStringList>
#include <vector>

class QWidget;

namespace editor {

// What the editor keeps between two events, for the one main window.
struct EditorState
{
    // The selected folder with one trailing "/": the base of every path the editor builds.
    QString CurrentFolder;
    // CurrentFolder followed by "memo.tolm".
    QString MemoFileName;
    // The picture field's text when that field last received the focus.
    QString ScreenshotOnEnter;
    // The fields may differ from what was last loaded or saved.
    bool DescriptionChanged = false;
    // False while the tree's selection has no folder on disk (the computer, no selection):
    // there is then nowhere to read or write a description.
    bool FolderOnDisk = false;
};

// Save is offered exactly when the description counts as modified and the current folder
// already holds a description file. While the flag is false the file system is not consulted.
bool saveAllowed(const EditorState &state);

// Gives btSave the enabled state of saveAllowed(). Called right after every assignment of
// DescriptionChanged and nowhere else.
void UpdateSaveButton(const EditorState &state, QWidget &btSave);

// The bare names of the files in a folder's listing, in the file system's order. Folders and the
// two description files ("program.tolm" and "memo.tolm", letter case counting) are left out;
// with PicturesOnly, so is every name that is no picture kind. A folder that cannot be listed
// has an empty listing and gives an empty list. The folder load builds both of its lists from
// one listing.
QStringList ListFolderFiles(const std::vector<platform::FolderEntry> &entries, bool PicturesOnly);

// Deletes a file as the original platform does: true when it was deleted. A folder and a
// read-only file (no write permission bit for anyone, also for root) are not deleted.
bool deleteFile(const QString &path);

} // namespace editor
