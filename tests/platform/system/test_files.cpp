/*
 * Tests the file helpers against a fresh TestDisc per test: path slashes, which paths count as
 * existing files, file sizes, folder listing and scanning, whole-file reads, and replaceFile. Most
 * checks call one helper and compare its Result with what the disc holds afterwards. The
 * replaceFile tests also count the folder's files at the end, so a temporary file left behind by a
 * success or a refusal fails the test. The ramfs test needs a mounted file system and is skipped
 * when one cannot be mounted.
 */
#include "platform/system/files.h"
#include "support/smallspace.h"
#include "support/testdisc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace platform;
using testsupport::TestDisc;

TEST(AddSlash, AppendsOneSlash)
{
    // An empty path gives "/" alone.
    EXPECT_EQ(AddSlash(QString()), QStringLiteral("/"));
    EXPECT_EQ(AddSlash(QStringLiteral("/disc")), QStringLiteral("/disc/"));
    // A path already ending in a slash is left as it is, so the result ends in exactly one slash.
    EXPECT_EQ(AddSlash(QStringLiteral("/disc/")), QStringLiteral("/disc/"));
}

TEST(FileExists, OnlyFilesWithADateTheDiscCanHold)
{
    TestDisc disc;
    disc.file(QStringLiteral("a.txt"), "x");
    disc.folder(QStringLiteral("folder.txt"));
    disc.file(QStringLiteral("old.txt"), "x");
    // 1979-12-31 12:00 must be refused and 1980-01-01 00:00:01 accepted, so a file dated before
    // 1980 does not count as existing.
    disc.setModified(QStringLiteral("old.txt"), QDateTime(QDate(1979, 12, 31), QTime(12, 0)));
    disc.file(QStringLiteral("y1980.txt"), "x");
    disc.setModified(QStringLiteral("y1980.txt"), QDateTime(QDate(1980, 1, 1), QTime(0, 0, 1)));

    EXPECT_TRUE(fileExists(disc.path(QStringLiteral("a.txt"))));
    EXPECT_TRUE(fileExists(disc.path(QStringLiteral("y1980.txt"))));
    EXPECT_FALSE(fileExists(disc.path(QStringLiteral("folder.txt"))));
    EXPECT_FALSE(fileExists(disc.path(QStringLiteral("old.txt"))));
    EXPECT_FALSE(fileExists(disc.path(QStringLiteral("missing.txt"))));
    // The wildcard is not expanded: a.txt and y1980.txt match "*.txt", yet the call still reports
    // no file.
    EXPECT_FALSE(fileExists(disc.path(QStringLiteral("*.txt"))));
    EXPECT_FALSE(fileExists(QString()));
}

TEST(FileSize, FailsForFoldersAndMissingPaths)
{
    TestDisc disc;
    disc.file(QStringLiteral("three"), "abc");
    disc.folder(QStringLiteral("sub"));
    // valueOr(-1) turns a failed call into -1, so 3 is seen only when the size was really read.
    EXPECT_EQ(fileSize(disc.path(QStringLiteral("three"))).valueOr(-1), 3);
    EXPECT_FALSE(fileSize(disc.path(QStringLiteral("sub"))).ok());
    EXPECT_FALSE(fileSize(disc.path(QStringLiteral("none"))).ok());
}

TEST(ListFolder, DotNamesAreHiddenAndFoldersMarked)
{
    TestDisc disc;
    disc.folder(QStringLiteral("A"));
    disc.folder(QStringLiteral(".hidden"));
    disc.file(QStringLiteral("f.txt"));
    const Result<std::vector<FolderEntry>> listed = listFolder(disc.root());
    ASSERT_TRUE(listed.ok());
    const std::vector<FolderEntry> &entries = listed.value();
    // A, .hidden and f.txt make three entries, so the listing leaves out "." and "..".
    ASSERT_EQ(entries.size(), 3u);
    for (const FolderEntry &e : entries) {
        // Every entry but f.txt is a folder, and only the one whose name starts with a dot is
        // marked hidden.
        EXPECT_EQ(e.isFolder, e.name != QStringLiteral("f.txt")) << e.name.toStdString();
        EXPECT_EQ(e.hidden, e.name == QStringLiteral(".hidden")) << e.name.toStdString();
    }
    EXPECT_FALSE(listFolder(disc.path(QStringLiteral("missing"))).ok());
}

TEST(ScanFolder, ListsSubFoldersAndNotesTheWantedName)
{
    TestDisc disc;
    disc.folder(QStringLiteral("A"));
    disc.folder(QStringLiteral(".hidden"));
    disc.folder(QStringLiteral("outside/target"));
    disc.file(QStringLiteral("f.txt"));
    disc.file(QStringLiteral("PROGRAM.Tolm"));
    // Three links: one to a folder, one to a file and one to a path that does not exist.
    disc.link(disc.path(QStringLiteral("outside")), QStringLiteral("toOutside"));
    disc.link(disc.path(QStringLiteral("f.txt")), QStringLiteral("toFile"));
    disc.link(disc.path(QStringLiteral("gone")), QStringLiteral("dangling"));

    Result<FolderScan> scanned = scanFolder(disc.root(), u"program.tolm");
    ASSERT_TRUE(scanned.ok());
    const FolderScan scan = std::move(scanned).value();
    // The disc holds PROGRAM.Tolm and the wanted name is program.tolm, so the match ignores letter
    // case.
    EXPECT_TRUE(scan.holdsWantedName);
    QStringList names;
    for (const FolderEntry &e : scan.folders) {
        names.append(e.name);
        EXPECT_EQ(e.hidden, e.name == QStringLiteral(".hidden"));
    }
    // The scan's order is not relied on, so the names are sorted first. Files, the link to a file
    // and the dangling link are absent; the link to a folder is listed.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral(".hidden"), QStringLiteral("A"),
                                  QStringLiteral("outside"), QStringLiteral("toOutside")}));

    // A link leads to the same folder as its target: the walk tells them apart by identity.
    const Result<FolderIdentity> outside = folderIdentity(disc.path(QStringLiteral("outside")));
    ASSERT_TRUE(outside.ok());
    for (const FolderEntry &e : scan.folders) {
        if (e.name == QStringLiteral("toOutside") || e.name == QStringLiteral("outside")) {
            EXPECT_EQ(e.device, outside.value().device);
            EXPECT_EQ(e.inode, outside.value().inode);
        }
    }
    const Result<FolderIdentity> root = folderIdentity(disc.root());
    ASSERT_TRUE(root.ok());
    // The scan also carries the identity of the scanned folder itself, the same one folderIdentity
    // reports.
    EXPECT_EQ(scan.device, root.value().device);
    EXPECT_EQ(scan.inode, root.value().inode);

    const Result<FolderScan> plain = scanFolder(disc.path(QStringLiteral("A")), u"program.tolm");
    ASSERT_TRUE(plain.ok());
    EXPECT_FALSE(plain.value().holdsWantedName);
    EXPECT_TRUE(plain.value().folders.empty());
    EXPECT_FALSE(scanFolder(disc.path(QStringLiteral("missing")), u"x").ok());
    // Scanning a file fails, just as scanning a missing path does.
    EXPECT_FALSE(scanFolder(disc.path(QStringLiteral("f.txt")), u"x").ok());
}

TEST(ScanFolder, CyrillicWantedNameIgnoresCase)
{
    TestDisc disc;
    disc.file(QStringLiteral("ОПИСАНИЕ.txt"));
    const Result<FolderScan> whole = scanFolder(disc.root(), u"описание.TXT");
    ASSERT_TRUE(whole.ok());
    EXPECT_TRUE(whole.value().holdsWantedName);
    // Case is ignored for Cyrillic letters too, but the whole name must match: one letter fewer is
    // no match.
    const Result<FolderScan> shorter = scanFolder(disc.root(), u"описани.txt");
    ASSERT_TRUE(shorter.ok());
    EXPECT_FALSE(shorter.value().holdsWantedName);
}

TEST(ReadFile, ReadsRegularFilesOnly)
{
    TestDisc disc;
    // The explicit length 5 keeps the NUL. The CR LF must come back unchanged as well.
    const QByteArray content("a\0b\r\n", 5);
    const Result<QByteArray> read = readFile(disc.file(QStringLiteral("f"), content));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value(), content);

    const Result<QByteArray> missing = readFile(disc.path(QStringLiteral("missing")));
    ASSERT_FALSE(missing.ok());
    // The error text is the system's own wording of the failure.
    EXPECT_EQ(missing.error(), QStringLiteral("No such file or directory"));
    const Result<QByteArray> folder = readFile(disc.folder(QStringLiteral("dir")));
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(folder.error(), QStringLiteral("Is a directory"));
    const QString fifo = disc.path(QStringLiteral("pipe"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    // A FIFO is refused rather than read. It has no writer here, so a reader that opened it and
    // waited would never return.
    EXPECT_FALSE(readFile(fifo).ok());
}

TEST(ReplaceFile, ReplacesWholeAndKeepsPermissionsAndLinks)
{
    TestDisc disc;
    const QString path = disc.file(QStringLiteral("f"), "old");
    // A mode that is not the default, so the check after the replacement shows it was kept.
    chmod(QFile::encodeName(path).constData(), 0640);
    EXPECT_TRUE(replaceFile(path, "new").ok());
    EXPECT_EQ(disc.read(QStringLiteral("f")), QByteArray("new"));
    struct stat info
    {
    };
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &info), 0);
    // Masking with 07777 drops the file-type bits and compares only the permission bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    disc.link(path, QStringLiteral("link"));
    // Writing through a symbolic link changes its target and leaves the link itself a link.
    EXPECT_TRUE(replaceFile(disc.path(QStringLiteral("link")), "via link").ok());
    EXPECT_TRUE(QFileInfo(disc.path(QStringLiteral("link"))).isSymLink());
    EXPECT_EQ(disc.read(QStringLiteral("f")), QByteArray("via link"));

    // A hard link keeps showing the same file.
    const QString other = disc.path(QStringLiteral("other"));
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    EXPECT_TRUE(replaceFile(path, "for both names").ok());
    EXPECT_EQ(disc.read(QStringLiteral("other")), QByteArray("for both names"));
    struct stat linked
    {
    };
    ASSERT_EQ(stat(QFile::encodeName(other).constData(), &linked), 0);
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &info), 0);
    // Same inode: with a second hard link, the file is rewritten in place, not replaced by a new
    // file, so both names show the new content and keep mode 0640.
    EXPECT_EQ(linked.st_ino, info.st_ino);
    EXPECT_EQ(linked.st_mode & 07777, 0640u);
    // A shorter content leaves nothing of the longer one behind it.
    EXPECT_TRUE(replaceFile(path, "short").ok());
    // "short" after "for both names" checks that the file is cut to the new length.
    EXPECT_EQ(disc.read(QStringLiteral("other")), QByteArray("short"));

    // A missing file is created, even when its content is empty.
    EXPECT_TRUE(replaceFile(disc.path(QStringLiteral("created")), {}).ok());
    EXPECT_TRUE(disc.exists(QStringLiteral("created")));
    // The longest name a folder holds leaves no room for a longer temporary name.
    const QString longest = QString(127, QChar(0x0416)) + QLatin1Char('x');
    ASSERT_EQ(QFile::encodeName(longest).size(), 255);
    disc.file(longest, "old");
    EXPECT_TRUE(replaceFile(disc.path(longest), "new").ok());
    EXPECT_EQ(disc.read(longest), QByteArray("new"));
    // The five files are f, link, other, created and the long name; a sixth would be a leftover
    // temporary.
    EXPECT_EQ(QDir(disc.root()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 5);
}

// A file system that cannot reserve space for a rewrite in place (ramfs has no call for it) gets
// the new file by rename: the other name keeps the old content, and nothing is lost.
TEST(ReplaceFile, HardLinkWithoutReservableSpaceIsReplacedByRename)
{
    TestDisc disc;
    const QString folder = disc.folder(QStringLiteral("ram"));
    // The extra arguments ask for a ramfs mount of size 0 over the folder. When it cannot be
    // mounted, the test is skipped with the reason.
    const testsupport::SmallFileSystem ram(folder, 0, testsupport::SmallFileSystem::Kind::Ramfs);
    if (!ram.mounted())
        GTEST_SKIP() << ram.reason().toStdString();
    const QString path = disc.file(QStringLiteral("ram/f"), "old");
    const QString other = disc.path(QStringLiteral("ram/other"));
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    EXPECT_TRUE(replaceFile(path, "new").ok());
    EXPECT_EQ(disc.read(QStringLiteral("ram/f")), QByteArray("new"));
    // other keeps the old content: f now names a new file, and the old one lives on under the
    // other name.
    EXPECT_EQ(disc.read(QStringLiteral("ram/other")), QByteArray("old"));
    // Only the two names remain, so the rename left no temporary behind.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
              (QStringList{QStringLiteral("f"), QStringLiteral("other")}));
}

TEST(ReplaceFile, RefusedReplacementLeavesTheFileAsItWas)
{
    TestDisc disc;
    const QString path = disc.file(QStringLiteral("ro"), "old");
    disc.setReadOnly(QStringLiteral("ro"));
    // A refusal is a failure to create the new file, worded by the system.
    const auto refusal = [](const Result<void> &result) {
        EXPECT_FALSE(result.ok());
        return result.ok() ? QString() : result.error();
    };
    const Result<void> readOnly = replaceFile(path, "new");
    ASSERT_FALSE(readOnly.ok());
    EXPECT_EQ(readOnly.error(), QStringLiteral("Permission denied"));
    // failure().step names the stage that failed; here it is creating the new file.
    EXPECT_EQ(readOnly.failure().step, ReplaceStep::Create);
    EXPECT_EQ(disc.read(QStringLiteral("ro")), QByteArray("old"));

    EXPECT_EQ(refusal(replaceFile(disc.folder(QStringLiteral("dir")), "x")),
              QStringLiteral("Is a directory"));
    // A missing parent folder is not created.
    EXPECT_EQ(refusal(replaceFile(disc.path(QStringLiteral("none/f")), "x")),
              QStringLiteral("No such file or directory"));
    if (TestDisc::permissionsRestrict()) {
        const QString locked = disc.folder(QStringLiteral("locked"));
        disc.file(QStringLiteral("locked/f"), "old");
        // Without write permission on the folder, nothing new can be made in it, even though f
        // itself stays writable. This runs only where permissions are enforced.
        chmod(QFile::encodeName(locked).constData(), 0555);
        EXPECT_FALSE(replaceFile(locked + QStringLiteral("/f"), "new").ok());
        EXPECT_EQ(disc.read(QStringLiteral("locked/f")), QByteArray("old"));
        // Write permission is given back because removing f needs write permission on its folder.
        chmod(QFile::encodeName(locked).constData(), 0755);
    }
    // Only ro is left as a file, so none of the refused attempts left a temporary file.
    EXPECT_EQ(QDir(disc.root()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 1);
}
