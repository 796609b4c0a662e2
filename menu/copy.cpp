#include "copy.h"

#include "actions.h"
#include "platform/error.h"
#include "platform/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace menu {

namespace {

constexpr qint64 kBlockSize = 8192;
constexpr qint64 kIntMax = std::numeric_limits<int>::max();

[[noreturn]] void failCreate(const QString &destination)
{
    throw platform::Error(QStringLiteral("Cannot create file %1").arg(destination));
}

// Puts the progress position back to 0 on every way out of the copy.
class PositionReset
{
public:
    explicit PositionReset(ProgressIndicator &progress) : m_progress(progress) {}
    ~PositionReset() { m_progress.setPosition(0); }
    PositionReset(const PositionReset &) = delete;
    PositionReset &operator=(const PositionReset &) = delete;

private:
    ProgressIndicator &m_progress;
};

bool isSameFile(const QString &a, const QString &b)
{
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    return !canonicalA.isEmpty() && canonicalA == QFileInfo(b).canonicalFilePath();
}

QFileDevice::Permissions copyPermissions(const QFile &source)
{
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const QFileDevice::Permissions sourcePermissions = source.permissions();
    // An installer copied to the hard disk should still start the way it did from the disc.
    permissions |=
        sourcePermissions & (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    return permissions;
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

    std::vector<char> buffer(static_cast<std::size_t>(kBlockSize));
    const qint64 size = platform::fileSize(source);

    // A pipe or device named like the program's file would hold the window for good.
    QString reason;
    const int descriptor = source.isEmpty() ? -1 : platform::openRegularFile(source, reason);
    QFile input;
    if (descriptor < 0 ||
        !input.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (descriptor >= 0)
            ::close(descriptor);
        throw platform::Error(QStringLiteral("Cannot open file %1").arg(source));
    }

    const PositionReset reset(progress);
    const ProgressScale scale(size);
    progress.setMaximum(scale.maximum());
    progress.setMinimum(0);
    progress.setPosition(0);

    const QString folder = FolderPart(destination);
    if (!folder.isEmpty())
        QDir().mkpath(folder);

    // The destination's own checks come first: the rename at the end would otherwise replace a
    // read-only file (permission bits do not stop root) or the source itself.
    if (QFileInfo::exists(destination) &&
        (platform::isReadOnly(destination) || isSameFile(source, destination)))
        failCreate(destination);
    const QString fileName = FileNamePart(destination);
    if (fileName.isEmpty())
        failCreate(destination);
    QTemporaryFile output(folder + QLatin1Char('.') + fileName + QStringLiteral(".XXXXXX"));
    if (!output.open())
        failCreate(destination);

    qint64 total = 0;
    for (;;) {
        const qint64 count = input.read(buffer.data(), kBlockSize);
        if (count < 0)
            throw platform::Error(QStringLiteral("Stream read error"));
        total += count;
        if (count > 0 && output.write(buffer.data(), count) != count)
            throw platform::Error(QStringLiteral("Stream write error"));
        progress.setPosition(scale.position(total));
        if (count < kBlockSize)
            break;
    }
    if (!output.flush())
        throw platform::Error(QStringLiteral("Stream write error"));

    // A time the DOS form cannot hold is simply not carried over.
    const QDateTime modified = dosFileTime(input.fileTime(QFileDevice::FileModificationTime));
    if (modified.isValid())
        output.setFileTime(modified, QFileDevice::FileModificationTime);
    output.setPermissions(copyPermissions(input));
    output.close();

    std::error_code error;
    std::filesystem::rename(QFile::encodeName(output.fileName()).toStdString(),
                            QFile::encodeName(destination).toStdString(), error);
    if (error)
        failCreate(destination);
    output.setAutoRemove(false);
}

} // namespace menu
