#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <optional>
#include <vector>

namespace platform {

// The path with one "/" appended unless it already ends in "/"; the empty path gives "/".
QString AddSlash(const QString &path);

// True for an entry that exists, is not a folder, and whose modification time in local time
// falls in the years 1980 to 2107 (the range the original platform's file dates can hold).
// Letter case is the file system's; no wildcard is ever expanded.
bool fileExists(const QString &path);

// The size in bytes, or -1 for a missing path or a folder.
qint64 fileSize(const QString &path);

// A file counts as read-only when no one has the write permission bit, also for root.
bool isReadOnly(const QString &path);

// The full path of a path, relative parts resolved against the current folder; links are not
// resolved.
QString fullPath(const QString &path);

// The folder of the running program's own file, links resolved, ending with one "/".
QString applicationFolder();

struct FolderEntry
{
    QString name;
    bool isFolder = false; // a folder, or a link to one
    // A name beginning with "."; for a folder on FAT and exFAT also the DOS attribute.
    bool hidden = false;
    // For a folder, the DOS system attribute where the file system keeps one.
    bool system = false;
    quint64 device = 0; // of the entry's target, so a walk can tell a folder seen before
    quint64 inode = 0;
};

// The entries of one folder in the order the file system gives them, "." and ".." left out.
// Only links and entries of unknown type are looked up one by one, and DOS attributes are read
// for folders only (the entries that are left out for them), so that a folder of many thousand
// files is listed in about the time its names take to read. Returns false, with no entries, when
// the folder cannot be read.
bool listFolder(const QString &folder, std::vector<FolderEntry> &entries);

// Device and inode of a folder; false when it cannot be read.
bool folderIdentity(const QString &folder, quint64 &device, quint64 &inode);

// One folder as a walk of the folder tree needs it.
struct FolderScan
{
    quint64 device = 0; // of the folder itself
    quint64 inode = 0;
    std::vector<FolderEntry> folders; // its sub-folders (links to folders included), in order
    bool holdsWantedName = false;     // an entry's name equals the wanted name, case ignored
};

// Lists the sub-folders of one folder, looking at the other entries' names only, and notes
// whether an entry of any kind is named wantedName with letter case ignored (Latin and
// Cyrillic). Returns false, with an empty scan, when the folder cannot be read.
bool scanFolder(const QString &folder, QStringView wantedName, FolderScan &scan);

// A descriptor open for reading on a regular file, or -1 with the system's reason for a path
// that cannot be opened or names no regular file; opening never waits on a pipe or device. The
// caller closes it.
int openRegularFile(const QString &path, QString &reason);

// The whole content of a regular file. Returns false with the system's reason when the path
// cannot be opened or read or names no regular file (a folder, a pipe, a device).
bool readFile(const QString &path, QByteArray &bytes, QString &reason);

// Replaces the file at path with bytes: they are written to a temporary file in the same folder,
// which takes the place of the target only once complete and keeps the target's permissions. A
// read-only target (no write bit for anyone) is refused even for root. Returns nothing on
// success, else the system's reason; the previous file is then as it was and nothing is left
// behind.
std::optional<QString> replaceFile(const QString &path, const QByteArray &bytes);

} // namespace platform
