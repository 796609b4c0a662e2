/*
 * Checks the editor's state rules without a window: whether Save may be offered, how
 * UpdateSaveButton applies that rule to a button, which directory entries ListFolderFiles keeps,
 * and when deleteFile succeeds. Each test builds its folders on a fresh TestDisc and lists them
 * through platform::listFolder, so every rule meets a real file system.
 */
#include "editor/editorstate.h"
#include "platform/system/files.h"
#include "qtprinting.h"
#include "support/testdisc.h"

#include <QPushButton>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using editor::EditorState;
using testing::UnorderedElementsAre;
using testing::UnorderedElementsAreArray;

namespace {

// A state for a folder that is on disk, with the memo named after the folder; folder must end with
// a separator, since the file name is appended to it directly.
EditorState stateFor(const QString &folder, bool changed)
{
    EditorState state;
    state.CurrentFolder = folder;
    state.MemoFileName = folder + QStringLiteral("memo.tolm");
    state.DescriptionChanged = changed;
    state.FolderOnDisk = true;
    return state;
}

std::vector<platform::FolderEntry> listing(const QString &folder)
{
    // A folder that cannot be listed yields an empty list, which the last ListFolderFiles test
    // relies on.
    return platform::listFolder(folder).valueOr({});
}

} // namespace

TEST(SaveRule, OfferedOnlyForAChangeWhereADescriptionFileExists)
{
    testsupport::TestDisc disc;
    disc.description(QStringLiteral("described"), QStringLiteral("T"), QStringLiteral("N"));
    disc.file(QStringLiteral("bare/readme.txt"));
    disc.folder(QStringLiteral("folderNamed/program.tolm"));
    // Holds a description in all but the name's letter case, so only an exact "program.tolm"
    // counts.
    disc.file(QStringLiteral("otherCase/Program.tolm"), "[Info]\r\n");
    disc.description(QStringLiteral("old"), QStringLiteral("T"), QStringLiteral("N"));
    // The 1975 date puts this otherwise valid description file under the before-1980 rule in the
    // cases below.
    disc.setModified(QStringLiteral("old/program.tolm"),
                     QDateTime(QDate(1975, 1, 1), QTime(12, 0)));

    struct Case
    {
        const char *folder;
        bool changed;
        bool offered;
    } cases[] = {
        {"described", false, false},
        {"described", true, true},
        {"bare", true, false},
        {"folderNamed", true, false},
        // Letter case is the file system's, and ours tells the cases apart.
        {"otherCase", true, false},
        // A file dated before 1980 does not count as existing.
        {"old", true, false},
        {"missing", true, false},
    };
    for (const Case &c : cases) {
        const EditorState state =
            stateFor(disc.path(QString::fromLatin1(c.folder)) + QLatin1Char('/'), c.changed);
        EXPECT_EQ(editor::saveAllowed(state), c.offered) << c.folder;
    }
}

TEST(SaveRule, NeverOfferedWithoutAFolderOnDisk)
{
    testsupport::TestDisc disc;
    disc.description(QString(), QStringLiteral("T"), QStringLiteral("N"));
    EditorState state = stateFor(disc.root(), true);
    state.FolderOnDisk = false;
    EXPECT_FALSE(editor::saveAllowed(state));
}

TEST(SaveRule, UpdateSaveButtonSetsTheButton)
{
    testsupport::TestDisc disc;
    disc.description(QString(), QStringLiteral("T"), QStringLiteral("N"));
    QPushButton btSave;
    btSave.setEnabled(false);
    editor::UpdateSaveButton(stateFor(disc.root(), true), btSave);
    EXPECT_TRUE(btSave.isEnabled());
    editor::UpdateSaveButton(stateFor(disc.root(), false), btSave);
    EXPECT_FALSE(btSave.isEnabled());
}

// With false every entry that is a file or a link to one is kept, except exactly the lower-case
// "memo.tolm" and "program.tolm": "Program.tolm" and "MEMO.TOLM" stay. Folders, and the link to
// one, go. With true only names ending in bmp, jpeg or gif, in any letter case, remain; png and
// jpe are dropped.
TEST(ListFolderFiles, LeavesOutFoldersAndTheTwoDescriptionFilesExactly)
{
    testsupport::TestDisc disc;
    disc.description(QStringLiteral("p"), QStringLiteral("T"), QStringLiteral("N"));
    for (const char *name :
         {"memo.tolm", "Program.tolm", "MEMO.TOLM", ".desktop.ini", "a.bmp", "B.JPEG", "c.Gif",
          "d.png", "e.jpe", "readme", "pics.old/inner.bmp", ".hidden/x.gif", "sub.bmp/y.gif"})
        disc.file(QStringLiteral("p/") + QString::fromLatin1(name));
    disc.folder(QStringLiteral("p/empty"));
    disc.link(disc.path(QStringLiteral("p/empty")), QStringLiteral("p/linkToFolder"));
    disc.link(disc.path(QStringLiteral("p/a.bmp")), QStringLiteral("p/linkToFile.gif"));

    const std::vector<platform::FolderEntry> entries = listing(disc.path(QStringLiteral("p")));
    EXPECT_THAT(
        editor::ListFolderFiles(entries, false),
        UnorderedElementsAreArray({QStringLiteral("Program.tolm"), QStringLiteral("MEMO.TOLM"),
                                   QStringLiteral(".desktop.ini"), QStringLiteral("a.bmp"),
                                   QStringLiteral("B.JPEG"), QStringLiteral("c.Gif"),
                                   QStringLiteral("d.png"), QStringLiteral("e.jpe"),
                                   QStringLiteral("readme"), QStringLiteral("linkToFile.gif")}));
    EXPECT_THAT(editor::ListFolderFiles(entries, true),
                UnorderedElementsAre(QStringLiteral("a.bmp"), QStringLiteral("B.JPEG"),
                                     QStringLiteral("c.Gif"), QStringLiteral("linkToFile.gif")));
}

TEST(ListFolderFiles, KeepsTheFileSystemOrder)
{
    testsupport::TestDisc disc;
    for (int i = 0; i < 40; ++i)
        disc.file(QStringLiteral("f/%1.gif").arg(i));
    QStringList expected;
    const std::vector<platform::FolderEntry> entries = listing(disc.path(QStringLiteral("f")));
    for (const platform::FolderEntry &entry : entries)
        expected.append(entry.name);
    // The expected order is read from the same listing, so any sorting or reordering by
    // ListFolderFiles fails this test.
    EXPECT_EQ(editor::ListFolderFiles(entries, true), expected);
}

TEST(ListFolderFiles, AFolderThatCannotBeListedGivesNothing)
{
    testsupport::TestDisc disc;
    EXPECT_TRUE(
        editor::ListFolderFiles(listing(disc.path(QStringLiteral("none"))), false).isEmpty());
}

// Only the plain file goes; a read-only file, a folder and a missing name each give false and
// leave the disc as it was.
TEST(DeleteFile, RemovesAFileButNotAFolderOrAReadOnlyFile)
{
    testsupport::TestDisc disc;
    disc.file(QStringLiteral("plain"), "x");
    disc.file(QStringLiteral("locked"), "x");
    disc.setReadOnly(QStringLiteral("locked"));
    disc.folder(QStringLiteral("folder"));

    EXPECT_TRUE(editor::deleteFile(disc.path(QStringLiteral("plain"))));
    EXPECT_FALSE(disc.exists(QStringLiteral("plain")));
    EXPECT_FALSE(editor::deleteFile(disc.path(QStringLiteral("locked"))));
    EXPECT_TRUE(disc.exists(QStringLiteral("locked")));
    EXPECT_FALSE(editor::deleteFile(disc.path(QStringLiteral("folder"))));
    EXPECT_TRUE(disc.exists(QStringLiteral("folder")));
    EXPECT_FALSE(editor::deleteFile(disc.path(QStringLiteral("missing"))));
}
