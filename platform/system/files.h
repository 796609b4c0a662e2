#pragma once

#include "platform/system/result.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

// The path with one "/" appended unless it already ends in "/"; the empty path gives "/".
QString AddSlash(const QString &path);

// True for an entry that exists, is not a folder, and whose modification time in local time
// falls in the years 1980 to 2107 (the range the original platform's file dates can hold).
// Letter case is the file system's; no wildcard is ever expanded.
bool fileExists(const QString &path);

// The size in bytes; fails for a missing path or a folder.
Result<qint64> fileSize(const QString &path);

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
// files is listed in about the time its names take to read. Fails when the folder cannot be read.
Result<std::vector<FolderEntry>> listFolder(const QString &folder);

struct FolderIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
};

// Device and inode of a folder; fails when it cannot be read or is no folder.
Result<FolderIdentity> folderIdentity(const QString &folder);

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
// Cyrillic). Fails when the folder cannot be read.
Result<FolderScan> scanFolder(const QString &folder, QStringView wantedName);

// A descriptor that its owner closes on every way out, unless handed over by release().
class FileDescriptor
{
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(FileDescriptor &&other) noexcept : m_fd(other.release()) {}
    FileDescriptor &operator=(FileDescriptor &&other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    ~FileDescriptor();
    Q_DISABLE_COPY(FileDescriptor)

    // -1 when it holds none.
    int get() const { return m_fd; }
    // Hands the descriptor over: the caller closes it and checks the result.
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd = -1;
};

// A descriptor open for reading on a regular file; fails with the system's reason for a path
// that cannot be opened or names no regular file. Opening never waits on a pipe or device.
Result<FileDescriptor> openRegularFile(const QString &path);

// The whole content of a regular file. Fails with the system's reason when the path cannot be
// opened or read or names no regular file (a folder, a pipe, a device).
Result<QByteArray> readFile(const QString &path);

// A regular file open for reading any part of it, for a reader that needs only some of a file
// that may be of any size. Opens as openRegularFile does; the descriptor is closed with it.
class FileReader
{
public:
    FileReader() = default;
    Q_DISABLE_COPY_MOVE(FileReader)

    // Fails with the system's reason, as openRegularFile gives it.
    Result<void> open(const QString &path);
    // The size when it was opened.
    qint64 size() const { return m_size; }
    // Up to count bytes from offset, fewer only where the file ends. Fails with the system's
    // reason when the file cannot be read.
    Result<QByteArray> read(qint64 offset, qint64 count) const;

private:
    FileDescriptor m_fd;
    qint64 m_size = 0;
};

// Copies bytes from one descriptor to another at their current offsets: inside the kernel
// (copy_file_range) while the two files allow it, and through one buffer from the first refusal
// on, as between file systems or from a file that the kernel cannot copy.
class DataCopier
{
public:
    DataCopier(int from, int to) : m_from(from), m_to(to) {}

    // Copies size bytes, fewer only when the input ends first. Returns the count copied, or
    // fails with the system's reason and the side that failed (ReplaceStep::Read or Write).
    Result<qint64> copy(qint64 size);

private:
    Result<qint64> copyThroughBuffer(qint64 size);

    int m_from;
    int m_to;
    bool m_inKernel = true;
    std::vector<char> m_buffer;
};

// The new content of a file, written beside it under a temporary name and put in its place only
// by commit(), so that a failed write leaves the previous file as it was and nothing behind.
// What the path leads to is replaced: a symbolic link stays a link, and a file with further
// hard links is rewritten in place from the finished temporary file, so that every name shows
// the new content. That rewrite first reserves the space for the new content on the file itself,
// so a disk too full for it refuses before the file changes; only a failure of the device during
// the rewrite can leave it part way. Where the file system cannot reserve space that way (a
// copy-on-write one, or one without the call), the file is replaced by rename as if it had no
// further names: those keep the old content. An existing file keeps its permissions (and, for
// root, its owner). An existing folder, an entry that is not a regular file, and a read-only file
// (no write bit for anyone, refused even for root) are refused.
// The temporary name fits NAME_MAX whatever the length of the target's name.
class ReplacementFile
{
public:
    // newFileMode: the permissions of a file that does not exist yet; without it, an ordinary
    // file's under the process's umask.
    explicit ReplacementFile(const QString &path, std::optional<unsigned> newFileMode = {});
    ~ReplacementFile();
    Q_DISABLE_COPY_MOVE(ReplacementFile)

    // Whether the temporary file is open for writing; else the system's reason for the refusal,
    // at ReplaceStep::Create.
    Result<void> opened() const;
    // The temporary file, open for writing at its start; -1 after a refusal.
    int descriptor() const { return m_fd; }

    // Puts the content on disk (fsync), closes it and gives it the target's place, with the
    // modification time the temporary file has then. Fails with the system's reason and the step:
    // Write where the content could not be made durable (a full disk may show only here), Create
    // where the complete content could not take the target's place. The temporary file is gone
    // either way.
    Result<void> commit();

private:
    void discard();
    Failure fail(ReplaceStep step, int error);
    Result<void> replaceByRename();
    Result<void> rewriteInPlace();

    QByteArray m_target;
    QByteArray m_temporary;
    int m_fd = -1;
    int m_error = 0;
    bool m_hardLinked = false;
};

// Makes a write past the file-size limit (RLIMIT_FSIZE, as set by "ulimit -f") fail with EFBIG
// like any refused write, instead of ending the process by SIGXFSZ. Called first thing in main,
// before any thread starts. The signal is caught, not ignored, so that a program started from
// here meets the limit as it would anywhere else.
void failWritesPastFileSizeLimit();

// Replaces the file at path with bytes as a ReplacementFile does. Fails with the system's reason
// and the step (Create or Write); the previous file is then as it was and nothing is left behind.
Result<void> replaceFile(const QString &path, const QByteArray &bytes);

} // namespace platform
