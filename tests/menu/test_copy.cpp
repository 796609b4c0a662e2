/*
 * Exercises CopyFileWithProgress, ProgressScale and dosFileTime with gtest cases. Each copy case
 * builds a throwaway tree with TestDisc and runs the copy. It then checks the bytes written, the
 * mode and time of the result, the entries left in the folder, and the exact sequence of indicator
 * calls that RecordingProgress captured. copyError turns a thrown platform::Error into its
 * message, so failures can be compared as text. Cases whose condition the machine cannot produce
 * are skipped: running as root, no unreadable file available, or no small file system.
 */
#include "menu/copy.h"
#include "platform/system/error.h"
#include "qtprint.h"
#include "support/smallspace.h"
#include "support/testdisc.h"
#include "unreadable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <limits>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace menu;
using testsupport::TestDisc;

namespace {

// Records every call the copy makes on its indicator, in order.
class RecordingProgress : public ProgressIndicator
{
public:
    // Each override stores a one-letter tag with its value: 'M' for the maximum, 'm' for the
    // minimum and 'p' for a position. Tests compare the whole vector against an expected list.
    void setMaximum(int maximum) override { calls.push_back({'M', maximum}); }
    void setMinimum(int minimum) override { calls.push_back({'m', minimum}); }
    void setPosition(int position) override { calls.push_back({'p', position}); }

    struct Call
    {
        char what;
        int value;
        // The defaulted equality lets EXPECT_EQ compare vectors of calls. PrintTo makes gtest show
        // each call as its tag followed by its value, for example p8192.
        bool operator==(const Call &) const = default;
        friend void PrintTo(const Call &call, std::ostream *out)
        {
            *out << call.what << call.value;
        }
    };
    std::vector<Call> calls;
};

// Builds deterministic content of any size: byte i is computed from i alone, so the expected bytes
// can be rebuilt for comparison. Qt::Uninitialized is enough because the loop writes every byte.
QByteArray pattern(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return bytes;
}

// Everything in the folder, hidden entries included: a failed copy must leave nothing behind.
QStringList entries(const QString &folder)
{
    // Sorting by name gives a stable order, so results can be compared with literal lists.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Returns an empty string when the copy succeeds, so EXPECT_EQ against QString() checks for
// success. Exceptions of other types are not caught and fail the test.
QString copyError(const QString &source, const QString &destination, RecordingProgress &progress)
{
    try {
        CopyFileWithProgress(source, destination, progress);
    } catch (const platform::Error &error) {
        return error.message();
    }
    return {};
}

} // namespace

TEST(CopyFileWithProgress, CopiesInBlocksWithAPositionAfterEachBlock)
{
    constexpr qint64 block = kCopyBlockSize;
    // A source in memory lies on another file system than the destination: the kernel does not
    // copy between them and the copy reads and writes itself.
    const int memory = memfd_create("source", MFD_CLOEXEC);
    ASSERT_GE(memory, 0);
    // The memfd is opened by path through the process's own descriptor table, so the copy treats
    // it like any other file name.
    const QString memorySource = QStringLiteral("/proc/self/fd/%1").arg(memory);
    // Sizes sit around block boundaries: empty, one byte, one short of a block, exactly a block,
    // one over, and several blocks plus a tail.
    for (const qint64 size : {qint64(0), qint64(1), block - 1, block, block + 1, 3 * block + 5}) {
        const QByteArray bytes = pattern(size);
        // Truncating first and writing at offset 0 leaves the memfd holding exactly size bytes for
        // this round.
        ASSERT_EQ(ftruncate(memory, 0), 0);
        ASSERT_EQ(pwrite(memory, bytes.constData(), std::size_t(size), 0), size);
        // Each size is copied once from a file on the disc and once from memory, and both must
        // give the same calls and bytes.
        for (const bool inMemory : {false, true}) {
            SCOPED_TRACE(testing::Message() << size << (inMemory ? " from memory" : ""));
            TestDisc disc;
            const QString source =
                inMemory ? memorySource : disc.file(QStringLiteral("cd/setup.exe"), bytes);
            const QString target = disc.folder(QStringLiteral("hd"));
            RecordingProgress progress;
            CopyFileWithProgress(source, target + QStringLiteral("/setup.exe"), progress);

            EXPECT_EQ(disc.read(QStringLiteral("hd/setup.exe")), bytes);
            // Worked example for size = block + 1: M(block+1), m0, p0, p(block), p(block+1), p0.
            // For size = block the final block value appears twice, once for the full block and
            // once for the empty read that ends the copy. For size 0 the list is M0, m0, p0, p0,
            // p0.
            std::vector<RecordingProgress::Call> expected{{'M', int(size)}, {'m', 0}, {'p', 0}};
            // A full block asks for another one; the first short one, 0 bytes included, ends.
            for (qint64 done = block; done <= size; done += block)
                expected.push_back({'p', int(done)});
            expected.push_back({'p', int(size)});
            // The indicator is reset to 0 once the copy is done.
            expected.push_back({'p', 0});
            EXPECT_EQ(progress.calls, expected);
            // Only the copied name is in the folder, so no temporary file is left beside it.
            EXPECT_EQ(entries(target), QStringList{QStringLiteral("setup.exe")});
        }
    }
    close(memory);
}

TEST(CopyFileWithProgress, ReplacesWhatAnExistingDestinationLeadsToAndKeepsItsMode)
{
    // One and a half blocks, so the copy writes one full block and one partial block.
    const QByteArray bytes = pattern(3 * kCopyBlockSize / 2);
    struct Case
    {
        const char *what;
        mode_t mode;
        bool symbolicLink;
        bool hardLink;
    };
    const Case cases[] = {
        {"plain file, owner only", 0600, false, false},
        {"plain file, executable", 0750, false, false},
        {"symbolic link", 0640, true, false},
        {"hard link", 0604, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestDisc disc;
        const QString source = disc.file(QStringLiteral("cd/setup.exe"), bytes);
        const QString real = disc.file(QStringLiteral("store/setup.exe"), "old contents");
        // Each case gives the real file its own mode, so a mode that was kept is told apart from a
        // default.
        ASSERT_EQ(chmod(QFile::encodeName(real).constData(), c.mode), 0);
        QString destination = real;
        // In the symbolic-link case the copy is given hd/setup.exe, which points at
        // store/setup.exe. The new bytes must land in store/setup.exe.
        if (c.symbolicLink) {
            disc.folder(QStringLiteral("hd"));
            disc.link(real, QStringLiteral("hd/setup.exe"));
            destination = disc.path(QStringLiteral("hd/setup.exe"));
        }
        const QString other = disc.path(QStringLiteral("store/other.exe"));
        // A second name for the same inode. Rewriting in place is the only way both names can show
        // the new bytes.
        if (c.hardLink) {
            ASSERT_EQ(
                link(QFile::encodeName(real).constData(), QFile::encodeName(other).constData()), 0);
        }
        struct stat before
        {
        };
        // The inode from before the copy is kept so the hard-link case can prove the file was not
        // replaced.
        ASSERT_EQ(stat(QFile::encodeName(real).constData(), &before), 0);

        RecordingProgress progress;
        CopyFileWithProgress(source, destination, progress);

        EXPECT_EQ(disc.read(QStringLiteral("store/setup.exe")), bytes);
        // The link stays a link and is not replaced by a regular file.
        EXPECT_EQ(QFileInfo(destination).isSymLink(), c.symbolicLink);
        struct stat after
        {
        };
        ASSERT_EQ(stat(QFile::encodeName(real).constData(), &after), 0);
        // The mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
        // bits of st_mode.
        EXPECT_EQ(after.st_mode & 07777, c.mode);
        if (c.hardLink) {
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(disc.read(QStringLiteral("store/other.exe")), bytes);
        }
        // The real file takes the source's modification time, rounded the way dosFileTime rounds
        // it.
        EXPECT_EQ(QFileInfo(real).lastModified(), dosFileTime(QFileInfo(source).lastModified()));
        // store holds only the real file, plus other.exe in the hard-link case, so no temporary
        // name is left.
        EXPECT_EQ(entries(disc.path(QStringLiteral("store"))).size(), c.hardLink ? 2 : 1);
    }
}

TEST(CopyFileWithProgress, CopiesNamesUpToTheLongestTheFileSystemHolds)
{
    const QString cyrillic(124, QChar(0x0416)); // 248 bytes in UTF-8
    for (const QString &name :
         {cyrillic, cyrillic + QStringLiteral("abcdefg"),
          cyrillic + QChar(0x0416) + QStringLiteral("abcde"), QString(255, QLatin1Char('a'))}) {
        // The trace shows each name's encoded length in bytes. Every name but the first comes to
        // 255 bytes, for example 248 + 7 for the Cyrillic run followed by abcdefg.
        SCOPED_TRACE(QFile::encodeName(name).size());
        TestDisc disc;
        const QString source = disc.file(QStringLiteral("cd/") + name, "MZ");
        const QString target = disc.folder(QStringLiteral("hd"));
        // The destination is the folder hd, so the copy takes the source's name there and replaces
        // the file already present.
        disc.file(QStringLiteral("hd/") + name, "old");
        RecordingProgress progress;
        EXPECT_EQ(copyError(source, target, progress), QString());
        EXPECT_EQ(disc.read(QStringLiteral("hd/") + name), QByteArray("MZ"));
        EXPECT_EQ(entries(target), QStringList{name});
    }
}

TEST(CopyFileWithProgress, CarriesTheTimeInDosFormAndGivesAWritableFile)
{
    TestDisc disc;
    const QString source = disc.file(QStringLiteral("cd/setup.exe"), "MZ");
    // 13.700 seconds must come out as 12 seconds: the milliseconds are dropped and an odd second
    // goes down to the even one.
    disc.setModified(QStringLiteral("cd/setup.exe"),
                     QDateTime(QDate(2021, 3, 4), QTime(10, 11, 13, 700)));
    // The source is read-only, yet the copy must be writable by its owner and must gain no execute
    // bit.
    disc.setReadOnly(QStringLiteral("cd/setup.exe"));
    const QString destination = disc.folder(QStringLiteral("hd")) + QStringLiteral("/setup.exe");
    RecordingProgress progress;
    CopyFileWithProgress(source, destination, progress);

    const QFileInfo copied(destination);
    EXPECT_EQ(copied.lastModified(), QDateTime(QDate(2021, 3, 4), QTime(10, 11, 12)));
    EXPECT_TRUE(copied.permissions() & QFileDevice::WriteOwner);
    EXPECT_FALSE(copied.permissions() & QFileDevice::ExeOwner);
}

TEST(CopyFileWithProgress, KeepsTheExecuteBitsOfAnInstaller)
{
    TestDisc disc;
    const QString source = disc.file(QStringLiteral("cd/install.sh"), "#!/bin/sh\n");
    // Owner and group may execute the source. The copy must keep both bits, add none for others,
    // and still be writable by its owner.
    QFile::setPermissions(source, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                      QFileDevice::ReadGroup | QFileDevice::ExeGroup);
    const QString destination = disc.folder(QStringLiteral("hd")) + QStringLiteral("/install.sh");
    RecordingProgress progress;
    CopyFileWithProgress(source, destination, progress);
    const QFileDevice::Permissions permissions = QFileInfo(destination).permissions();
    EXPECT_TRUE(permissions & QFileDevice::ExeOwner);
    EXPECT_TRUE(permissions & QFileDevice::ExeGroup);
    EXPECT_FALSE(permissions & QFileDevice::ExeOther);
    EXPECT_TRUE(permissions & QFileDevice::WriteOwner);
}

TEST(CopyFileWithProgress, ReplacesAFileAndEntersAFolderOfTheSameName)
{
    TestDisc disc;
    const QString source = disc.file(QStringLiteral("cd/setup.exe"), "new");
    disc.file(QStringLiteral("hd/setup.exe"), "old contents");
    disc.folder(QStringLiteral("games/setup.exe"));
    RecordingProgress progress;

    // Three destination forms in turn. An existing file is overwritten. An existing folder
    // receives the file under the source's name. Missing parent folders are created.
    CopyFileWithProgress(source, disc.path(QStringLiteral("hd/setup.exe")), progress);
    EXPECT_EQ(disc.read(QStringLiteral("hd/setup.exe")), QByteArray("new"));

    CopyFileWithProgress(source, disc.path(QStringLiteral("games/setup.exe")), progress);
    EXPECT_EQ(disc.read(QStringLiteral("games/setup.exe/setup.exe")), QByteArray("new"));

    CopyFileWithProgress(source, disc.path(QStringLiteral("deep/er/setup.exe")), progress);
    EXPECT_EQ(disc.read(QStringLiteral("deep/er/setup.exe")), QByteArray("new"));
}

TEST(CopyFileWithProgress, SourceThatCannotBeOpenedTouchesNothing)
{
    TestDisc disc;
    // The source candidates are a missing file, a folder, a pipe and an empty path. Each must fail
    // at open.
    disc.folder(QStringLiteral("cd/folder.exe"));
    // A pipe with no writer would make a plain open wait for ever.
    ASSERT_EQ(mkfifo(QFile::encodeName(disc.path(QStringLiteral("cd/pipe.exe"))).constData(), 0644),
              0);
    const QString target = disc.folder(QStringLiteral("hd"));
    for (const QString &source :
         {disc.path(QStringLiteral("cd/missing.exe")), disc.path(QStringLiteral("cd/folder.exe")),
          disc.path(QStringLiteral("cd/pipe.exe")), QString()}) {
        RecordingProgress progress;
        EXPECT_EQ(copyError(source, target + QStringLiteral("/x.exe"), progress),
                  QStringLiteral("Cannot open file ") + source);
        // No indicator calls are made, so the open happens before the indicator is set up.
        EXPECT_TRUE(progress.calls.empty());
    }
    // No destination file is created for any of the failed sources.
    EXPECT_TRUE(entries(target).isEmpty());
}

TEST(CopyFileWithProgress, ReadOnlyDestinationFailsAtCreateAndKeepsItsContents)
{
    TestDisc disc;
    const QString source = disc.file(QStringLiteral("cd/setup.exe"), pattern(20000));
    const QString destination = disc.file(QStringLiteral("hd/setup.exe"), "old");
    // A read-only destination must make the copy fail at create and leave its old bytes as they
    // were.
    disc.setReadOnly(QStringLiteral("hd/setup.exe"));
    RecordingProgress progress;
    EXPECT_EQ(copyError(source, destination, progress),
              QStringLiteral("Cannot create file ") + destination);
    EXPECT_EQ(disc.read(QStringLiteral("hd/setup.exe")), QByteArray("old"));
    EXPECT_EQ(entries(disc.path(QStringLiteral("hd"))), QStringList{QStringLiteral("setup.exe")});
    // The last call resets the indicator to 0 even though the copy failed.
    EXPECT_EQ(progress.calls.back(), (RecordingProgress::Call{'p', 0}));

    // Nor is a pipe named like the file replaced by one.
    const QString pipe = disc.path(QStringLiteral("hd/pipe.exe"));
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    // The same progress object is reused here, so its calls keep accumulating. Only the message
    // and the pipe are checked.
    EXPECT_EQ(copyError(source, pipe, progress), QStringLiteral("Cannot create file ") + pipe);
    EXPECT_FALSE(QFileInfo(pipe).isFile());
}

TEST(CopyFileWithProgress, CopyOntoItselfFailsAtCreateAndKeepsTheSource)
{
    TestDisc disc;
    const QByteArray bytes = pattern(30000);
    const QString source = disc.file(QStringLiteral("cd/setup.exe"), bytes);
    // The same file is reached by its own path, through a symbolic link and through a hard link.
    disc.link(source, QStringLiteral("cd/alias.exe"));
    const QString hardLink = disc.path(QStringLiteral("cd/same.exe"));
    ASSERT_EQ(link(QFile::encodeName(source).constData(), QFile::encodeName(hardLink).constData()),
              0);
    // Passing the folder cd makes the destination cd/setup.exe, which is the source itself. Every
    // form must fail at create, and the source bytes must survive each attempt.
    for (const QString &destination : {source, disc.path(QStringLiteral("cd")),
                                       disc.path(QStringLiteral("cd/alias.exe")), hardLink}) {
        RecordingProgress progress;
        const QString expectedPath =
            destination.endsWith(QLatin1String("cd")) ? source : destination;
        EXPECT_EQ(copyError(source, destination, progress),
                  QStringLiteral("Cannot create file ") + expectedPath);
        EXPECT_EQ(disc.read(QStringLiteral("cd/setup.exe")), bytes);
    }
    // No temporary entries are left beside the three names.
    EXPECT_EQ(entries(disc.path(QStringLiteral("cd"))),
              (QStringList{QStringLiteral("alias.exe"), QStringLiteral("same.exe"),
                           QStringLiteral("setup.exe")}));
}

TEST(CopyFileWithProgress, FolderThatRefusesNewFilesFailsAtCreate)
{
    // Root ignores permission bits, so a folder without write permission would not refuse the new
    // file.
    if (!TestDisc::permissionsRestrict())
        GTEST_SKIP() << "permission bits do not stop root";
    TestDisc disc;
    const QString source = disc.file(QStringLiteral("cd/setup.exe"), "MZ");
    const QString folder = disc.folder(QStringLiteral("hd"));
    // The folder itself is made read-only, so creating a new file in it fails.
    disc.setReadOnly(QStringLiteral("hd"));
    RecordingProgress progress;
    EXPECT_EQ(copyError(source, folder + QStringLiteral("/setup.exe"), progress),
              QStringLiteral("Cannot create file ") + folder + QStringLiteral("/setup.exe"));
}

TEST(CopyFileWithProgress, ReadErrorLeavesNoPartialFile)
{
    // Needs a file on this machine that opens but fails on read. It is reached here through a link
    // in the disc.
    if (!unreadableFileFailsToRead())
        GTEST_SKIP() << "no file here that opens and fails to read";
    TestDisc disc;
    disc.folder(QStringLiteral("cd"));
    disc.link(kUnreadableFile, QStringLiteral("cd/broken.exe"));
    const QString target = disc.folder(QStringLiteral("hd"));
    RecordingProgress progress;
    EXPECT_EQ(copyError(disc.path(QStringLiteral("cd/broken.exe")),
                        target + QStringLiteral("/broken.exe"), progress),
              QStringLiteral("Stream read error"));
    // A read failure after the destination is created still leaves no file behind.
    EXPECT_TRUE(entries(target).isEmpty());
    EXPECT_EQ(progress.calls.back(), (RecordingProgress::Call{'p', 0}));
}

TEST(CopyFileWithProgress, WriteErrorKeepsTheOldDestination)
{
    TestDisc disc;
    const QString source = disc.file(QStringLiteral("cd/setup.exe"), pattern(200000));
    const QString destination = disc.file(QStringLiteral("hd/setup.exe"), "old");

    // A file size limit makes the kernel refuse the write past it, as a full disk would.
    RecordingProgress progress;
    QString message;
    {
        // With the limit at 50000 bytes, writing the 200000-byte source fails partway through. The
        // limit lives in a block, so it is lifted before the checks read any files.
        const testsupport::FileSizeLimit limit(50000);
        ASSERT_TRUE(limit.set());
        message = copyError(source, destination, progress);
    }

    EXPECT_EQ(message, QStringLiteral("Stream write error"));
    // The old content survives, and no partial or temporary file is left.
    EXPECT_EQ(disc.read(QStringLiteral("hd/setup.exe")), QByteArray("old"));
    EXPECT_EQ(entries(disc.path(QStringLiteral("hd"))), QStringList{QStringLiteral("setup.exe")});
    EXPECT_EQ(progress.calls.back(), (RecordingProgress::Call{'p', 0}));
}

// A destination with a second name is rewritten in place, so that both names show the copy. On a
// small disk that holds the new content beside the old one but not the old file grown to the new
// size, the copy must fail before the old content is touched.
TEST(CopyFileWithProgress, HardLinkedDestinationOnAFullDiskKeepsItsContent)
{
    TestDisc disc;
    const QString target = disc.folder(QStringLiteral("hd"));
    // A 1 MiB file system mounted at hd. Mounting can fail, in which case the test is skipped with
    // the reason given.
    const testsupport::SmallFileSystem small(target, 1 << 20);
    if (!small.mounted())
        GTEST_SKIP() << small.reason().toStdString();
    const QString destination = target + QStringLiteral("/setup.exe");
    const QString second = target + QStringLiteral("/second.exe");
    const QByteArray old(300000, 'o');
    {
        QFile file(destination);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(old), old.size());
    }
    // second.exe is a hard link to setup.exe, so the copy must rewrite the file in place.
    ASSERT_EQ(
        link(QFile::encodeName(destination).constData(), QFile::encodeName(second).constData()), 0);
    // Only the first case fails, so this figure, taken before the loop, still describes the disk
    // when that case is checked.
    const qint64 freeBefore = small.freeBytes();

    struct Case
    {
        qint64 size;
        const char *message;
    };
    // 600,000 bytes fit beside the old file, but not in its place as well; 350,000 do, and
    // 200,000 leave the file shorter than before.
    const Case cases[] = {{600000, "Stream write error"}, {350000, ""}, {200000, ""}};
    // Holds what both names should contain. Cases run in order on the same file, and only a
    // successful copy changes the content.
    QByteArray expected = old;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        const QByteArray bytes = pattern(c.size);
        const QString source = disc.file(QStringLiteral("cd/setup.exe"), bytes);
        RecordingProgress progress;
        EXPECT_EQ(copyError(source, destination, progress), QLatin1String(c.message));
        if (*c.message == '\0')
            expected = bytes;
        for (const char *name : {"hd/setup.exe", "hd/second.exe"}) {
            const QByteArray content = disc.read(QLatin1String(name));
            // The sizes are compared first, so a mismatch gives a short message instead of
            // printing two large arrays.
            EXPECT_EQ(content.size(), expected.size()) << name;
            EXPECT_TRUE(content == expected) << name;
        }
        EXPECT_EQ(entries(target),
                  (QStringList{QStringLiteral("second.exe"), QStringLiteral("setup.exe")}));
        if (*c.message != '\0') {
            // A failed copy must give back any space it took.
            EXPECT_EQ(small.freeBytes(), freeBefore) << "space left taken";
        }
    }
}

TEST(ProgressScale, FitsEverySizeIntoTheBarsRange)
{
    constexpr qint64 intMax = std::numeric_limits<int>::max();
    constexpr qint64 gib = qint64(1) << 30;
    struct Case
    {
        qint64 size;
        int maximum;
        qint64 copied;
        int position;
    };
    // Worked example for 5 GiB: halving once still exceeds intMax, so each step counts four bytes.
    // That gives a maximum of 5 GiB / 4, and 2 GiB copied sits at GiB / 2. Sizes of zero or less
    // give an empty range.
    const Case cases[] = {
        {0, 0, 0, 0},
        {-1, 0, 0, 0},
        {8192, 8192, 4096, 4096},
        {intMax, int(intMax), intMax, int(intMax)},
        // From 2 GiB on, each step counts two bytes, then four, ...
        {intMax + 1, int((intMax + 1) / 2), intMax + 1, int((intMax + 1) / 2)},
        {5 * gib, int(5 * gib / 4), 2 * gib, int(gib / 2)},
        {std::numeric_limits<qint64>::max(), int(intMax), 0, 0},
        // A file that grew while it was copied stops the bar at its end.
        {8192, 8192, 10000, 8192},
    };
    for (const Case &c : cases) {
        const ProgressScale scale(c.size);
        EXPECT_EQ(scale.maximum(), c.maximum) << c.size;
        EXPECT_EQ(scale.position(c.copied), c.position) << c.size;
        // Whatever the scaling, copying the full size lands exactly on the maximum.
        EXPECT_EQ(scale.position(c.size), scale.maximum()) << c.size;
    }
}

TEST(DosFileTime, EvenSecondsOfLocalTimeWithinTheDosYears)
{
    const QDate day(2000, 1, 2);
    // Seconds round down to even and milliseconds are dropped: 5.999 becomes 4, and 6.001 becomes
    // 6.
    EXPECT_EQ(dosFileTime(QDateTime(day, QTime(3, 4, 5, 999))), QDateTime(day, QTime(3, 4, 4)));
    EXPECT_EQ(dosFileTime(QDateTime(day, QTime(3, 4, 6, 1))), QDateTime(day, QTime(3, 4, 6)));
    // The first second of the DOS range is still valid. A second earlier, or a year past the
    // range, gives an invalid result, as does an invalid input.
    EXPECT_EQ(dosFileTime(QDateTime(QDate(1980, 1, 1), QTime(0, 0, 1))),
              QDateTime(QDate(1980, 1, 1), QTime(0, 0, 0)));
    EXPECT_FALSE(dosFileTime(QDateTime(QDate(1979, 12, 31), QTime(23, 59, 59))).isValid());
    EXPECT_FALSE(dosFileTime(QDateTime(QDate(2108, 1, 1), QTime(0, 0, 0))).isValid());
    EXPECT_FALSE(dosFileTime(QDateTime()).isValid());
}
