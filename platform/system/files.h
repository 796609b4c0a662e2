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

// A regular file open for reading any part of it, for a reader that needs only some of a file
// that may be of any size. Opens as openRegularFile does; the descriptor is closed with it.
class FileReader
{
public:
    FileReader() = default;
    ~FileReader();
    FileReader(const FileReader &) = delete;
    FileReader &operator=(const FileReader &) = delete;

    // Returns false with the system's reason, as openRegularFile gives it.
    bool open(const QString &path, QString &reason);
    // The size when it was opened.
    qint64 size() const { return m_size; }
    // Up to count bytes from offset, fewer only where the file ends. Returns false with the
    // system's reason when the file cannot be read.
    bool read(qint64 offset, qint64 count, QByteArray &bytes, QString &reason) const;

private:
    int m_fd = -1;
    qint64 m_size = 0;
};

// Closes a descriptor on every way out of a scope.
class FdCloser
{
public:
    explicit FdCloser(int fd) : m_fd(fd) {}
    ~FdCloser();
    FdCloser(const FdCloser &) = delete;
    FdCloser &operator=(const FdCloser &) = delete;
    // Hands the descriptor over: the caller closes it and checks the result.
    int release();

private:
    int m_fd;
};

// Copies bytes from one descriptor to another at their current offsets: inside the kernel
// (copy_file_range) while the two files allow it, and through one buffer from the first refusal
// on, as between file systems or from a file that the kernel cannot copy.
class DataCopier
{
public:
    DataCopier(int from, int to) : m_from(from), m_to(to) {}

    enum class Failure
    {
        None,
        Read,
        Write
    };

    // Copies size bytes, fewer only when the input ends first. Returns the count copied, or -1
    // with failure() telling which side failed and errno the system's reason.
    qint64 copy(qint64 size);
    Failure failure() const { return m_failure; }

private:
    qint64 copyThroughBuffer(qint64 size);

    int m_from;
    int m_to;
    bool m_inKernel = true;
    Failure m_failure = Failure::None;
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
    ReplacementFile(const ReplacementFile &) = delete;
    ReplacementFile &operator=(const ReplacementFile &) = delete;

    // 0 when the temporary file is open for writing, else the errno of the refusal.
    int error() const { return m_error; }
    // The temporary file, open for writing at its start; -1 after a refusal.
    int descriptor() const { return m_fd; }

    enum class Stage
    {
        Writing, // the content could not be made durable: a full disk may show only here
        Placing  // the content is complete, but could not take the target's place
    };

    // Puts the content on disk (fsync), closes it and gives it the target's place, with the
    // modification time the temporary file has then. Returns 0, or the errno with failedStage()
    // telling where; the temporary file is gone either way.
    int commit();
    Stage failedStage() const { return m_failedStage; }

private:
    int fail(Stage stage, int error);
    int replaceByRename();
    int rewriteInPlace();

    QByteArray m_target;
    QByteArray m_temporary;
    int m_fd = -1;
    int m_error = 0;
    bool m_hardLinked = false;
    Stage m_failedStage = Stage::Writing;
};

// The step of a replacement that failed: the new file could not be made or put in the target's
// place, or its content could not be written in full (as on a full disk).
enum class ReplaceStep
{
    Create,
    Write
};

// Makes a write past the file-size limit (RLIMIT_FSIZE, as set by "ulimit -f") fail with EFBIG
// like any refused write, instead of ending the process by SIGXFSZ. Called first thing in main,
// before any thread starts. The signal is caught, not ignored, so that a program started from
// here meets the limit as it would anywhere else.
void failWritesPastFileSizeLimit();

// Replaces the file at path with bytes as a ReplacementFile does. Returns nothing on success,
// else the system's reason, with the failed step in failedStep when given; the previous file is
// then as it was and nothing is left behind.
std::optional<QString> replaceFile(const QString &path, const QByteArray &bytes,
                                   ReplaceStep *failedStep = nullptr);

} // namespace platform
