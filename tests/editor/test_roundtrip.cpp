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
    add(QStringLiteral("Tools/Zip"), QStringLiteral("Утилиты"), QStringLiteral("Архиватор"),
        QStringLiteral("Сжимает файлы"), QStringLiteral("setup/zip.exe"), QString(), QString());
    add(QStringLiteral("Tools/Gone"), QStringLiteral("Утилиты"), QStringLiteral("Старьё"),
        QString(), QString(), QString(), QString());

    // A change saved over an existing description, and a deletion.
    clickFolder(QStringLiteral("Games/Chess"));
    replaceText(edit("leName"), QStringLiteral("Шахматы 2"));
    QTest::mouseClick(button("btSave"), Qt::LeftButton);
    clickFolder(QStringLiteral("Tools/Gone"));
    QTest::mouseClick(button("btDel"), Qt::LeftButton);
    ASSERT_TRUE(desktop.errors().isEmpty());

    menu::Catalogue catalogue;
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
    EXPECT_EQ(chess[0].DescriptionFolder, disc.path(QStringLiteral("Games/Chess/")));
    EXPECT_EQ(chess[0].PicturePath, disc.path(QStringLiteral("Games/Chess/board.bmp")));
    EXPECT_TRUE(chess[0].PictureExists);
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
    EXPECT_FALSE(zip[0].PictureExists);
}

} // namespace editortest
