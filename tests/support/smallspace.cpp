/*
 * Sets up the conditions that disk-full tests need. SmallFileSystem mounts a tmpfs or ramfs over a
 * folder inside a mount namespace of the calling thread, measures the free space there and fills
 * it down to a chosen amount. FileSizeLimit lowers RLIMIT_FSIZE for the process and puts back both
 * the limit and the SIGXFSZ action. The mount is undone only when it succeeded and the limit is
 * restored only when it was set, so a test checks mounted() or set() before relying on either.
 */
#include "smallspace.h"

#include "platform/system/files.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

namespace testsupport {

namespace {

// It reads errno, so it must be called straight after the call that failed.
QString refusal(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(strerror(errno)));
}

} // namespace

SmallFileSystem::SmallFileSystem(const QString &folder, qint64 bytes, Kind kind)
    : m_folder(QFile::encodeName(folder))
{
    // A thread may take a namespace of its own even where other threads run; the mounts it
    // copies must stop passing events back, or the small file system would show everywhere.
    if (unshare(CLONE_NEWNS) != 0) {
        m_reason = refusal("no mount namespace of its own");
        return;
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        m_reason = refusal("the mounts cannot be made private");
        return;
    }
    const bool tmpfs = kind == Kind::Tmpfs;
    // Only tmpfs takes a size, so 65536 bytes gives "size=65536"; ramfs gets no options.
    const QByteArray options = tmpfs ? "size=" + QByteArray::number(bytes) : QByteArray();
    if (mount(tmpfs ? "tmpfs" : "ramfs", m_folder.constData(), tmpfs ? "tmpfs" : "ramfs",
              MS_NOSUID | MS_NODEV, options.constData()) != 0) {
        m_reason = refusal("the file system cannot be mounted");
        return;
    }
    m_mounted = true;
}

SmallFileSystem::~SmallFileSystem()
{
    // MNT_DETACH lets the unmount go ahead even while files on it are still open.
    if (m_mounted)
        umount2(m_folder.constData(), MNT_DETACH);
}

qint64 SmallFileSystem::freeBytes() const
{
    struct statvfs info
    {
    };
    if (statvfs(m_folder.constData(), &info) != 0)
        return -1;
    // The blocks free to ordinary users times the fragment size: 16 blocks of 4096 bytes give
    // 65536.
    return static_cast<qint64>(info.f_bavail) * static_cast<qint64>(info.f_frsize);
}

bool SmallFileSystem::fillLeaving(const QString &name, qint64 freeBytes) const
{
    // With 65536 bytes free and 8192 wanted, the filler takes 57344 bytes; a request above what is
    // free returns false.
    const qint64 size = this->freeBytes() - freeBytes;
    if (size < 0)
        return false;
    QFile filler(QFile::decodeName(m_folder) + QLatin1Char('/') + name);
    if (!filler.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes(static_cast<qsizetype>(size), 'f');
    // Success needs every byte written and flushed and exactly the asked-for space left, which
    // holds only for whole pages.
    return filler.write(bytes) == size && filler.flush() && this->freeBytes() == freeBytes;
}

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    // The current SIGXFSZ action is saved before failWritesPastFileSizeLimit replaces it, so the
    // destructor can put it back.
    sigaction(SIGXFSZ, nullptr, &m_handling);
    platform::failWritesPastFileSizeLimit();
    // If the limit cannot be read, m_set stays false and the limit is left unchanged.
    if (getrlimit(RLIMIT_FSIZE, &m_saved) != 0)
        return;
    rlimit limited = m_saved;
    // Only the soft limit is lowered, and the hard limit is kept, so raising it back in the
    // destructor needs no privilege.
    limited.rlim_cur = bytes;
    m_set = setrlimit(RLIMIT_FSIZE, &limited) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    if (m_set)
        setrlimit(RLIMIT_FSIZE, &m_saved);
    sigaction(SIGXFSZ, &m_handling, nullptr);
}

} // namespace testsupport
