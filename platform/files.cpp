#include "files.h"

#include "error.h"
#include "text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr long kMsdosMagic = 0x4d44;
constexpr long kExfatMagic = 0x2011BAB0;

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

bool keepsDosAttributes(int dirFd)
{
    struct statfs info
    {
    };
    if (fstatfs(dirFd, &info) != 0)
        return false;
    return info.f_type == kMsdosMagic || static_cast<long>(info.f_type) == kExfatMagic;
}

quint32 dosAttributes(int dirFd, const char *name)
{
    const int fd = openat(dirFd, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 0;
    __u32 attributes = 0;
    if (ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attributes) != 0)
        attributes = 0;
    close(fd);
    return attributes;
}

bool isDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Closes a descriptor on every path out of a function.
class FdCloser
{
public:
    explicit FdCloser(int fd) : m_fd(fd) {}
    ~FdCloser()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FdCloser(const FdCloser &) = delete;
    FdCloser &operator=(const FdCloser &) = delete;
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// Compares a native name with the wanted name ignoring letter case. Most callers want an ASCII
// name, which needs no decoding of every entry.
class NameMatcher
{
public:
    explicit NameMatcher(QStringView wanted)
        : m_wanted(wanted.toString()), m_native(QFile::encodeName(m_wanted))
    {
        for (const QChar c : wanted)
            m_ascii = m_ascii && c.unicode() < 0x80;
    }

    bool matches(const char *name) const
    {
        if (m_wanted.isEmpty())
            return false;
        if (m_ascii) {
            return std::strlen(name) == static_cast<std::size_t>(m_native.size()) &&
                   strcasecmp(name, m_native.constData()) == 0;
        }
        return equalIgnoringCase(QFile::decodeName(name), m_wanted);
    }

private:
    QString m_wanted;
    QByteArray m_native;
    bool m_ascii = true;
};

// Calls visit for every entry of an open folder but "." and "..", in the file system's order.
// The listing is read in large blocks straight from the kernel: a walk of a whole disc, and a
// folder of many thousand entries, spend their time in these calls.
template <typename Visit> void forEachEntry(int fd, Visit &&visit)
{
    alignas(dirent64) char buffer[32768];
    for (;;) {
        const ssize_t got = getdents64(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        for (ssize_t offset = 0; offset < got;) {
            const auto *entry = reinterpret_cast<const dirent64 *>(buffer + offset);
            offset += entry->d_reclen;
            if (!isDotOrDotDot(entry->d_name))
                visit(*entry);
        }
    }
}

// Whether an entry of the open folder is a folder or a link to one, with the device and inode of
// what it leads to. The type from the listing answers for plain files and folders, which spares
// a stat for each; only links and entries of unknown type are looked up, through the link.
bool lookUpEntry(int fd, const dirent64 &entry, dev_t folderDevice, FolderEntry &item)
{
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) {
        item.device = static_cast<quint64>(folderDevice);
        item.inode = static_cast<quint64>(entry.d_ino);
        return entry.d_type == DT_DIR;
    }
    struct stat info
    {
    };
    if (fstatat(fd, entry.d_name, &info, 0) != 0)
        return false;
    item.device = static_cast<quint64>(info.st_dev);
    item.inode = static_cast<quint64>(info.st_ino);
    return S_ISDIR(info.st_mode);
}

void readDosAttributes(int dirFd, const char *name, FolderEntry &item)
{
    const quint32 attributes = dosAttributes(dirFd, name);
    item.hidden = item.hidden || (attributes & ATTR_HIDDEN) != 0;
    item.system = (attributes & ATTR_SYS) != 0;
}

bool writeAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<std::size_t>(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

} // namespace

QString AddSlash(const QString &path)
{
    if (path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}

bool fileExists(const QString &path)
{
    if (path.isEmpty())
        return false;
    struct stat info
    {
    };
    if (stat(nativePath(path).constData(), &info) != 0 || S_ISDIR(info.st_mode))
        return false;
    const time_t modified = info.st_mtim.tv_sec;
    struct tm local
    {
    };
    if (localtime_r(&modified, &local) == nullptr)
        return false;
    const int year = local.tm_year + 1900;
    return year >= 1980 && year <= 2107;
}

qint64 fileSize(const QString &path)
{
    struct stat info
    {
    };
    if (path.isEmpty() || stat(nativePath(path).constData(), &info) != 0 || S_ISDIR(info.st_mode))
        return -1;
    return static_cast<qint64>(info.st_size);
}

bool isReadOnly(const QString &path)
{
    struct stat info
    {
    };
    if (stat(nativePath(path).constData(), &info) != 0)
        return false;
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

QString fullPath(const QString &path)
{
    if (path.isEmpty())
        return path;
    const bool trailingSlash = path.endsWith(QLatin1Char('/'));
    QString full =
        QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
    if (trailingSlash)
        full = AddSlash(full);
    return full;
}

QString applicationFolder()
{
    return AddSlash(QCoreApplication::applicationDirPath());
}

bool listFolder(const QString &folder, std::vector<FolderEntry> &entries)
{
    entries.clear();
    const QByteArray native = nativePath(folder.isEmpty() ? QStringLiteral("/") : folder);
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const FdCloser closer(fd);
    struct stat self
    {
    };
    if (fstat(fd, &self) != 0)
        return false;
    const bool dosAttributesKept = keepsDosAttributes(fd);
    forEachEntry(fd, [&](const dirent64 &entry) {
        FolderEntry item;
        item.name = QFile::decodeName(entry.d_name);
        item.hidden = entry.d_name[0] == '.';
        item.isFolder = lookUpEntry(fd, entry, self.st_dev, item);
        if (item.isFolder && dosAttributesKept)
            readDosAttributes(fd, entry.d_name, item);
        entries.push_back(std::move(item));
    });
    return true;
}

bool folderIdentity(const QString &folder, quint64 &device, quint64 &inode)
{
    struct stat info
    {
    };
    if (stat(nativePath(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    device = static_cast<quint64>(info.st_dev);
    inode = static_cast<quint64>(info.st_ino);
    return true;
}

bool scanFolder(const QString &folder, QStringView wantedName, FolderScan &scan)
{
    scan.folders.clear();
    scan.holdsWantedName = false;
    scan.device = scan.inode = 0;
    const QByteArray native = nativePath(folder.isEmpty() ? QStringLiteral("/") : folder);
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const FdCloser closer(fd);
    struct stat self
    {
    };
    if (fstat(fd, &self) != 0)
        return false;
    scan.device = static_cast<quint64>(self.st_dev);
    scan.inode = static_cast<quint64>(self.st_ino);

    // A walk meets one file system for thousands of folders in a row: ask for its kind only when
    // the device changes.
    thread_local dev_t lastDevice = 0;
    thread_local bool lastKeepsDos = false;
    thread_local bool lastKnown = false;
    if (!lastKnown || lastDevice != self.st_dev) {
        lastKeepsDos = keepsDosAttributes(fd);
        lastDevice = self.st_dev;
        lastKnown = true;
    }
    const bool dosAttributesKept = lastKeepsDos;
    const NameMatcher wanted(wantedName);

    forEachEntry(fd, [&](const dirent64 &entry) {
        if (!scan.holdsWantedName && wanted.matches(entry.d_name))
            scan.holdsWantedName = true;
        // Plain files are never looked up: their type from the listing is enough.
        if (entry.d_type != DT_DIR && entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN)
            return;
        FolderEntry item;
        if (!lookUpEntry(fd, entry, self.st_dev, item))
            return;
        item.isFolder = true;
        item.name = QFile::decodeName(entry.d_name);
        item.hidden = entry.d_name[0] == '.';
        if (dosAttributesKept)
            readDosAttributes(fd, entry.d_name, item);
        scan.folders.push_back(std::move(item));
    });
    return true;
}

int openRegularFile(const QString &path, QString &reason)
{
    // Non-blocking, so that a pipe in the place of a file cannot stop the program.
    const int descriptor = ::open(nativePath(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        reason = systemErrorText(errno);
        return -1;
    }
    struct stat info
    {
    };
    int refusal = 0;
    if (fstat(descriptor, &info) != 0)
        refusal = errno;
    else if (!S_ISREG(info.st_mode))
        refusal = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    if (refusal != 0) {
        ::close(descriptor);
        reason = systemErrorText(refusal);
        return -1;
    }
    // Reads from a regular file never wait, but the caller expects ordinary blocking reads.
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    return descriptor;
}

bool readFile(const QString &path, QByteArray &bytes, QString &reason)
{
    bytes.clear();
    const int descriptor = openRegularFile(path, reason);
    const FdCloser closer(descriptor);
    if (descriptor < 0)
        return false;
    struct stat info
    {
    };
    if (fstat(descriptor, &info) != 0) {
        reason = systemErrorText(errno);
        return false;
    }
    QByteArray content;
    if (info.st_size > 0)
        content.reserve(static_cast<qsizetype>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            reason = systemErrorText(errno);
            return false;
        }
        if (got == 0)
            break;
        content.append(buffer, static_cast<qsizetype>(got));
    }
    bytes = std::move(content);
    return true;
}

std::optional<QString> replaceFile(const QString &path, const QByteArray &bytes)
{
    QString target = path;
    // A link stays a link: the file it leads to is replaced.
    const QFileInfo info(path);
    if (info.isSymLink()) {
        const QString resolved = info.canonicalFilePath();
        if (!resolved.isEmpty())
            target = resolved;
    }
    const QByteArray nativeTarget = nativePath(target);
    struct stat existing
    {
    };
    const bool exists = ::stat(nativeTarget.constData(), &existing) == 0;
    if (!exists && errno != ENOENT)
        return systemErrorText(errno);
    if (exists) {
        if (S_ISDIR(existing.st_mode))
            return systemErrorText(EISDIR);
        if (!S_ISREG(existing.st_mode))
            return systemErrorText(EINVAL);
        if ((existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            return systemErrorText(EACCES);
    }

    const QString folder = QFileInfo(target).absolutePath();
    const QString baseName = QFileInfo(target).fileName();
    // The temporary name begins with "." so that a folder listing that looks at it meanwhile
    // takes it for a hidden file.
    int fd = -1;
    QByteArray temporary;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = nativePath(AddSlash(folder) + QLatin1Char('.') + baseName + QLatin1Char('.') +
                               QString::number(QRandomGenerator::global()->generate(), 36) +
                               QStringLiteral(".tmp"));
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return systemErrorText(errno);
    }
    if (fd < 0)
        return systemErrorText(EEXIST);

    FdCloser closer(fd);
    int failure = 0;
    if (exists) {
        // Keeping the mode and owner is best effort: FAT and exFAT refuse what they cannot hold,
        // and only root may give the file back to its owner.
        [[maybe_unused]] const int modeKept = fchmod(fd, existing.st_mode & 07777);
        if (geteuid() == 0) {
            [[maybe_unused]] const int ownerKept = fchown(fd, existing.st_uid, existing.st_gid);
        }
    }
    if (failure == 0 && !writeAll(fd, bytes.constData(), bytes.size()))
        failure = errno;
    if (failure == 0 && fsync(fd) != 0)
        failure = errno;
    if (failure == 0 && ::close(closer.release()) != 0)
        failure = errno;
    if (failure == 0 && ::rename(temporary.constData(), nativeTarget.constData()) != 0)
        failure = errno;
    if (failure != 0) {
        ::unlink(temporary.constData());
        return systemErrorText(failure);
    }
    return std::nullopt;
}

} // namespace platform
