/*
 * Tests ListAllFolders and FindDescriptionFiles on trees built with TestDisc. Both walks go
 * breadth first, taking each level in the order the file system lists it. They report full paths
 * built from the start argument. They skip hidden folders below the start, and links that lead
 * back into the tree end the walk instead of looping. relativeTo strips the disc root so expected
 * paths stay short, and enumerationOrder reads the real listing order instead of assuming an
 * alphabetical one.
 */
#include "menu/discsearch.h"
#include "support/testdisc.h"

#include <QDir>

#include <gtest/gtest.h>

// Readable texts in failure messages.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

using namespace menu;
using testsupport::TestDisc;

namespace {

// The sub-folders of a folder in the order the file system lists them.
QStringList enumerationOrder(const QString &folder)
{
    // Unsorted keeps the raw listing order, which is the order the walk is expected to follow.
    return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted);
}

QStringList relativeTo(const TestDisc &disc, const QStringList &paths)
{
    QStringList result;
    for (const QString &path : paths)
        result.append(path.startsWith(disc.root()) ? path.mid(disc.root().size()) : path);
    return result;
}

// The description name searched for. Matching is exact, as WhatCountsAsADescription shows.
const QString kName = QStringLiteral("program.tolm");

} // namespace

TEST(DiscSearch, BreadthFirstInEnumerationOrder)
{
    TestDisc disc;
    for (const char *folder : {"", "A", "B", "A/A1", "B/B1"})
        disc.description(QString::fromLatin1(folder), QStringLiteral("t"), QStringLiteral("n"));
    // The top-level order is read from the file system, and the children are expected in the same
    // order as their parents.
    const QStringList top = enumerationOrder(disc.root());
    ASSERT_EQ(top.size(), 2);
    const QString first = top[0];
    const QString second = top[1];
    const QString firstChild = first + QLatin1Char('/') + first + QLatin1Char('1');
    const QString secondChild = second + QLatin1Char('/') + second + QLatin1Char('1');

    // Level by level: the root, both top folders, then the child of each top folder in its
    // parent's order.
    EXPECT_EQ(relativeTo(disc, ListAllFolders(disc.root())),
              (QStringList{QString(), first, second, firstChild, secondChild}));
    // The first entry is the start folder exactly as it was passed in.
    EXPECT_EQ(ListAllFolders(disc.root()).first(), disc.root()); // the start folder as given
    EXPECT_EQ(relativeTo(disc, FindDescriptionFiles(disc.root(), kName)),
              (QStringList{kName, first + QLatin1Char('/') + kName,
                           second + QLatin1Char('/') + kName, firstChild + QLatin1Char('/') + kName,
                           secondChild + QLatin1Char('/') + kName}));
}

TEST(DiscSearch, PathsAreFullAndBuiltFromTheNameSearched)
{
    TestDisc disc;
    disc.description(QStringLiteral("disc/a"), QStringLiteral("t"), QStringLiteral("n"));
    const QString previous = QDir::currentPath();
    // ListAllFolders keeps the relative "." prefix in its results. FindDescriptionFiles turns
    // "./a/../" into a full path to the file.
    QDir::setCurrent(disc.path(QStringLiteral("disc")));
    const QStringList walk = ListAllFolders(QStringLiteral("."));
    const QStringList found = FindDescriptionFiles(QStringLiteral("./a/../"), kName);
    // The current folder is restored before any check, so later tests do not run from inside the
    // disc.
    QDir::setCurrent(previous);
    EXPECT_EQ(walk, (QStringList{QStringLiteral("."), QStringLiteral("./a")}));
    EXPECT_EQ(found, QStringList{disc.path(QStringLiteral("disc/a/program.tolm"))});
}

TEST(DiscSearch, HiddenFoldersAndAllBelowThemAreSkipped)
{
    TestDisc disc;
    // A hidden folder is skipped together with everything below it, at any depth.
    disc.description(QStringLiteral(".hidden"), QStringLiteral("t"), QStringLiteral("n"));
    disc.description(QStringLiteral(".hidden/visible"), QStringLiteral("t"), QStringLiteral("n"));
    disc.description(QStringLiteral("shown/.deep/x"), QStringLiteral("t"), QStringLiteral("n"));
    disc.description(QStringLiteral("shown"), QStringLiteral("t"), QStringLiteral("n"));
    EXPECT_EQ(relativeTo(disc, ListAllFolders(disc.root())),
              (QStringList{QString(), QStringLiteral("shown")}));
    EXPECT_EQ(relativeTo(disc, FindDescriptionFiles(disc.root(), kName)),
              QStringList{QStringLiteral("shown/program.tolm")});

    // The start folder is searched whatever its own name.
    EXPECT_EQ(relativeTo(disc, FindDescriptionFiles(disc.path(QStringLiteral(".hidden")), kName)),
              (QStringList{QStringLiteral(".hidden/program.tolm"),
                           QStringLiteral(".hidden/visible/program.tolm")}));
}

TEST(DiscSearch, WhatCountsAsADescription)
{
    TestDisc disc;
    // A read-only file counts, and a timestamp from before 1980 does not stop a file from
    // counting. A folder with the description's name does not count.
    disc.description(QStringLiteral("readonly"), QStringLiteral("t"), QStringLiteral("n"));
    disc.setReadOnly(QStringLiteral("readonly/program.tolm"));
    disc.folder(QStringLiteral("afolder/program.tolm"));
    disc.description(QStringLiteral("old"), QStringLiteral("t"), QStringLiteral("n"));
    disc.setModified(QStringLiteral("old/program.tolm"), QDateTime(QDate(1979, 1, 1), QTime()));
    // Letter case of names is the file system's: on this one the capitals name another file.
    disc.file(QStringLiteral("capitals/PROGRAM.TOLM"), "[Info]\r\nType=t\r\n");
    disc.file(QStringLiteral("both/PROGRAM.TOLM"), "[Info]\r\nType=t\r\n");
    disc.description(QStringLiteral("both"), QStringLiteral("t"), QStringLiteral("n"));
    disc.description(QStringLiteral("linked/target"), QStringLiteral("t"), QStringLiteral("n"));
    disc.folder(QStringLiteral("viaLink"));
    // A link to a description counts under the link's path, and its target is also found on its
    // own.
    disc.link(disc.path(QStringLiteral("linked/target/program.tolm")),
              QStringLiteral("viaLink/program.tolm"));

    QStringList found = relativeTo(disc, FindDescriptionFiles(disc.root(), kName));
    // Sorted because this test is about which files match, not the order they are found in.
    found.sort();
    EXPECT_EQ(found, (QStringList{QStringLiteral("both/program.tolm"),
                                  QStringLiteral("linked/target/program.tolm"),
                                  QStringLiteral("readonly/program.tolm"),
                                  QStringLiteral("viaLink/program.tolm")}));
}

TEST(DiscSearch, EmptyDiscs)
{
    TestDisc disc;
    EXPECT_TRUE(FindDescriptionFiles(disc.root(), kName).isEmpty());
    disc.folder(QStringLiteral("a/b/c"));
    disc.file(QStringLiteral("a/memo.tolm"), "x");
    EXPECT_TRUE(FindDescriptionFiles(disc.root(), kName).isEmpty());
    // The root plus a, a/b and a/b/c make 4 folders. memo.tolm does not match the name searched
    // for.
    EXPECT_EQ(ListAllFolders(disc.root()).size(), 4);
    // A missing start folder is still listed once, but it yields no descriptions.
    EXPECT_EQ(ListAllFolders(disc.path(QStringLiteral("missing"))),
              QStringList{disc.path(QStringLiteral("missing"))});
    EXPECT_TRUE(FindDescriptionFiles(disc.path(QStringLiteral("missing")), kName).isEmpty());
}

TEST(DiscSearch, LinksBackIntoTheTreeEndTheWalk)
{
    TestDisc disc;
    disc.description(QStringLiteral("disc/a"), QStringLiteral("t"), QStringLiteral("n"));
    disc.description(QStringLiteral("outside"), QStringLiteral("t"), QStringLiteral("n"));
    // up and parent both lead back to disc, which would loop. out and outAgain both lead to
    // outside.
    disc.link(disc.path(QStringLiteral("disc")), QStringLiteral("disc/a/up"));
    disc.link(QStringLiteral(".."), QStringLiteral("disc/a/parent"));
    disc.link(disc.path(QStringLiteral("outside")), QStringLiteral("disc/out"));
    disc.link(disc.path(QStringLiteral("outside")), QStringLiteral("disc/a/outAgain"));

    const QString start = disc.path(QStringLiteral("disc"));
    QStringList walk = relativeTo(disc, ListAllFolders(start));
    walk.sort();
    // The folder outside is walked once, through whichever link comes first.
    ASSERT_EQ(walk.size(), 3);
    EXPECT_EQ(walk[0], QStringLiteral("disc"));
    EXPECT_EQ(walk[1], QStringLiteral("disc/a"));
    EXPECT_TRUE(walk[2] == QStringLiteral("disc/out") ||
                walk[2] == QStringLiteral("disc/a/outAgain"))
        << walk[2].toStdString();
    // One description is in disc/a and one is reached once through whichever link to outside came
    // first.
    EXPECT_EQ(FindDescriptionFiles(start, kName).size(), 2);
}

TEST(DiscSearch, AFolderThatCannotBeReadStopsNothingElse)
{
    if (!TestDisc::permissionsRestrict())
        GTEST_SKIP() << "permission bits do not stop root";
    TestDisc disc;
    disc.description(QStringLiteral("locked"), QStringLiteral("t"), QStringLiteral("n"));
    disc.description(QStringLiteral("locked/below"), QStringLiteral("t"), QStringLiteral("n"));
    disc.description(QStringLiteral("open"), QStringLiteral("t"), QStringLiteral("n"));
    // Descriptions inside the locked folder and below it are missed, but the search goes on to
    // open.
    disc.setUnreadable(QStringLiteral("locked"));
    const QStringList found = relativeTo(disc, FindDescriptionFiles(disc.root(), kName));
    // The lock is changed back right after the search and before the check.
    disc.setReadOnly(QStringLiteral("locked"), false);
    EXPECT_EQ(found, QStringList{QStringLiteral("open/program.tolm")});
}
