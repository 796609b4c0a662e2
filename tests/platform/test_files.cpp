/*
 * Tests the file helpers against a TestDisc scratch folder. AddSlash adds a slash only when one is
 * missing. fileExists accepts only regular files whose modification time is not before 1980.
 * fileSize gives -1 for anything but a file. listFolder fills FolderEntry records with folder and
 * hidden flags, and returns false for a missing folder.
 */
#include "platform/files.h"
#include "support/testdisc.h"

#include <gtest/gtest.h>

using namespace platform;
using testsupport::TestDisc;

TEST(AddSlash, AppendsOneSlash)
{
    // An empty path gives a lone slash rather than staying empty.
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
    // The two sides of the date boundary: a file dated the last day of 1979 is refused even though
    // it is on disc, and the next file, one second into 1980, is accepted.
    disc.setModified(QStringLiteral("old.txt"), QDateTime(QDate(1979, 12, 31), QTime(12, 0)));
    disc.file(QStringLiteral("y1980.txt"), "x");
    disc.setModified(QStringLiteral("y1980.txt"), QDateTime(QDate(1980, 1, 1), QTime(0, 0, 1)));

    EXPECT_TRUE(fileExists(disc.path(QStringLiteral("a.txt"))));
    EXPECT_TRUE(fileExists(disc.path(QStringLiteral("y1980.txt"))));
    EXPECT_FALSE(fileExists(disc.path(QStringLiteral("folder.txt"))));
    EXPECT_FALSE(fileExists(disc.path(QStringLiteral("old.txt"))));
    EXPECT_FALSE(fileExists(disc.path(QStringLiteral("missing.txt"))));
    // Wildcards are not expanded: this is false even though a.txt matches.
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
        // Only the two folders get isFolder. The dot-named folder is still listed, which is why
        // the count is three, and it is the only entry marked hidden.
        EXPECT_EQ(e.isFolder, e.name != QStringLiteral("f.txt")) << e.name.toStdString();
        EXPECT_EQ(e.hidden, e.name == QStringLiteral(".hidden")) << e.name.toStdString();
    }
    // A failed listing also empties entries, which still held the three records from the call
    // above.
    EXPECT_FALSE(listFolder(disc.path(QStringLiteral("missing")), entries));
    EXPECT_TRUE(entries.empty());
}
