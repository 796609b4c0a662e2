#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <csignal>
#include <sys/resource.h>

namespace testsupport {

// A file system of a few pages mounted on an existing folder, in a mount namespace of the calling
// thread's own, so that no one else sees it and nothing of it outlives the object. Making the
// namespace needs root (as CI runs); where it or the mount is refused, mounted() is false and
// reason() says what was refused, for the test to skip.
class SmallFileSystem
{
public:
    enum class Kind
    {
        Tmpfs, // of the given size
        Ramfs  // of no size limit, and without any way to reserve space ahead
    };
    SmallFileSystem(const QString &folder, qint64 bytes, Kind kind = Kind::Tmpfs);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool mounted() const { return m_mounted; }
    QString reason() const { return m_reason; }

    // Bytes a new file could still take.
    qint64 freeBytes() const;
    // Writes a file of that name that takes all but about the given free bytes (whole pages).
    bool fillLeaving(const QString &name, qint64 freeBytes) const;

private:
    QByteArray m_folder;
    bool m_mounted = false;
    QString m_reason;
};

// Files of this process can grow to so many bytes only while it lives: a write past the limit is
// refused as on a full disk, without needing one. SIGXFSZ is handled the way the programs handle
// it from their start-up, so a test sees what the programs do under "ulimit -f".
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool set() const { return m_set; }

private:
    rlimit m_saved{};
    struct sigaction m_handling
    {
    };
    bool m_set = false;
};

} // namespace testsupport
