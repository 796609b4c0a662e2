#include "files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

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
    struct statfs info{};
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
    struct stat info{};
    if (stat(nativePath(path).constData(), &info) != 0 || S_ISDIR(info.st_mode))
        return false;
    const time_t modified = info.st_mtim.tv_sec;
    struct tm local{};
    if (localtime_r(&modified, &local) == nullptr)
        return false;
    const int year = local.tm_year + 1900;
    return year >= 1980 && year <= 2107;
}

qint64 fileSize(const QString &path)
{
    struct stat info{};
    if (path.isEmpty() || stat(nativePath(path).constData(), &info) != 0 || S_ISDIR(info.st_mode))
        return -1;
    return static_cast<qint64>(info.st_size);
}

bool isReadOnly(const QString &path)
{
    struct stat info{};
    if (stat(nativePath(path).constData(), &info) != 0)
        return false;
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

QString fullPath(const QString &path)
{
    if (path.isEmpty())
        return path;
    const bool trailingSlash = path.endsWith(QLatin1Char('/'));
    QString full = QDir::cleanPath(QDir::current().absoluteFilePath(path));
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
    DIR *dir = opendir(native.constData());
    if (dir == nullptr)
        return false;
    const int dirFd = dirfd(dir);
    const bool dosAttributesKept = keepsDosAttributes(dirFd);
    while (const dirent *entry = readdir(dir)) {
        const char *name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        FolderEntry item;
        item.name = QFile::decodeName(name);
        item.hidden = name[0] == '.';
        struct stat info{};
        if (fstatat(dirFd, name, &info, 0) == 0) {
            item.isFolder = S_ISDIR(info.st_mode);
            item.device = static_cast<quint64>(info.st_dev);
            item.inode = static_cast<quint64>(info.st_ino);
        } else {
            item.isFolder = entry->d_type == DT_DIR;
        }
        if (dosAttributesKept) {
            const quint32 attributes = dosAttributes(dirFd, name);
            item.hidden = item.hidden || (attributes & ATTR_HIDDEN) != 0;
            item.system = (attributes & ATTR_SYS) != 0;
        }
        entries.push_back(std::move(item));
    }
    closedir(dir);
    return true;
}

bool folderIdentity(const QString &folder, quint64 &device, quint64 &inode)
{
    struct stat info{};
    if (stat(nativePath(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    device = static_cast<quint64>(info.st_dev);
    inode = static_cast<quint64>(info.st_ino);
    return true;
}

} // namespace platform

namespace platform {

bool scanFolder(const QString &, QStringView, FolderScan &scan)
{
    scan = {};
    return false;
}

std::optional<QString> replaceFile(const QString &, const QByteArray &)
{
    return QString();
}

} // namespace platform
