/*
 * Drives the editor through its fixture to write, change and delete program descriptions on a test
 * disc. It then builds the disc menu's catalogue from the same folder and checks that categories,
 * names, pictures, memos and targets match what was typed. The second test starts from one file
 * holding two descriptions joined byte for byte. It checks that the editor and the catalogue agree
 * on that file before and after a Save.
 */
#include "editorfixture.h"
#include "menu/catalogue.h"

#include <gmock/gmock.h>

using testing::UnorderedElementsAre;

namespace editortest {

// Descriptions written, changed and deleted by the editor are what the disc menu finds and shows.
TEST_F(EditorTest, TheMenuFindsWhatTheEditorWrote)
{
    disc.file(QStringLiteral("Games/Chess/chess.exe"));
    disc.file(QStringLiteral("Games/Chess/board.bmp"), bitmap(20, 20));
    disc.file(QStringLiteral("Tools/Zip/setup/zip.exe"));
    disc.folder(QStringLiteral("Tools/Gone"));
    start();

    // Each add selects the folder, fills the seven fields and clicks Add. It then waits until Save
    // is disabled, which the test takes as the description having been written.
    const auto add = [&](const QString &folder, const QString &type, const QString &name,
                         const QString &tolm, const QString &file, const QString &picture,
                         const QString &longText) {
        clickFolder(folder);
        typeInto(edit("leType"), type);
        typeInto(edit("leName"), name);
        typeInto(edit("leTolm"), tolm);
        typeInto(combo("cbFile"), file);
        typeInto(combo("cbScreenshot"), picture);
        typeInto(memo(), longText);
        QTest::mouseClick(button("btAdd"), Qt::LeftButton);
        ASSERT_TRUE(eventually([&] { return !button("btSave")->isEnabled(); }));
    };
    add(QStringLiteral("Games/Chess"), QStringLiteral("Игры"), QStringLiteral("Шахматы"),
        QStringLiteral("Коротко"), QStringLiteral("chess.exe"), QStringLiteral("board.bmp"),
        QStringLiteral("Длинное описание"));
    // The target is given relative to the folder and lies in a sub-folder; the picture and long
    // text are left empty.
    add(QStringLiteral("Tools/Zip"), QStringLiteral("Утилиты"), QStringLiteral("Архиватор"),
        QStringLiteral("Сжимает файлы"), QStringLiteral("setup/zip.exe"), QString(), QString());
    // Gone is described only so it can be deleted below. It shares its category with Zip, so that
    // category must outlive the deletion.
    add(QStringLiteral("Tools/Gone"), QStringLiteral("Утилиты"), QStringLiteral("Старьё"),
        QString(), QString(), QString(), QString());

    // A change saved over an existing description, and a deletion.
    clickFolder(QStringLiteral("Games/Chess"));
    // Saving over the existing Chess description must replace its name rather than add a second
    // program.
    replaceText(edit("leName"), QStringLiteral("Шахматы 2"));
    QTest::mouseClick(button("btSave"), Qt::LeftButton);
    clickFolder(QStringLiteral("Tools/Gone"));
    // Deleting Gone leaves its category holding Zip alone, which the catalogue checks below
    // expect.
    QTest::mouseClick(button("btDel"), Qt::LeftButton);
    ASSERT_TRUE(desktop.errors().isEmpty());

    menu::Catalogue catalogue;
    // A fresh catalogue reads the disc directly, so it sees only what the editor put into files.
    catalogue.BuildCatalogue(disc.root());
    EXPECT_THAT(catalogue.CategoryList(),
                UnorderedElementsAre(QStringLiteral("Игры"), QStringLiteral("Утилиты")));
    EXPECT_EQ(catalogue.ProgramsOfCategory(QStringLiteral("Игры")),
              QStringList{QStringLiteral("Шахматы 2")});
    EXPECT_EQ(catalogue.ProgramsOfCategory(QStringLiteral("Утилиты")),
              QStringList{QStringLiteral("Архиватор")});

    std::vector<menu::SelectionValues> chess;
    catalogue.ResolveSelection(
        QStringLiteral("Игры"), QStringLiteral("Шахматы 2"),
        [&](const menu::SelectionValues &values) { chess.push_back(values); });
    ASSERT_EQ(chess.size(), 1u);
    // The description folder carries a trailing slash, unlike the other paths.
    EXPECT_EQ(chess[0].DescriptionFolder, disc.path(QStringLiteral("Games/Chess/")));
    EXPECT_EQ(chess[0].PicturePath, disc.path(QStringLiteral("Games/Chess/board.bmp")));
    EXPECT_TRUE(chess[0].PictureExists);
    // The non-empty long text was written to memo.tolm, and the menu takes it from that file.
    EXPECT_TRUE(chess[0].UseMemoFile);
    EXPECT_EQ(chess[0].MemoPath, disc.path(QStringLiteral("Games/Chess/memo.tolm")));
    EXPECT_EQ(chess[0].TargetFile, disc.path(QStringLiteral("Games/Chess/chess.exe")));
    EXPECT_TRUE(chess[0].TargetExists);

    std::vector<menu::SelectionValues> zip;
    catalogue.ResolveSelection(QStringLiteral("Утилиты"), QStringLiteral("Архиватор"),
                               [&](const menu::SelectionValues &values) { zip.push_back(values); });
    ASSERT_EQ(zip.size(), 1u);
    // The empty memo the editor wrote leaves the short description to be shown.
    EXPECT_FALSE(zip[0].UseMemoFile);
    EXPECT_EQ(zip[0].ShortDescription, QStringLiteral("Сжимает файлы"));
    EXPECT_EQ(zip[0].TargetFile, disc.path(QStringLiteral("Tools/Zip/setup/zip.exe")));
    EXPECT_TRUE(zip[0].TargetExists);
    // No picture was given for Zip, so none is found.
    EXPECT_FALSE(zip[0].PictureExists);
}

// Two UTF-8 descriptions joined with cat: the second's mark stands where its header line
// begins. The editor and the menu read the same values from it, and what Save writes is what
// both read next.
TEST_F(EditorTest, BothProgramsReadWhatSaveWroteOverJoinedFiles)
{
    const QByteArray mark = "\xef\xbb\xbf";
    disc.file(QStringLiteral("Games/Chess/program.tolm"),
              mark + "[Other]\r\nName=other\r\n" + mark +
                  "[Info]\r\nType=\xd0\x98\xd0\xb3\xd1\x80\xd1\x8b\r\nName=Old\r\n");
    start();
    clickFolder(QStringLiteral("Games/Chess"));
    // Before saving, the editor finds no type and no name in the joined file.
    EXPECT_EQ(edit("leType")->text(), QString());
    EXPECT_EQ(edit("leName")->text(), QString());
    menu::Catalogue before;
    before.BuildCatalogue(disc.root());
    // The catalogue agrees with the editor: a single program with an empty name, in the empty
    // category.
    EXPECT_EQ(before.ProgramsOfCategory(QString()), QStringList{QString()});

    typeInto(edit("leType"), QStringLiteral("Игры"));
    typeInto(edit("leName"), QStringLiteral("Шахматы"));
    // Save writes over the joined file, and from then on both readers must see the typed values.
    QTest::mouseClick(button("btSave"), Qt::LeftButton);
    ASSERT_TRUE(desktop.errors().isEmpty());

    clickFolder(QStringLiteral("Games/Chess"));
    EXPECT_EQ(edit("leType")->text(), QStringLiteral("Игры"));
    EXPECT_EQ(edit("leName")->text(), QStringLiteral("Шахматы"));
    menu::Catalogue after;
    after.BuildCatalogue(disc.root());
    // Only the typed category remains, so the empty category read before the save is gone.
    EXPECT_EQ(after.CategoryList(), QStringList{QStringLiteral("Игры")});
    EXPECT_EQ(after.ProgramsOfCategory(QStringLiteral("Игры")),
              QStringList{QStringLiteral("Шахматы")});
}

} // namespace editortest
