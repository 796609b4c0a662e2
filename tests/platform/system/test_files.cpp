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
    EXPECT_EQ(AddSlash(QString()), QStringLiteral("/"));
    EXPECT_EQ(AddSlash(QStringLiteral("/disc")), QStringLiteral("/disc/"));
    EXPECT_EQ(AddSlash(QStringLiteral("/disc/")), QStringLiteral("/disc/"));
}

TEST(FileExists, OnlyFilesWithADateTheDiscCanHold)
{
    TestDisc disc;
    disc.file(QStringLiteral("a.txt"), "x");
    disc.folder(QStringLiteral("folder.txt"));
    disc.file(QStringLiteral("old.txt"), "x");
    disc.setModified(QStringLiteral("old.txt"), QDateTime(QDate(1979, 12, 31), QTime(12, 0)));
    disc.file(QStringLiteral("y1980.txt"), "x");
    disc.setModified(QStringLiteral("y1980.txt"), QDateTime(QDate(1980, 1, 1), QTime(0, 0, 1)));

    EXPECT_TRUE(fileExists(disc.path(QStringLiteral("a.txt"))));
    EXPECT_TRUE(fileExists(disc.path(QStringLiteral("y1980.txt"))));
    EXPECT_FALSE(fileExists(disc.path(QStringLiteral("folder.txt"))));
    EXPECT_FALSE(fileExists(disc.path(QStringLiteral("old.txt"))));
    EXPECT_FALSE(fileExists(disc.path(QStringLiteral("missing.txt"))));
    EXPECT_FALSE(fileExists(disc.path(QStringLiteral("*.txt"))));
    EXPECT_FALSE(fileExists(QString()));
}

TEST(FileSize, MinusOneForFoldersAndMissingPaths)
{
    TestDisc disc;
    disc.file(QStringLiteral("three"), "abc");
    disc.folder(QStringLiteral("sub"));
    EXPECT_EQ(fileSize(disc.path(QStringLiteral("three"))), 3);
    EXPECT_EQ(fileSize(disc.path(QStringLiteral("sub"))), -1);
    EXPECT_EQ(fileSize(disc.path(QStringLiteral("none"))), -1);
}

TEST(ListFolder, DotNamesAreHiddenAndFoldersMarked)
{
    TestDisc disc;
    disc.folder(QStringLiteral("A"));
    disc.folder(QStringLiteral(".hidden"));
    disc.file(QStringLiteral("f.txt"));
    std::vector<FolderEntry> entries;
    ASSERT_TRUE(listFolder(disc.root(), entries));
    ASSERT_EQ(entries.size(), 3u);
    for (const FolderEntry &e : entries) {
        EXPECT_EQ(e.isFolder, e.name != QStringLiteral("f.txt")) << e.name.toStdString();
        EXPECT_EQ(e.hidden, e.name == QStringLiteral(".hidden")) << e.name.toStdString();
    }
    EXPECT_FALSE(listFolder(disc.path(QStringLiteral("missing")), entries));
    EXPECT_TRUE(entries.empty());
}

TEST(ScanFolder, ListsSubFoldersAndNotesTheWantedName)
{
    TestDisc disc;
    disc.folder(QStringLiteral("A"));
    disc.folder(QStringLiteral(".hidden"));
    disc.folder(QStringLiteral("outside/target"));
    disc.file(QStringLiteral("f.txt"));
    disc.file(QStringLiteral("PROGRAM.Tolm"));
    disc.link(disc.path(QStringLiteral("outside")), QStringLiteral("toOutside"));
    disc.link(disc.path(QStringLiteral("f.txt")), QStringLiteral("toFile"));
    disc.link(disc.path(QStringLiteral("gone")), QStringLiteral("dangling"));

    FolderScan scan;
    ASSERT_TRUE(scanFolder(disc.root(), u"program.tolm", scan));
    EXPECT_TRUE(scan.holdsWantedName);
    QStringList names;
    for (const FolderEntry &e : scan.folders) {
        names.append(e.name);
        EXPECT_EQ(e.hidden, e.name == QStringLiteral(".hidden"));
    }
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral(".hidden"), QStringLiteral("A"),
                                  QStringLiteral("outside"), QStringLiteral("toOutside")}));

    // A link leads to the same folder as its target: the walk tells them apart by identity.
    quint64 device = 0;
    quint64 inode = 0;
    ASSERT_TRUE(folderIdentity(disc.path(QStringLiteral("outside")), device, inode));
    for (const FolderEntry &e : scan.folders) {
        if (e.name == QStringLiteral("toOutside") || e.name == QStringLiteral("outside")) {
            EXPECT_EQ(e.device, device);
            EXPECT_EQ(e.inode, inode);
        }
    }
    ASSERT_TRUE(folderIdentity(disc.root(), device, inode));
    EXPECT_EQ(scan.device, device);
    EXPECT_EQ(scan.inode, inode);

    ASSERT_TRUE(scanFolder(disc.path(QStringLiteral("A")), u"program.tolm", scan));
    EXPECT_FALSE(scan.holdsWantedName);
    EXPECT_TRUE(scan.folders.empty());
    EXPECT_FALSE(scanFolder(disc.path(QStringLiteral("missing")), u"x", scan));
    EXPECT_FALSE(scanFolder(disc.path(QStringLiteral("f.txt")), u"x", scan));
}

TEST(ScanFolder, CyrillicWantedNameIgnoresCase)
{
    TestDisc disc;
    disc.file(QStringLiteral("ОПИСАНИЕ.txt"));
    FolderScan scan;
    ASSERT_TRUE(scanFolder(disc.root(), u"описание.TXT", scan));
    EXPECT_TRUE(scan.holdsWantedName);
    ASSERT_TRUE(scanFolder(disc.root(), u"описани.txt", scan));
    EXPECT_FALSE(scan.holdsWantedName);
}

TEST(ReadFile, ReadsRegularFilesOnly)
{
    TestDisc disc;
    QByteArray bytes;
    QString reason;
    const QByteArray content("a\0b\r\n", 5);
    EXPECT_TRUE(readFile(disc.file(QStringLiteral("f"), content), bytes, reason));
    EXPECT_EQ(bytes, content);

    EXPECT_FALSE(readFile(disc.path(QStringLiteral("missing")), bytes, reason));
    EXPECT_EQ(reason, QStringLiteral("No such file or directory"));
    EXPECT_FALSE(readFile(disc.folder(QStringLiteral("dir")), bytes, reason));
    EXPECT_EQ(reason, QStringLiteral("Is a directory"));
    const QString fifo = disc.path(QStringLiteral("pipe"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    EXPECT_FALSE(readFile(fifo, bytes, reason));
    EXPECT_TRUE(bytes.isEmpty());
}

TEST(ReplaceFile, ReplacesWholeAndKeepsPermissionsAndLinks)
{
    TestDisc disc;
    const QString path = disc.file(QStringLiteral("f"), "old");
    chmod(QFile::encodeName(path).constData(), 0640);
    EXPECT_FALSE(replaceFile(path, "new"));
    EXPECT_EQ(disc.read(QStringLiteral("f")), QByteArray("new"));
    struct stat info
    {
    };
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    disc.link(path, QStringLiteral("link"));
    EXPECT_FALSE(replaceFile(disc.path(QStringLiteral("link")), "via link"));
    EXPECT_TRUE(QFileInfo(disc.path(QStringLiteral("link"))).isSymLink());
    EXPECT_EQ(disc.read(QStringLiteral("f")), QByteArray("via link"));

    // A hard link keeps showing the same file.
    const QString other = disc.path(QStringLiteral("other"));
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    EXPECT_FALSE(replaceFile(path, "for both names"));
    EXPECT_EQ(disc.read(QStringLiteral("other")), QByteArray("for both names"));
    struct stat linked
    {
    };
    ASSERT_EQ(stat(QFile::encodeName(other).constData(), &linked), 0);
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(linked.st_ino, info.st_ino);
    EXPECT_EQ(linked.st_mode & 07777, 0640u);
    // A shorter content leaves nothing of the longer one behind it.
    EXPECT_FALSE(replaceFile(path, "short"));
    EXPECT_EQ(disc.read(QStringLiteral("other")), QByteArray("short"));

    EXPECT_FALSE(replaceFile(disc.path(QStringLiteral("created")), {}));
    EXPECT_TRUE(disc.exists(QStringLiteral("created")));
    // The longest name a folder holds leaves no room for a longer temporary name.
    const QString longest = QString(127, QChar(0x0416)) + QLatin1Char('x');
    ASSERT_EQ(QFile::encodeName(longest).size(), 255);
    disc.file(longest, "old");
    EXPECT_FALSE(replaceFile(disc.path(longest), "new"));
    EXPECT_EQ(disc.read(longest), QByteArray("new"));
    EXPECT_EQ(QDir(disc.root()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 5);
}

// A file system that cannot reserve space for a rewrite in place (ramfs has no call for it) gets
// the new file by rename: the other name keeps the old content, and nothing is lost.
TEST(ReplaceFile, HardLinkWithoutReservableSpaceIsReplacedByRename)
{
    TestDisc disc;
    const QString folder = disc.folder(QStringLiteral("ram"));
    const testsupport::SmallFileSystem ram(folder, 0, testsupport::SmallFileSystem::Kind::Ramfs);
    if (!ram.mounted())
        GTEST_SKIP() << ram.reason().toStdString();
    const QString path = disc.file(QStringLiteral("ram/f"), "old");
    const QString other = disc.path(QStringLiteral("ram/other"));
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    EXPECT_FALSE(replaceFile(path, "new"));
    EXPECT_EQ(disc.read(QStringLiteral("ram/f")), QByteArray("new"));
    EXPECT_EQ(disc.read(QStringLiteral("ram/other")), QByteArray("old"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
              (QStringList{QStringLiteral("f"), QStringLiteral("other")}));
}

TEST(ReplaceFile, RefusedReplacementLeavesTheFileAsItWas)
{
    TestDisc disc;
    const QString path = disc.file(QStringLiteral("ro"), "old");
    disc.setReadOnly(QStringLiteral("ro"));
    EXPECT_EQ(replaceFile(path, "new"), QStringLiteral("Permission denied"));
    EXPECT_EQ(disc.read(QStringLiteral("ro")), QByteArray("old"));

    EXPECT_EQ(replaceFile(disc.folder(QStringLiteral("dir")), "x"),
              QStringLiteral("Is a directory"));
    EXPECT_EQ(replaceFile(disc.path(QStringLiteral("none/f")), "x"),
              QStringLiteral("No such file or directory"));
    if (TestDisc::permissionsRestrict()) {
        const QString locked = disc.folder(QStringLiteral("locked"));
        disc.file(QStringLiteral("locked/f"), "old");
        chmod(QFile::encodeName(locked).constData(), 0555);
        EXPECT_TRUE(replaceFile(locked + QStringLiteral("/f"), "new"));
        EXPECT_EQ(disc.read(QStringLiteral("locked/f")), QByteArray("old"));
        chmod(QFile::encodeName(locked).constData(), 0755);
    }
    EXPECT_EQ(QDir(disc.root()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 1);
}
