#include "copy.h"

#include "actions.h"
#include "platform/system/error.h"
#include "platform/system/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <algorithm>
#include <ctime>
#include <limits>
#include <optional>
#include <sys/stat.h>

namespace menu {

namespace {

constexpr qint64 kIntMax = std::numeric_limits<int>::max();

[[noreturn]] void failCreate(const QString &destination)
{
    throw platform::Error(QStringLiteral("Cannot create file %1").arg(destination));
}

// An installer copied to the hard disk should still start the way it did from the disc.
unsigned newFilePermissions(mode_t sourceMode)
{
    return S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH | (sourceMode & (S_IXUSR | S_IXGRP | S_IXOTH));
}

// The source's modification time in DOS form; nothing when that form cannot hold it.
std::optional<timespec> dosModificationTime(const struct stat &source)
{
    const QDateTime modified = dosFileTime(QDateTime::fromSecsSinceEpoch(source.st_mtim.tv_sec));
    if (!modified.isValid())
        return std::nullopt;
    return timespec{static_cast<time_t>(modified.toSecsSinceEpoch()), 0};
}

} // namespace

ProgressScale::ProgressScale(qint64 size) : m_size(qMax<qint64>(size, 0))
{
    while ((m_size >> m_shift) > kIntMax)
        ++m_shift;
}

int ProgressScale::maximum() const
{
    return static_cast<int>(m_size >> m_shift);
}

int ProgressScale::position(qint64 copied) const
{
    return static_cast<int>(std::clamp<qint64>(copied >> m_shift, 0, maximum()));
}

QDateTime dosFileTime(const QDateTime &time)
{
    const QDateTime local = time.toLocalTime();
    const int year = local.date().year();
    if (!local.isValid() || year < 1980 || year > 2107)
        return {};
    const QTime clock = local.time();
    return QDateTime(local.date(), QTime(clock.hour(), clock.minute(), clock.second() & ~1));
}

void CopyFileWithProgress(const QString &source, const QString &destinationPath,
                          ProgressIndicator &progress)
{
    QString destination = destinationPath;
    if (QFileInfo(destination).isDir())
        destination = platform::AddSlash(destination) + FileNamePart(source);

    const qint64 size = platform::fileSize(source).valueOr(-1);

    // A pipe or device named like the program's file would hold the window for good.
    const platform::Result<platform::FileDescriptor> input = platform::openRegularFile(source);
    struct stat sourceInfo
    {
    };
    if (source.isEmpty() || !input || fstat(input.value().get(), &sourceInfo) != 0)
        throw platform::Error(QStringLiteral("Cannot open file %1").arg(source));

    // The progress position goes back to 0 on every way out of the copy.
    const auto reset = qScopeGuard([&progress] { progress.setPosition(0); });
    const ProgressScale scale(size);
    progress.setMaximum(scale.maximum());
    progress.setMinimum(0);
    progress.setPosition(0);

    const QString folder = FolderPart(destination);
    if (!folder.isEmpty())
        QDir().mkpath(folder);

    // The source itself, under its own name, a link or another hard link, would be replaced by
    // the rename at the end.
    struct stat existing
    {
    };
    if (::stat(QFile::encodeName(destination).constData(), &existing) == 0 &&
        existing.st_dev == sourceInfo.st_dev && existing.st_ino == sourceInfo.st_ino)
        failCreate(destination);
    if (FileNamePart(destination).isEmpty())
        failCreate(destination);
    platform::ReplacementFile output(destination, newFilePermissions(sourceInfo.st_mode));
    if (!output.opened())
        failCreate(destination);

    platform::DataCopier copier(input.value().get(), output.descriptor());
    qint64 total = 0;
    for (;;) {
        const platform::Result<qint64> copied = copier.copy(kCopyBlockSize);
        if (!copied) {
            throw platform::Error(copied.failure().step == platform::ReplaceStep::Read
                                      ? QStringLiteral("Stream read error")
                                      : QStringLiteral("Stream write error"));
        }
        const qint64 count = copied.value();
        total += count;
        progress.setPosition(scale.position(total));
        if (count < kCopyBlockSize)
            break;
    }

    // A time the DOS form cannot hold is simply not carried over.
    if (const std::optional<timespec> modified = dosModificationTime(sourceInfo)) {
        const timespec times[2] = {{0, UTIME_OMIT}, *modified};
        futimens(output.descriptor(), times);
    }
    if (const platform::Result<void> committed = output.commit(); !committed) {
        if (committed.failure().step == platform::ReplaceStep::Create)
            failCreate(destination);
        throw platform::Error(QStringLiteral("Stream write error"));
    }
}

} // namespace menu
