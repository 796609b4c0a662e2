#include "platform/system/files.h"

#include "platform/system/error.h"
#include "platform/system/text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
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

Result<qint64> fileSize(const QString &path)
{
    struct stat info
    {
    };
    if (path.isEmpty())
        return Failure{systemErrorText(ENOENT)};
    if (stat(nativePath(path).constData(), &info) != 0)
        return Failure{systemErrorText(errno)};
    if (S_ISDIR(info.st_mode))
        return Failure{systemErrorText(EISDIR)};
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

namespace {

// A descriptor open on the folder (the empty path is the root), with the folder's own status.
Result<FileDescriptor> openFolder(const QString &folder, struct stat &self)
{
    const QByteArray native = nativePath(folder.isEmpty() ? QStringLiteral("/") : folder);
    FileDescriptor descriptor(::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (descriptor.get() < 0 || fstat(descriptor.get(), &self) != 0)
        return Failure{systemErrorText(errno)};
    return descriptor;
}

} // namespace

Result<std::vector<FolderEntry>> listFolder(const QString &folder)
{
    struct stat self
    {
    };
    Result<FileDescriptor> opened = openFolder(folder, self);
    if (!opened)
        return opened.failure();
    const FileDescriptor descriptor = std::move(opened).value();
    const int fd = descriptor.get();
    std::vector<FolderEntry> entries;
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
    return entries;
}

Result<FolderIdentity> folderIdentity(const QString &folder)
{
    struct stat info
    {
    };
    if (stat(nativePath(folder).constData(), &info) != 0)
        return Failure{systemErrorText(errno)};
    if (!S_ISDIR(info.st_mode))
        return Failure{systemErrorText(ENOTDIR)};
    return FolderIdentity{static_cast<quint64>(info.st_dev), static_cast<quint64>(info.st_ino)};
}

Result<FolderScan> scanFolder(const QString &folder, QStringView wantedName)
{
    struct stat self
    {
    };
    Result<FileDescriptor> opened = openFolder(folder, self);
    if (!opened)
        return opened.failure();
    const FileDescriptor descriptor = std::move(opened).value();
    const int fd = descriptor.get();
    FolderScan scan;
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
    return scan;
}

FileDescriptor::~FileDescriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

Result<FileDescriptor> openRegularFile(const QString &path)
{
    // Non-blocking, so that a pipe in the place of a file cannot stop the program.
    FileDescriptor descriptor(
        ::open(nativePath(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (descriptor.get() < 0)
        return Failure{systemErrorText(errno)};
    struct stat info
    {
    };
    if (fstat(descriptor.get(), &info) != 0)
        return Failure{systemErrorText(errno)};
    if (!S_ISREG(info.st_mode))
        return Failure{systemErrorText(S_ISDIR(info.st_mode) ? EISDIR : EINVAL)};
    // Reads from a regular file never wait, but the caller expects ordinary blocking reads.
    fcntl(descriptor.get(), F_SETFL, fcntl(descriptor.get(), F_GETFL) & ~O_NONBLOCK);
    return descriptor;
}

Result<QByteArray> readFile(const QString &path)
{
    FileReader file;
    if (const Result<void> opened = file.open(path); !opened)
        return opened.failure();
    // To the end, wherever it is now: a file may have grown since it was opened, and some
    // (those of /proc) show no size at all.
    return file.read(0, std::numeric_limits<qint64>::max());
}

Result<void> FileReader::open(const QString &path)
{
    Result<FileDescriptor> descriptor = openRegularFile(path);
    if (!descriptor)
        return descriptor.failure();
    struct stat info
    {
    };
    if (fstat(descriptor.value().get(), &info) != 0)
        return Failure{systemErrorText(errno)};
    m_fd = std::move(descriptor).value();
    m_size = static_cast<qint64>(info.st_size);
    return {};
}

Result<QByteArray> FileReader::read(qint64 offset, qint64 count) const
{
    if (m_fd.get() < 0)
        return Failure{systemErrorText(EBADF)};
    if (offset < 0 || count <= 0)
        return QByteArray();
    count = qMin<qint64>(count, std::numeric_limits<qsizetype>::max() / 2);
    QByteArray content;
    // Only what the file holds is reserved, whatever the caller asked for.
    if (offset < m_size)
        content.reserve(static_cast<qsizetype>(qMin(count, m_size - offset)));
    char buffer[65536];
    while (count > 0) {
        const auto wanted = static_cast<std::size_t>(qMin<qint64>(count, sizeof buffer));
        const ssize_t got = ::pread(m_fd.get(), buffer, wanted, static_cast<off_t>(offset));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return Failure{systemErrorText(errno)};
        }
        if (got == 0)
            break;
        content.append(buffer, static_cast<qsizetype>(got));
        offset += got;
        count -= got;
    }
    return content;
}

Result<qint64> DataCopier::copy(qint64 size)
{
    qint64 done = 0;
    while (done < size && m_inKernel) {
        const ssize_t got = ::copy_file_range(m_from, nullptr, m_to, nullptr,
                                              static_cast<std::size_t>(size - done), 0);
        if (got < 0 && errno == EINTR)
            continue;
        // Any refusal (another file system, a kind of file the kernel does not copy, and real
        // failures too) hands over to plain reads and writes, which then say which side failed.
        // An end of input is confirmed there as well: some files report none to the kernel.
        if (got <= 0) {
            m_inKernel = false;
            break;
        }
        done += got;
    }
    if (done == size)
        return done;
    const Result<qint64> rest = copyThroughBuffer(size - done);
    if (!rest)
        return rest.failure();
    return done + rest.value();
}

Result<qint64> DataCopier::copyThroughBuffer(qint64 size)
{
    if (m_buffer.size() < static_cast<std::size_t>(size))
        m_buffer.resize(static_cast<std::size_t>(size));
    qint64 done = 0;
    while (done < size) {
        const ssize_t got = ::read(m_from, m_buffer.data(), static_cast<std::size_t>(size - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return Failure{systemErrorText(errno), ReplaceStep::Read};
        if (got == 0)
            break;
        if (!writeAll(m_to, m_buffer.data(), got))
            return Failure{systemErrorText(errno), ReplaceStep::Write};
        done += got;
    }
    return done;
}

namespace {

// "." + the target's name + "." + a random part + ".tmp", the target's name cut at a character
// boundary where the whole would exceed NAME_MAX.
QByteArray temporaryName(const QByteArray &folder, QByteArray name)
{
    const QByteArray suffix =
        '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
    const qsizetype room = NAME_MAX - 1 - suffix.size();
    if (name.size() > room) {
        qsizetype cut = room;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.truncate(cut);
    }
    return folder + '.' + name + suffix;
}

// What reserveSpace answers where the file system cannot secure the space for a rewrite.
constexpr int kCannotReserve = -1;

// Copy-on-write file systems put every write, over old content too, in new blocks: a reservation
// does not cover writing over what a file already holds.
bool writesOutOfPlace(int fd)
{
    constexpr unsigned long kBtrfsMagic = 0x9123683EUL;
    constexpr unsigned long kBcachefsMagic = 0xCA451A4EUL;
    constexpr unsigned long kZfsMagic = 0x2FC12FC1UL;
    struct statfs info
    {
    };
    if (fstatfs(fd, &info) != 0)
        return true;
    const auto type = static_cast<unsigned long>(info.f_type);
    return type == kBtrfsMagic || type == kBcachefsMagic || type == kZfsMagic;
}

// Takes the blocks for the file's first size bytes, so that writing them cannot run out of space.
// The size the file shows stays as it is, and a refusal (a full disk, a quota) is made before
// anything of the file changes. Returns 0, the errno of the refusal, or kCannotReserve.
int reserveSpace(int fd, qint64 size)
{
    if (writesOutOfPlace(fd))
        return kCannotReserve;
    struct stat before
    {
    };
    if (fstat(fd, &before) != 0)
        return errno;
    if (size == 0)
        return 0;
    while (fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0) {
        if (errno == EINTR)
            continue;
        if (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL)
            return kCannotReserve;
        const int refusal = errno;
        // Some file systems (ext4) keep what a refused reservation got before the disk ran out,
        // past the end of the file, where only a cut at its size frees it; the cut counts as a
        // change, so the modification time is put back.
        struct stat after
        {
        };
        if (fstat(fd, &after) == 0 && after.st_blocks > before.st_blocks &&
            ftruncate(fd, before.st_size) == 0) {
            const timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
            futimens(fd, times);
        }
        return refusal;
    }
    return 0;
}

} // namespace

ReplacementFile::ReplacementFile(const QString &path, std::optional<unsigned> newFileMode)
{
    QString target = path;
    const QFileInfo info(path);
    if (info.isSymLink()) {
        const QString resolved = info.canonicalFilePath();
        if (!resolved.isEmpty())
            target = resolved;
    }
    m_target = nativePath(target);
    struct stat existing
    {
    };
    const bool exists = ::stat(m_target.constData(), &existing) == 0;
    if (!exists && errno != ENOENT) {
        m_error = errno;
        return;
    }
    if (exists) {
        if (S_ISDIR(existing.st_mode))
            m_error = EISDIR;
        else if (!S_ISREG(existing.st_mode))
            m_error = EINVAL;
        else if ((existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            m_error = EACCES;
        if (m_error != 0)
            return;
        m_hardLinked = existing.st_nlink > 1;
    }

    // The temporary name begins with "." so that a folder listing that looks at it meanwhile
    // takes it for a hidden file.
    const qsizetype slash = m_target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray() : m_target.left(slash + 1);
    const QByteArray name = m_target.mid(slash + 1);
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        m_temporary = temporaryName(folder, name);
        // Open for reading too: a hard-linked target is rewritten from it.
        m_fd = ::open(m_temporary.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0 && errno != EEXIST) {
            m_error = errno;
            return;
        }
    }
    if (m_fd < 0) {
        m_error = EEXIST;
        return;
    }

    // Keeping the mode and owner is best effort: FAT and exFAT refuse what they cannot hold,
    // and only root may give the file back to its owner.
    if (exists) {
        [[maybe_unused]] const int modeKept = fchmod(m_fd, existing.st_mode & 07777);
        if (geteuid() == 0) {
            [[maybe_unused]] const int ownerKept = fchown(m_fd, existing.st_uid, existing.st_gid);
        }
    } else if (newFileMode) {
        [[maybe_unused]] const int modeSet = fchmod(m_fd, static_cast<mode_t>(*newFileMode));
    }
}

ReplacementFile::~ReplacementFile()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        ::unlink(m_temporary.constData());
    }
}

Result<void> ReplacementFile::opened() const
{
    if (m_error != 0)
        return Failure{systemErrorText(m_error), ReplaceStep::Create};
    return {};
}

void ReplacementFile::discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    ::unlink(m_temporary.constData());
}

Failure ReplacementFile::fail(ReplaceStep step, int error)
{
    discard();
    return Failure{systemErrorText(error), step};
}

Result<void> ReplacementFile::commit()
{
    if (m_fd < 0)
        return fail(ReplaceStep::Write, m_error != 0 ? m_error : EBADF);
    if (m_hardLinked)
        return rewriteInPlace();
    return replaceByRename();
}

Result<void> ReplacementFile::replaceByRename()
{
    if (fsync(m_fd) != 0)
        return fail(ReplaceStep::Write, errno);
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        return fail(ReplaceStep::Write, errno);
    if (::rename(m_temporary.constData(), m_target.constData()) != 0)
        return fail(ReplaceStep::Create, errno);
    return {};
}

// The temporary file holds the whole content, read and accepted by the file system, and the
// target has the blocks for it, before the target is touched; only a failure of the device
// itself can then still leave the rewrite part way.
Result<void> ReplacementFile::rewriteInPlace()
{
    struct stat written
    {
    };
    if (fstat(m_fd, &written) != 0 || lseek(m_fd, 0, SEEK_SET) != 0)
        return fail(ReplaceStep::Write, errno);
    FileDescriptor target(::open(m_target.constData(), O_WRONLY | O_CLOEXEC));
    const int targetFd = target.get();
    if (targetFd < 0)
        return fail(ReplaceStep::Create, errno);
    switch (const int reserved = reserveSpace(targetFd, written.st_size)) {
    case 0:
        break;
    case kCannotReserve:
        // The other names keep the old content, but nothing is lost.
        ::close(target.release());
        return replaceByRename();
    default:
        return fail(ReplaceStep::Write, reserved);
    }
    DataCopier copier(m_fd, targetFd);
    // Either side failing here is a failure to write the new content.
    const Result<qint64> copied = copier.copy(written.st_size);
    if (!copied || copied.value() != written.st_size) {
        const QString reason = copied ? systemErrorText(EIO) : copied.error();
        discard();
        return Failure{reason, ReplaceStep::Write};
    }
    // Cut only once the new content is in place: an old content longer than the new one ends
    // here, and the size is then exactly the new one.
    const timespec times[2] = {{0, UTIME_OMIT}, written.st_mtim};
    if (ftruncate(targetFd, written.st_size) != 0 || futimens(targetFd, times) != 0 ||
        fsync(targetFd) != 0)
        return fail(ReplaceStep::Write, errno);
    if (::close(target.release()) != 0)
        return fail(ReplaceStep::Write, errno);
    discard();
    return {};
}

namespace {

// The write that met the limit returns EFBIG on its own; nothing is left to do here.
void onFileSizeLimit(int) {}

} // namespace

void failWritesPastFileSizeLimit()
{
    struct sigaction action
    {
    };
    action.sa_handler = onFileSizeLimit;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGXFSZ, &action, nullptr);
}

Result<void> replaceFile(const QString &path, const QByteArray &bytes)
{
    ReplacementFile file(path);
    if (Result<void> opened = file.opened(); !opened)
        return opened;
    // A full disk shows at the write, or only once the content is to be made durable.
    if (!writeAll(file.descriptor(), bytes.constData(), bytes.size()))
        return Failure{systemErrorText(errno), ReplaceStep::Write};
    return file.commit();
}

} // namespace platform
