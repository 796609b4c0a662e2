/*
 * Builds and inspects the file trees tests run against, all under one QTemporaryDir. path() joins
 * a relative path to the root. The writers create folders and files and throw std::runtime_error
 * when they cannot. POSIX calls set the times, permissions and links that Qt does not set. ansi
 * and bitmapBytes make the contents tests write, and description writes a program.tolm. The
 * destructor removes the tree with std::filesystem by the encoded names.
 */
#include "testdisc.h"

#include "platform/system/text.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace testsupport {

// Throwing on text outside the code page fails the test instead of writing wrong bytes.
QByteArray ansi(const QString &text)
{
    platform::Result<QByteArray> bytes = platform::encodeAnsi(text);
    if (!bytes)
        throw std::runtime_error("test text outside Windows-1251");
    return std::move(bytes).value();
}

// The whole BMP file, header included, is built in memory from an RGB32 image filled with one
// colour.
QByteArray bitmapBytes(int width, int height, const QColor &colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

TestDisc::TestDisc()
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

TestDisc::~TestDisc()
{
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ignored;
    std::filesystem::remove_all(
        std::filesystem::path(QFile::encodeName(m_dir.path()).toStdString()), ignored);
}

QString TestDisc::root() const
{
    // Because the root ends with "/", path() only concatenates: path("a/b") gives the root
    // followed by "a/b".
    return m_dir.path() + QLatin1Char('/');
}

QString TestDisc::path(const QString &relative) const
{
    return root() + relative;
}

QString TestDisc::folder(const QString &relative) const
{
    // cleanPath drops a trailing "/" and folds "..", so folder("a/b/") returns the root plus
    // "a/b".
    const QString full = QDir::cleanPath(path(relative));
    if (!QDir().mkpath(full))
        throw std::runtime_error("cannot create a test folder");
    return full;
}

QString TestDisc::file(const QString &relative, const QByteArray &bytes) const
{
    const QString full = path(relative);
    // The result of mkpath is not checked; a missing parent shows up when the file is opened
    // below.
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile out(full);
    // Truncate replaces any earlier contents, and a short write counts as a failure.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write a test file");
    return full;
}

QString TestDisc::description(const QString &folderRelative, const QString &type,
                              const QString &name, const QString &tolm, const QString &file_,
                              const QString &screenshot) const
{
    // All keys go in one [Info] section with CR LF line ends; values left at their defaults give a
    // key with nothing after "=".
    const QString text = QStringLiteral("[Info]\r\nType=%1\r\nName=%2\r\nTolm=%3\r\nFile=%4\r\n"
                                        "Screenshot=%5\r\n")
                             .arg(type, name, tolm, file_, screenshot);
    // An empty folder puts program.tolm at the root; "games" puts it at "games/program.tolm".
    const QString prefix = folderRelative.isEmpty() ? QString() : folderRelative + QLatin1Char('/');
    return file(prefix + QStringLiteral("program.tolm"), ansi(text));
}

QByteArray TestDisc::read(const QString &relative) const
{
    QFile in(path(relative));
    // A missing or unreadable file gives an empty array, the same as an empty file.
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return in.readAll();
}

bool TestDisc::exists(const QString &relative) const
{
    return QFileInfo::exists(path(relative));
}

void TestDisc::setModified(const QString &relative, const QDateTime &time) const
{
    const QByteArray native = QFile::encodeName(path(relative));
    struct timeval times[2];
    // Access and modification times are both set to whole seconds, and lutimes changes a link
    // itself rather than its target.
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(time.toSecsSinceEpoch());
    times[0].tv_usec = times[1].tv_usec = 0;
    if (lutimes(native.constData(), times) != 0)
        throw std::runtime_error("cannot set a test file's time");
}

void TestDisc::setReadOnly(const QString &relative, bool readOnly) const
{
    const QByteArray native = QFile::encodeName(path(relative));
    struct stat info
    {
    };
    stat(native.constData(), &info);
    // Keeps the permission, setuid, setgid and sticky bits and drops the file type bits.
    mode_t mode = info.st_mode & 07777;
    // Making a file read-only clears all three write bits, but undoing it gives back only the
    // owner's: 0664 becomes 0444 and then 0644.
    mode = readOnly ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
    chmod(native.constData(), mode);
}

void TestDisc::setUnreadable(const QString &relative) const
{
    chmod(QFile::encodeName(path(relative)).constData(), 0);
}

void TestDisc::link(const QString &target, const QString &linkRelative) const
{
    // The target text is stored as given, so a relative target resolves from the link's own
    // folder.
    if (symlink(QFile::encodeName(target).constData(),
                QFile::encodeName(path(linkRelative)).constData()) != 0)
        throw std::runtime_error("cannot create a test link");
}

bool TestDisc::permissionsRestrict()
{
    // An effective user id of 0 is root, for whom permission bits do not refuse access.
    return geteuid() != 0;
}

} // namespace testsupport
