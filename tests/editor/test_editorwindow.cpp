/*
 * Drives the editor's main window end to end through the EditorTest fixture. Each test lays out
 * folders, description files, memos and pictures on the temporary disc and calls start(). It then
 * clicks and types as a user would and checks the fields, the window's state, the bytes written
 * and the boxes the fake desktop recorded. Reloads brought by the folder watcher arrive through
 * the event loop: tests that expect one wait with eventually(), and tests that expect none wait a
 * fixed 300 ms and check that an edit survived. Boxes the window shows are answered from
 * desktop.boxAnswers, and their texts are kept for the checks.
 */
#include "editorfixture.h"

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QLabel>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

using testing::UnorderedElementsAre;

namespace editortest {

TEST_F(EditorTest, StartsOnADesktopWithoutADescription)
{
    disc.folder(QStringLiteral("Games"));
    // A long description alone is no description.
    disc.file(QStringLiteral("memo.tolm"), ansi(QStringLiteral("забытое")));
    // A picture in the folder that no description names, so the preview must stay hidden below.
    disc.file(QStringLiteral("shot.bmp"), bitmap(10, 10));
    start();

    // The desktop is the tree's first top-level item, current right after start.
    EXPECT_EQ(tree()->currentItem(), tree()->topLevelItem(0));
    EXPECT_EQ(control<QComboBox>("scbRoot")->currentText(), QStringLiteral("Рабочий стол"));
    EXPECT_EQ(window->state().CurrentFolder, disc.root());
    // CurrentFolder keeps a trailing separator even though the fixture hands the desktop over
    // cleaned, so the memo's name is the folder with the file name appended.
    EXPECT_EQ(window->state().MemoFileName, disc.root() + QStringLiteral("memo.tolm"));
    for (const char *name : {"leType", "leName", "leTolm"})
        EXPECT_EQ(edit(name)->text(), QString()) << name;
    for (const char *name : {"cbFile", "cbScreenshot"}) {
        EXPECT_EQ(combo(name)->count(), 0) << name;
        EXPECT_EQ(combo(name)->currentText(), QString()) << name;
    }
    EXPECT_EQ(memo()->toPlainText(), QString());
    EXPECT_TRUE(preview()->isHidden());
    // With no description only Add is on: there is nothing to delete, and Save needs an existing
    // description.
    EXPECT_TRUE(button("btAdd")->isEnabled());
    EXPECT_FALSE(button("btDel")->isEnabled());
    EXPECT_FALSE(button("btSave")->isEnabled());
    EXPECT_FALSE(window->state().DescriptionChanged);
    EXPECT_TRUE(desktop.boxes.empty());
}

TEST_F(EditorTest, LabelsNameTheirFields)
{
    start();
    const std::pair<const char *, const char *> captions[] = {
        {"leTypeLabel", "Раздел приложения"},  {"leNameLabel", "Название программы"},
        {"leTolmLabel", "Описание программы"}, {"lbFile", "Запускаемая программа"},
        {"lbScreen", "Иллюстрация"},           {"lbDS", "Описание программы"},
    };
    for (const auto &[name, caption] : captions) {
        const QLabel *label = control<QLabel>(name);
        // The captions are UTF-8 in the source, so they are decoded as such before comparing.
        EXPECT_EQ(label->text(), QString::fromUtf8(caption)) << name;
        // Each caption fits its label in the window's fixed layout.
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width()) << name;
    }
}

TEST_F(EditorTest, ControlsShowTheWindowFontAndBoxesKeepTheDesktopFont)
{
    // Taken before the window exists, so the last check catches a window that leaves its font set
    // on the application.
    const QFont desktopFont = QApplication::font();
    start();
    for (const char *name : {"leType", "leName", "leTolm", "cbFile", "cbScreenshot", "mmTolm",
                             "btAdd", "btDel", "btSave", "stvPath", "scbRoot", "lbFile"}) {
        const QFont font = control<QWidget>(name)->font();
        EXPECT_EQ(font.family(), QStringLiteral("Liberation Sans")) << name;
        EXPECT_EQ(font.pixelSize(), 11) << name;
    }
    // The memo's document carries a font of its own, so its size is checked apart from the
    // widget's.
    EXPECT_EQ(memo()->document()->defaultFont().pixelSize(), 11);
    // The window's font is the application's only while the window is made: message boxes show
    // the desktop's.
    EXPECT_EQ(QApplication::font(), desktopFont);
}

TEST_F(EditorTest, StartsOnADesktopWithItsDescription)
{
    disc.description(QString(), QStringLiteral("Игры"), QStringLiteral("Шахматы"),
                     QStringLiteral("Старая добрая игра"), QStringLiteral("chess.exe"),
                     QStringLiteral("board.bmp"));
    // Mixed line ends: a bare LF after the first line and CR LF after the second.
    disc.file(QStringLiteral("memo.tolm"), ansi(QStringLiteral("Первая\nВторая\r\nТретья")));
    disc.file(QStringLiteral("board.bmp"), bitmap(100, 50));
    disc.file(QStringLiteral("chess.exe"));
    start();

    EXPECT_EQ(edit("leType")->text(), QStringLiteral("Игры"));
    EXPECT_EQ(edit("leName")->text(), QStringLiteral("Шахматы"));
    EXPECT_EQ(edit("leTolm")->text(), QStringLiteral("Старая добрая игра"));
    EXPECT_EQ(combo("cbFile")->currentText(), QStringLiteral("chess.exe"));
    EXPECT_EQ(combo("cbScreenshot")->currentText(), QStringLiteral("board.bmp"));
    // Both kinds of line break reach the control as one newline each: "Первая\nВторая\r\nТретья"
    // shows as "Первая\nВторая\nТретья".
    EXPECT_EQ(memo()->toPlainText(), QStringLiteral("Первая\nВторая\nТретья"));
    EXPECT_FALSE(preview()->isHidden());
    EXPECT_TRUE(preview()->hasPicture());
    // A described folder turns the buttons round: Add off, Delete on, and Save off until an edit.
    EXPECT_FALSE(button("btAdd")->isEnabled());
    EXPECT_TRUE(button("btDel")->isEnabled());
    expectLoadedUnchanged();
}

TEST_F(EditorTest, FolderLoadListsTheFolderAndShowsValuesAsRead)
{
    disc.description(QStringLiteral("p"), QStringLiteral("T"), QStringLiteral("N"),
                     QStringLiteral("S"), QStringLiteral("not-there.exe"), QStringLiteral("a.bmp"));
    // Names differing only in letter case from the two description files, a sub-folder and
    // assorted extensions, checked below against what the lists keep.
    for (const char *name : {"memo.tolm", "Program.tolm", "MEMO.TOLM", ".desktop.ini", "B.JPEG",
                             "c.Gif", "d.png", "e.jpe", "readme", "sub/inner.txt"})
        disc.file(QStringLiteral("p/") + QString::fromLatin1(name));
    // The only real picture here, and the one the description names, so the preview shows it.
    disc.file(QStringLiteral("p/a.bmp"), bitmap(20, 20));
    disc.description(QStringLiteral("only"), QStringLiteral("T2"), QStringLiteral("N2"));
    disc.file(QStringLiteral("bare/memo.tolm"), ansi(QStringLiteral("не читается")));
    disc.file(QStringLiteral("bare/x.bmp"), bitmap(10, 10));
    disc.folder(QStringLiteral("bare/program.tolm"));
    start();

    clickFolder(QStringLiteral("p"));
    // A loaded sub-folder's path also ends with a separator, as disc.path("p/") gives it.
    EXPECT_EQ(window->state().CurrentFolder, disc.path(QStringLiteral("p/")));
    // Everything but exactly memo.tolm, program.tolm and the sub-folder is offered as the program
    // to run.
    EXPECT_THAT(items(combo("cbFile")),
                UnorderedElementsAre(QStringLiteral("Program.tolm"), QStringLiteral("MEMO.TOLM"),
                                     QStringLiteral(".desktop.ini"), QStringLiteral("a.bmp"),
                                     QStringLiteral("B.JPEG"), QStringLiteral("c.Gif"),
                                     QStringLiteral("d.png"), QStringLiteral("e.jpe"),
                                     QStringLiteral("readme")));
    // Only bmp, jpeg and gif names, in any letter case, are offered as pictures; d.png and e.jpe
    // are not.
    EXPECT_THAT(items(combo("cbScreenshot")),
                UnorderedElementsAre(QStringLiteral("a.bmp"), QStringLiteral("B.JPEG"),
                                     QStringLiteral("c.Gif")));
    // A value goes into its field as read, listed or not.
    EXPECT_EQ(combo("cbFile")->currentText(), QStringLiteral("not-there.exe"));
    // The memo.tolm made in the loop above holds nothing, so the memo shows nothing either.
    EXPECT_EQ(memo()->toPlainText(), QString());
    EXPECT_FALSE(preview()->isHidden());
    expectLoadedUnchanged();

    // A folder holding nothing but program.tolm: filled fields, empty lists.
    clickFolder(QStringLiteral("only"));
    EXPECT_EQ(edit("leType")->text(), QStringLiteral("T2"));
    // The only file is program.tolm, which is never listed, so both lists are empty while the
    // fields come from the description.
    EXPECT_EQ(combo("cbFile")->count(), 0);
    EXPECT_EQ(combo("cbScreenshot")->count(), 0);
    EXPECT_TRUE(preview()->isHidden());
    EXPECT_TRUE(button("btDel")->isEnabled());

    // A memo and a sub-folder named program.tolm are no description.
    clickFolder(QStringLiteral("bare"));
    // The fields filled by the previous load are cleared, not left standing.
    EXPECT_EQ(edit("leType")->text(), QString());
    EXPECT_EQ(edit("leName")->text(), QString());
    EXPECT_EQ(combo("cbFile")->count(), 0);
    EXPECT_EQ(combo("cbFile")->currentText(), QString());
    EXPECT_EQ(memo()->toPlainText(), QString());
    EXPECT_TRUE(preview()->isHidden());
    EXPECT_TRUE(button("btAdd")->isEnabled());
    EXPECT_FALSE(button("btDel")->isEnabled());
    EXPECT_FALSE(button("btSave")->isEnabled());
    EXPECT_TRUE(desktop.boxes.empty());
}

TEST_F(EditorTest, EveryFieldMarksTheDescriptionModified)
{
    disc.description(QStringLiteral("p"), QStringLiteral("T"), QStringLiteral("N"),
                     QStringLiteral("S"), QStringLiteral("f.exe"));
    disc.file(QStringLiteral("p/memo.tolm"), "memo");
    disc.folder(QStringLiteral("bare"));
    start();

    // Each field starts from a fresh load, so each one alone must set the flag and turn Save on.
    for (const char *name : {"leType", "leName", "leTolm", "cbFile", "mmTolm"}) {
        clickFolder(QStringLiteral("p"));
        expectLoadedUnchanged();
        typeInto(control<QWidget>(name), QStringLiteral("x"));
        EXPECT_TRUE(window->state().DescriptionChanged) << name;
        EXPECT_TRUE(button("btSave")->isEnabled()) << name;
    }
    // Clicking the folder again drops the edits without a question.
    replaceText(edit("leName"), QStringLiteral("Другое"));
    clickFolder(QStringLiteral("p"));
    // The reload restores the name as read and the memo as read, and clears the flag.
    EXPECT_EQ(edit("leName")->text(), QStringLiteral("N"));
    EXPECT_EQ(memo()->toPlainText(), QStringLiteral("memo"));
    expectLoadedUnchanged();

    // Where there is no description, an edit leaves Save off: Add is the way to write there.
    clickFolder(QStringLiteral("bare"));
    typeInto(edit("leType"), QStringLiteral("x"));
    EXPECT_TRUE(window->state().DescriptionChanged);
    // The flag is set, but Save stays off because there is no description file to rewrite.
    EXPECT_FALSE(button("btSave")->isEnabled());
    EXPECT_TRUE(desktop.boxes.empty());
}

TEST_F(EditorTest, PictureFieldCountsAsChangedOnlyAgainstItsEntryText)
{
    disc.description(QStringLiteral("p"), QStringLiteral("T"), QStringLiteral("N"), {}, {},
                     QStringLiteral("a.bmp"));
    disc.file(QStringLiteral("p/a.bmp"), bitmap(30, 30));
    disc.file(QStringLiteral("p/b.bmp"), bitmap(40, 40));
    disc.description(QStringLiteral("q"), QStringLiteral("T"), QStringLiteral("N"), {}, {},
                     QStringLiteral("x.bmp"));
    disc.file(QStringLiteral("q/other.bmp"), bitmap(10, 10));
    start();
    clickFolder(QStringLiteral("p"));
    QComboBox *picture = combo("cbScreenshot");

    // In and out without a change: not modified, and the preview still shows the picture.
    QTest::mouseClick(picture, Qt::LeftButton);
    // The text the field held when focus came in; leaving compares against this.
    EXPECT_EQ(window->state().ScreenshotOnEnter, QStringLiteral("a.bmp"));
    QTest::mouseClick(edit("leType"), Qt::LeftButton);
    // Leaving with the same text as on entry leaves the flag and Save as they were.
    expectLoadedUnchanged();
    EXPECT_FALSE(preview()->isHidden());

    // A character typed and taken back again leaves it modified.
    QTest::mouseClick(picture, Qt::LeftButton);
    // End and X turn the text into "a.bmpx", a name with no file, so the preview hides.
    QTest::keyClick(picture, Qt::Key_End);
    QTest::keyClick(picture, Qt::Key_X);
    EXPECT_TRUE(preview()->isHidden())
        << "the preview follows every keystroke" << picture->currentText().toStdString()
        << QApplication::focusWidget()->objectName().toStdString();
    QTest::keyClick(picture, Qt::Key_Backspace);
    // After Backspace the text is "a.bmp" again and the preview returns at once.
    EXPECT_FALSE(preview()->isHidden());
    QTest::mouseClick(edit("leType"), Qt::LeftButton);
    EXPECT_EQ(picture->currentText(), QStringLiteral("a.bmp"));
    // The text is the entry text again, yet the keystrokes already marked the description changed.
    EXPECT_TRUE(button("btSave")->isEnabled());

    // Typing the beginning of a listed name completes it, which is a change, previewed.
    clickFolder(QStringLiteral("p"));
    replaceText(picture, QStringLiteral("b"));
    // "b" is the beginning of the listed "b.bmp" alone, so completion fills in the rest and the 40
    // by 40 picture is previewed.
    EXPECT_EQ(picture->currentText(), QStringLiteral("b.bmp"));
    EXPECT_EQ(preview()->pictureRect().size(), QSize(40, 40));
    EXPECT_TRUE(button("btSave")->isEnabled());

    // Letter case counts (no listed name begins with the typed letter, so nothing completes).
    clickFolder(QStringLiteral("q"));
    // "X.bmp" differs from the loaded "x.bmp" only in case: it counts as a change, and since no
    // file has that name the preview hides.
    replaceText(picture, QStringLiteral("X.bmp"));
    QTest::mouseClick(edit("leType"), Qt::LeftButton);
    EXPECT_EQ(picture->currentText(), QStringLiteral("X.bmp"));
    EXPECT_TRUE(button("btSave")->isEnabled());
    EXPECT_TRUE(preview()->isHidden());

    // A pick from the list is a change, previewed at once.
    clickFolder(QStringLiteral("p"));
    QTest::mouseClick(picture, Qt::LeftButton);
    // Opens the list so the pick below is a real click on its row.
    picture->showPopup();
    QAbstractItemView *list = picture->view();
    // The model row for "b.bmp", found by its text so the file system's order does not matter.
    const QModelIndex pick = list->model()->index(picture->findText(QStringLiteral("b.bmp")), 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(pick).center());
    EXPECT_EQ(picture->currentText(), QStringLiteral("b.bmp"));
    EXPECT_TRUE(button("btSave")->isEnabled());
    EXPECT_EQ(preview()->pictureRect().size(), QSize(40, 40));
    EXPECT_TRUE(desktop.boxes.empty());
}

TEST_F(EditorTest, EnterInAFileFieldKeepsTheTextAsTyped)
{
    disc.description(QStringLiteral("p"), QStringLiteral("T"), QStringLiteral("N"), {},
                     QStringLiteral("none"), QStringLiteral("none"));
    disc.file(QStringLiteral("p/setup.exe"));
    disc.file(QStringLiteral("p/shot.bmp"), bitmap(30, 30));
    start();
    clickFolder(QStringLiteral("p"));
    // The list holds the names in small letters; Enter must not swap them in for what was typed.
    for (const auto &[name, typed] :
         {std::pair{"cbFile", "SETUP.EXE"}, std::pair{"cbScreenshot", "SHOT.BMP"}}) {
        QComboBox *field = combo(name);
        QTest::mouseClick(field, Qt::LeftButton);
        // Set directly, so no completion runs while the text goes in.
        field->setEditText(QString::fromLatin1(typed));
        // Return in an editable combo box would otherwise match the typed text to the lower-case
        // listed item and show that item.
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(field->currentText(), QString::fromLatin1(typed)) << name;
    }
}

TEST_F(EditorTest, LeavingAFileFieldKeepsItsTextAndCountsAsNoChange)
{
    disc.description(QStringLiteral("p"), QStringLiteral("T"), QStringLiteral("N"), {},
                     QStringLiteral("SETUP.EXE"), QStringLiteral("SHOT.BMP"));
    disc.file(QStringLiteral("p/setup.exe"));
    disc.file(QStringLiteral("p/shot.bmp"), bitmap(30, 30));
    start();
    // The lists hold the names in small letters; what was loaded stays as it is, whether the
    // focus leaves by Tab or by a click elsewhere.
    const std::pair<const char *, const char *> fields[] = {{"cbFile", "SETUP.EXE"},
                                                            {"cbScreenshot", "SHOT.BMP"}};
    for (const auto &[name, loaded] : fields) {
        for (const bool byTab : {true, false}) {
            clickFolder(QStringLiteral("p"));
            QComboBox *field = combo(name);
            QTest::mouseClick(field, Qt::LeftButton);
            // The click must have given the field focus, or leaving it below would test nothing.
            ASSERT_TRUE(field->hasFocus()) << name;
            if (byTab)
                QTest::keyClick(field, Qt::Key_Tab);
            else
                QTest::mouseClick(edit("leType"), Qt::LeftButton);
            ASSERT_FALSE(field->hasFocus()) << name;
            // The loaded upper-case name stays although the list holds it in lower case, whether
            // focus goes by Tab or by a click.
            EXPECT_EQ(field->currentText(), QString::fromLatin1(loaded)) << name << byTab;
            EXPECT_FALSE(window->state().DescriptionChanged) << name << byTab;
            EXPECT_FALSE(button("btSave")->isEnabled()) << name << byTab;
        }
    }

    // A later edit saves the names as they were loaded.
    QTest::mouseClick(combo("cbFile"), Qt::LeftButton);
    QTest::mouseClick(combo("cbScreenshot"), Qt::LeftButton);
    typeInto(edit("leName"), QStringLiteral("2"));
    QTest::mouseClick(button("btSave"), Qt::LeftButton);
    const QByteArray saved = disc.read(QStringLiteral("p/program.tolm"));
    // The names go to the file as loaded, not as the lower-case listed names.
    EXPECT_TRUE(saved.contains("File=SETUP.EXE\r\n")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("Screenshot=SHOT.BMP\r\n")) << saved.toStdString();
}

TEST_F(EditorTest, CompletionIgnoresLetterCaseAndLeavingKeepsWhatItGave)
{
    disc.description(QStringLiteral("p"), QStringLiteral("T"), QStringLiteral("N"), {},
                     QStringLiteral("none"), QStringLiteral("none"));
    disc.file(QStringLiteral("p/setup.exe"));
    disc.file(QStringLiteral("p/view.bmp"), bitmap(30, 30));
    start();
    // The typed beginning gives the listed name as it is written, with the completed rest
    // selected; a text that begins no listed name stays as typed.
    struct Case
    {
        const char *field;
        const char *typed;
        const char *shown;
        const char *selected;
    };
    // The rows hold the field, the text typed, the text shown after completion, and the part of
    // that text left selected. "SE" gives "setup.exe" with "tup.exe" selected. The whole
    // "SETUP.EXE" gives the listed spelling with nothing selected. "ZZ" begins no name and stays
    // as typed.
    const Case cases[] = {
        {"cbFile", "SE", "setup.exe", "tup.exe"},
        {"cbScreenshot", "V", "view.bmp", "iew.bmp"},
        {"cbFile", "SETUP.EXE", "setup.exe", ""},
        {"cbFile", "ZZ", "ZZ", ""},
    };
    for (const auto &[name, typed, shown, selected] : cases) {
        clickFolder(QStringLiteral("p"));
        QComboBox *field = combo(name);
        replaceText(field, QString::fromLatin1(typed));
        EXPECT_EQ(field->currentText(), QString::fromLatin1(shown)) << name << ' ' << typed;
        EXPECT_EQ(field->lineEdit()->selectedText(), QString::fromLatin1(selected))
            << name << ' ' << typed;
        EXPECT_TRUE(window->state().DescriptionChanged) << name << ' ' << typed;
        // Tab accepts the completion: the shown text is what the field keeps.
        QTest::keyClick(field, Qt::Key_Tab);
        EXPECT_EQ(field->currentText(), QString::fromLatin1(shown)) << name << ' ' << typed;
    }

    // The picture that completion names is the one previewed.
    clickFolder(QStringLiteral("p"));
    replaceText(combo("cbScreenshot"), QStringLiteral("V"));
    EXPECT_FALSE(preview()->isHidden());
    // The completed "view.bmp" is the 30 by 30 picture that is previewed.
    EXPECT_EQ(preview()->pictureRect().size(), QSize(30, 30));

    // Over a completion the keys go on as over any inline completion: a typed letter replaces
    // the selected rest and completes again, Backspace and Delete take the rest away.
    const std::tuple<Qt::Key, const char *, const char *, const char *> keys[] = {
        {Qt::Key_T, "T", "setup.exe", "up.exe"},
        {Qt::Key_Backspace, "", "se", ""},
        {Qt::Key_Delete, "", "se", ""},
    };
    // Each key starts from "SE" completed to "setup.exe" with "tup.exe" selected. T replaces the
    // selection, giving "set", which completes again with "up.exe" selected. Backspace and Delete
    // each remove only the selected rest, leaving "se" in the listed spelling.
    for (const auto &[key, text, shown, selected] : keys) {
        clickFolder(QStringLiteral("p"));
        QComboBox *field = combo("cbFile");
        replaceText(field, QStringLiteral("SE"));
        QTest::sendKeyEvent(QTest::Click, field, key, QString::fromLatin1(text), Qt::NoModifier);
        EXPECT_EQ(field->currentText(), QString::fromLatin1(shown)) << key;
        EXPECT_EQ(field->lineEdit()->selectedText(), QString::fromLatin1(selected)) << key;
    }
}

TEST_F(EditorTest, ArrowKeysReachEveryEntryOfTheFileListsAfterALoad)
{
    disc.description(QStringLiteral("p"), QStringLiteral("T"), QStringLiteral("N"), {},
                     QStringLiteral("none"), QStringLiteral("none"));
    disc.file(QStringLiteral("p/a.bmp"), bitmap(20, 20));
    disc.file(QStringLiteral("p/b.bmp"), bitmap(30, 30));
    disc.description(QStringLiteral("one"), QStringLiteral("T"), QStringLiteral("N"), {},
                     QStringLiteral("none"), QStringLiteral("none"));
    disc.file(QStringLiteral("one/only.bmp"), bitmap(20, 20));
    start();
    for (const char *name : {"cbFile", "cbScreenshot"}) {
        // Down from the loaded text goes to the first entry, Up comes back to it.
        clickFolder(QStringLiteral("p"));
        QComboBox *field = combo(name);
        const QStringList entries = items(field);
        ASSERT_EQ(entries.size(), 2) << name;
        QTest::mouseClick(field, Qt::LeftButton);
        // The loaded "none" is in neither list, so the first Down lands on entry 0 rather than
        // skipping it.
        QTest::keyClick(field, Qt::Key_Down);
        EXPECT_EQ(field->currentText(), entries[0]) << name;
        QTest::keyClick(field, Qt::Key_Down);
        EXPECT_EQ(field->currentText(), entries[1]) << name;
        QTest::keyClick(field, Qt::Key_Up);
        EXPECT_EQ(field->currentText(), entries[0]) << name;
        EXPECT_TRUE(window->state().DescriptionChanged) << name;

        // A list of one entry.
        clickFolder(QStringLiteral("one"));
        QTest::mouseClick(field, Qt::LeftButton);
        // With a single entry, Down still moves from the loaded text to that entry.
        QTest::keyClick(field, Qt::Key_Down);
        EXPECT_EQ(field->currentText(), QStringLiteral("only.bmp")) << name;
    }
}

TEST_F(EditorTest, AltAloneLeavesThePictureFieldWhereItIs)
{
    disc.description(QStringLiteral("p"), QStringLiteral("T"), QStringLiteral("N"), {}, {},
                     QStringLiteral("broken.bmp"));
    // Not a valid bitmap, so the picture field's exit check reports an error once the field is
    // left.
    disc.file(QStringLiteral("p/broken.bmp"), "BM not a bitmap");
    start();
    clickFolder(QStringLiteral("p"));
    // Clears the error the load itself reported, so the counts below cover only the field.
    desktop.boxes.clear();
    QComboBox *picture = combo("cbScreenshot");
    QTest::mouseClick(picture, Qt::LeftButton);
    ASSERT_TRUE(desktop.boxes.empty());

    // The menu bar's highlight comes and goes: the field was not left, so no exit test runs.
    for (int i = 0; i < 2; ++i) {
        // The first Alt highlights the menu bar and the second takes the highlight away; focus
        // never leaves the field.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Alt);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Alt);
    }
    EXPECT_TRUE(picture->hasFocus());
    EXPECT_TRUE(desktop.boxes.empty());
    // Nor does a menu opened from there and closed again.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Alt);
    // Down on the highlighted menu bar opens a menu; the first Escape closes it and the second
    // leaves the bar.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(picture->hasFocus());
    EXPECT_TRUE(desktop.boxes.empty());

    // Going from the highlighted menu bar to another control leaves the field: its exit test
    // runs once.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Alt);
    QTest::mouseClick(edit("leType"), Qt::LeftButton);
    // Leaving from the highlighted menu bar for another control is a real exit, so the broken
    // picture's error comes exactly once.
    EXPECT_EQ(desktop.errors().size(), 1);
}

TEST_F(EditorTest, EnterPressesTheFocusedButtonAndNothingElse)
{
    disc.description(QStringLiteral("p"), QStringLiteral("T"), QStringLiteral("N"));
    start();
    clickFolder(QStringLiteral("p"));
    replaceText(edit("leName"), QStringLiteral("Новое"));

    // Enter in a field and in the tree saves nothing.
    QTest::keyClick(edit("leName"), Qt::Key_Return);
    // Keypad Enter is sent with the keypad modifier, as a real keypad gives it.
    QTest::keyClick(tree(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(button("btSave")->isEnabled());
    EXPECT_EQ(edit("leName")->text(), QStringLiteral("Новое"));

    // Tab on from the field to Save, past the disabled Add; Enter there saves.
    QTest::mouseClick(edit("leName"), Qt::LeftButton);
    // Following the tab order leName, leTolm, btAdd, btDel, btSave and skipping the disabled Add,
    // three Tabs reach Save.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), button("btSave"));
    QTest::keyClick(button("btSave"), Qt::Key_Return);
    EXPECT_FALSE(button("btSave")->isEnabled());
    EXPECT_TRUE(
        disc.read(QStringLiteral("p/program.tolm")).contains(ansi(QStringLiteral("Name=Новое"))));

    // Keypad Enter on Delete asks its question.
    button("btDel")->setFocus();
    // The answer the fake desktop gives to the next question box.
    desktop.boxAnswers.push_back(platform::MessageResult::Cancel);
    QTest::keyClick(button("btDel"), Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_EQ(desktop.boxes.size(), 1);
    EXPECT_EQ(desktop.boxes[0].text, QStringLiteral("Точно удалять описание?"));
}

TEST_F(EditorTest, SaveRewritesBothFilesWithoutAReload)
{
    // A description with a comment line, an extra section and no Tolm or Screenshot key, to show
    // what a rewrite keeps.
    disc.file(QStringLiteral("p/program.tolm"),
              "; kept\r\n[Info]\r\nType=Old\r\nName=N\r\nFile=f.exe\r\n[Other]\r\nk=v\r\n");
    disc.file(QStringLiteral("p/memo.tolm"), "old memo");
    start();
    clickFolder(QStringLiteral("p"));

    replaceText(edit("leType"), QStringLiteral("Новый"));
    replaceText(memo(), QStringLiteral("Строка"));
    QTest::keyClick(memo(), Qt::Key_Return);
    typeKeys(memo(), QStringLiteral("вторая"));
    QTest::mouseClick(button("btSave"), Qt::LeftButton);

    EXPECT_TRUE(desktop.boxes.empty());
    // The comment and [Other] survive, Type is replaced in place, and the missing Tolm and
    // Screenshot keys are added empty after the last key of [Info].
    EXPECT_EQ(disc.read(QStringLiteral("p/program.tolm")),
              ansi(QStringLiteral("; kept\r\n[Info]\r\nType=Новый\r\nName=N\r\nFile=f.exe\r\n"
                                  "Tolm=\r\nScreenshot=\r\n[Other]\r\nk=v\r\n")));
    // The memo's two lines are joined with CR LF, with none after the last line.
    EXPECT_EQ(disc.read(QStringLiteral("p/memo.tolm")), ansi(QStringLiteral("Строка\r\nвторая")));
    EXPECT_FALSE(window->state().DescriptionChanged);
    EXPECT_FALSE(button("btSave")->isEnabled());

    // No names changed, so no reload comes to drop a new edit.
    typeInto(edit("leTolm"), QStringLiteral("x"));
    // Gives a reload from the folder watcher time to come and drop the edit, were one coming.
    QTest::qWait(300);
    EXPECT_EQ(edit("leTolm")->text(), QStringLiteral("x"));
    EXPECT_TRUE(button("btSave")->isEnabled());
}

TEST_F(EditorTest, SaveThatCreatesTheMemoReloadsTheFolder)
{
    disc.description(QStringLiteral("p"), QStringLiteral("T"), QStringLiteral("N"));
    start();
    clickFolder(QStringLiteral("p"));
    typeInto(memo(), QStringLiteral("Новая память"));
    QTest::mouseClick(button("btSave"), Qt::LeftButton);
    // The folder had no memo before, so this save creates the file.
    EXPECT_EQ(disc.read(QStringLiteral("p/memo.tolm")), ansi(QStringLiteral("Новая память")));

    typeInto(edit("leName"), QStringLiteral("x"));
    // The new memo file brings a reload that drops the typed "x" and restores the name as read.
    ASSERT_TRUE(eventually([&] { return edit("leName")->text() == QStringLiteral("N"); }));
    EXPECT_EQ(memo()->toPlainText(), QStringLiteral("Новая память"));
    expectLoadedUnchanged();
}

TEST_F(EditorTest, AddWritesTheDescriptionAndTheFolderIsLoadedAgain)
{
    disc.file(QStringLiteral("new/setup.exe"));
    disc.file(QStringLiteral("new/shot.bmp"), bitmap(50, 50));
    start();
    clickFolder(QStringLiteral("new"));

    typeInto(edit("leType"), QStringLiteral("Графика"));
    typeInto(edit("leName"), QStringLiteral("Рисовалка"));
    // Blanks at both ends are written as typed; the reload later shows them trimmed.
    typeInto(edit("leTolm"), QStringLiteral("  с пробелами  "));
    typeInto(combo("cbFile"), QStringLiteral("setup.exe"));
    typeInto(combo("cbScreenshot"), QStringLiteral("shot.bmp"));
    typeInto(memo(), QStringLiteral("Первая"));
    QTest::keyClick(memo(), Qt::Key_Return);
    typeKeys(memo(), QStringLiteral("Вторая"));
    QTest::keyClick(memo(), Qt::Key_Return);
    QTest::mouseClick(button("btAdd"), Qt::LeftButton);

    EXPECT_TRUE(desktop.boxes.empty());
    // A new description lists its keys as Type, Name, Tolm, Screenshot, File.
    EXPECT_EQ(disc.read(QStringLiteral("new/program.tolm")),
              ansi(QStringLiteral("[Info]\r\nType=Графика\r\nName=Рисовалка\r\nTolm=  с пробелами  "
                                  "\r\nScreenshot=shot.bmp\r\nFile=setup.exe\r\n")));
    // The final Return leaves a CR LF at the end of the memo.
    EXPECT_EQ(disc.read(QStringLiteral("new/memo.tolm")),
              ansi(QStringLiteral("Первая\r\nВторая\r\n")));
    EXPECT_FALSE(button("btAdd")->isEnabled());
    EXPECT_TRUE(button("btDel")->isEnabled());
    // Right after Add the state is still that of the edits; only the reload clears it.
    EXPECT_TRUE(button("btSave")->isEnabled());

    // The new file brings the load of a described folder.
    ASSERT_TRUE(eventually([&] { return !button("btSave")->isEnabled(); }));
    EXPECT_FALSE(window->state().DescriptionChanged);
    EXPECT_THAT(items(combo("cbFile")),
                UnorderedElementsAre(QStringLiteral("setup.exe"), QStringLiteral("shot.bmp")));
    EXPECT_EQ(items(combo("cbScreenshot")), QStringList{QStringLiteral("shot.bmp")});
    // The reload trims the blanks that Add wrote.
    EXPECT_EQ(edit("leTolm")->text(), QStringLiteral("с пробелами"));
    EXPECT_EQ(memo()->toPlainText(), QStringLiteral("Первая\nВторая\n"));
    EXPECT_FALSE(preview()->isHidden());
}

TEST_F(EditorTest, AddWithEveryFieldEmptyWritesEmptyValues)
{
    disc.folder(QStringLiteral("empty"));
    // A memo whose description is gone is overwritten with the emptied memo.
    disc.file(QStringLiteral("orphan/memo.tolm"), "left over");
    start();
    for (const QString &folder : {QStringLiteral("empty"), QStringLiteral("orphan")}) {
        clickFolder(folder);
        QTest::mouseClick(button("btAdd"), Qt::LeftButton);
        EXPECT_EQ(disc.read(folder + QStringLiteral("/program.tolm")),
                  QByteArray("[Info]\r\nType=\r\nName=\r\nTolm=\r\nScreenshot=\r\nFile=\r\n"));
        EXPECT_TRUE(disc.exists(folder + QStringLiteral("/memo.tolm")));
        // The emptied memo is written as an empty file, replacing "left over".
        EXPECT_EQ(disc.read(folder + QStringLiteral("/memo.tolm")), QByteArray());
    }
}

TEST_F(EditorTest, DeleteAsksRemovesOnlyTheDescriptionAndReloads)
{
    disc.description(QStringLiteral("p"), QStringLiteral("T"), QStringLiteral("N"));
    disc.file(QStringLiteral("p/memo.tolm"), "memo");
    start();
    clickFolder(QStringLiteral("p"));

    desktop.boxAnswers = {platform::MessageResult::Cancel};
    QTest::mouseClick(button("btDel"), Qt::LeftButton);
    // Cancel leaves the description and the buttons as they were.
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_EQ(desktop.boxes[0].caption, QStringLiteral("Предупреждение"));
    EXPECT_EQ(desktop.boxes[0].text, QStringLiteral("Точно удалять описание?"));
    EXPECT_EQ(desktop.boxes[0].icon, platform::MessageIcon::None);
    EXPECT_EQ(desktop.boxes[0].buttons, platform::MessageButtons::OkCancel);
    EXPECT_TRUE(disc.exists(QStringLiteral("p/program.tolm")));
    EXPECT_TRUE(button("btDel")->isEnabled());
    EXPECT_FALSE(button("btAdd")->isEnabled());

    // The reload runs while the notice is open, as the GUI thread goes on with its messages.
    bool reloadedWhileOpen = false;
    // Runs while a box is open, which lets the test see the reload happen while the notice is
    // still up.
    desktop.whileBoxOpen = [&](const testsupport::FakeDesktop::Box &box) {
        if (box.text == QStringLiteral("Файл удален!"))
            reloadedWhileOpen = eventually([&] { return edit("leType")->text().isEmpty(); });
    };
    QTest::mouseClick(button("btDel"), Qt::LeftButton);
    // Recorded are the cancelled question, the second question and the notice of deletion.
    ASSERT_EQ(desktop.boxes.size(), 3u);
    EXPECT_EQ(desktop.boxes[2].caption, QStringLiteral("Parvenel New"));
    EXPECT_EQ(desktop.boxes[2].text, QStringLiteral("Файл удален!"));
    EXPECT_EQ(desktop.boxes[2].icon, platform::MessageIcon::None);
    EXPECT_EQ(desktop.boxes[2].buttons, platform::MessageButtons::Ok);
    EXPECT_TRUE(reloadedWhileOpen);
    EXPECT_FALSE(disc.exists(QStringLiteral("p/program.tolm")));
    // Only program.tolm is removed; the memo stays with its contents.
    EXPECT_EQ(disc.read(QStringLiteral("p/memo.tolm")), QByteArray("memo"));
    EXPECT_TRUE(button("btAdd")->isEnabled());
    EXPECT_FALSE(button("btDel")->isEnabled());
    EXPECT_EQ(memo()->toPlainText(), QString());
}

TEST_F(EditorTest, AFailedDeletionShowsNothingButSwitchesTheButtons)
{
    disc.description(QStringLiteral("p"), QStringLiteral("T"), QStringLiteral("N"));
    // A read-only file that deleteFile refuses, as the state tests show.
    disc.setReadOnly(QStringLiteral("p/program.tolm"));
    start();
    clickFolder(QStringLiteral("p"));
    QTest::mouseClick(button("btDel"), Qt::LeftButton);
    // Only the question was shown; the failure brings no notice and no error.
    EXPECT_EQ(desktop.boxes.size(), 1u);
    EXPECT_TRUE(disc.exists(QStringLiteral("p/program.tolm")));
    EXPECT_TRUE(button("btAdd")->isEnabled());
    EXPECT_FALSE(button("btDel")->isEnabled());
    // The file is still there, so an edit offers Save.
    typeInto(edit("leName"), QStringLiteral("x"));
    // The file is still on disk, so the save rule offers Save again after an edit.
    EXPECT_TRUE(button("btSave")->isEnabled());
}

TEST_F(EditorTest, AFailedSaveKeepsTheFieldsTheFilesAndTheButtons)
{
    disc.description(QStringLiteral("p"), QStringLiteral("T"), QStringLiteral("N"));
    disc.setReadOnly(QStringLiteral("p/program.tolm"));
    const QByteArray before = disc.read(QStringLiteral("p/program.tolm"));
    start();
    clickFolder(QStringLiteral("p"));
    typeInto(edit("leName"), QStringLiteral("2"));
    QTest::mouseClick(button("btSave"), Qt::LeftButton);

    // The error names the description file; the memo, written after it, was never reached.
    EXPECT_EQ(desktop.errors(), QStringList{QStringLiteral("Unable to write to %1.")
                                                .arg(disc.path(QStringLiteral("p/program.tolm")))});
    EXPECT_EQ(desktop.boxes.back().caption, QStringLiteral("Parvenel New"));
    EXPECT_EQ(disc.read(QStringLiteral("p/program.tolm")), before);
    EXPECT_FALSE(disc.exists(QStringLiteral("p/memo.tolm")));
    // The field keeps "N2", the loaded "N" with the typed "2", and the flag stays set.
    EXPECT_EQ(edit("leName")->text(), QStringLiteral("N2"));
    EXPECT_TRUE(window->state().DescriptionChanged);
    EXPECT_TRUE(button("btSave")->isEnabled());
}

TEST_F(EditorTest, TextOutsideTheCodePageIsRefusedBeforeAnythingIsWritten)
{
    disc.description(QStringLiteral("p"), QStringLiteral("T"), QStringLiteral("N"));
    const QByteArray before = disc.read(QStringLiteral("p/program.tolm"));
    disc.folder(QStringLiteral("bare"));
    start();

    clickFolder(QStringLiteral("p"));
    // Characters the description files' code page cannot hold.
    typeInto(memo(), QStringLiteral("漢字"));
    QTest::mouseClick(button("btSave"), Qt::LeftButton);
    ASSERT_EQ(desktop.errors().size(), 1);
    // The error names the character that cannot be written.
    EXPECT_TRUE(desktop.errors()[0].contains(QStringLiteral("漢")))
        << desktop.errors()[0].toStdString();
    EXPECT_EQ(disc.read(QStringLiteral("p/program.tolm")), before);
    EXPECT_FALSE(disc.exists(QStringLiteral("p/memo.tolm")));
    EXPECT_TRUE(button("btSave")->isEnabled());

    clickFolder(QStringLiteral("bare"));
    // The same refusal for Add: neither file is created, and the buttons and the field stay.
    typeInto(edit("leName"), QStringLiteral("Ω≈"));
    QTest::mouseClick(button("btAdd"), Qt::LeftButton);
    EXPECT_EQ(desktop.errors().size(), 2);
    EXPECT_FALSE(disc.exists(QStringLiteral("bare/program.tolm")));
    EXPECT_FALSE(disc.exists(QStringLiteral("bare/memo.tolm")));
    EXPECT_TRUE(button("btAdd")->isEnabled());
    EXPECT_FALSE(button("btDel")->isEnabled());
    EXPECT_EQ(edit("leName")->text(), QStringLiteral("Ω≈"));
}

TEST_F(EditorTest, AFailedAddThatCreatedTheDescriptionIsFollowedByTheLoad)
{
    // A read-only memo in a folder without a description, so Add creates program.tolm and then
    // fails on the memo.
    disc.file(QStringLiteral("locked/memo.tolm"), "kept");
    disc.setReadOnly(QStringLiteral("locked/memo.tolm"));
    start();
    clickFolder(QStringLiteral("locked"));
    typeInto(edit("leName"), QStringLiteral("Имя"));
    QTest::mouseClick(button("btAdd"), Qt::LeftButton);

    ASSERT_EQ(desktop.errors().size(), 1);
    EXPECT_TRUE(
        desktop.errors()[0].startsWith(QStringLiteral("Cannot create file \"%1\". ")
                                           .arg(disc.path(QStringLiteral("locked/memo.tolm")))))
        << desktop.errors()[0].toStdString();
    EXPECT_EQ(disc.read(QStringLiteral("locked/memo.tolm")), QByteArray("kept"));
    EXPECT_TRUE(disc.exists(QStringLiteral("locked/program.tolm")));
    // The click itself changed no button; the new program.tolm then brings a load.
    EXPECT_TRUE(button("btAdd")->isEnabled());
    EXPECT_FALSE(button("btDel")->isEnabled());
    // The watcher sees the new program.tolm and loads the folder as described.
    ASSERT_TRUE(eventually([&] { return button("btDel")->isEnabled(); }));
    EXPECT_FALSE(button("btAdd")->isEnabled());
    EXPECT_EQ(edit("leName")->text(), QStringLiteral("Имя"));
    // The load reads the kept memo and takes the name from the written description.
    EXPECT_EQ(memo()->toPlainText(), QStringLiteral("kept"));
    expectLoadedUnchanged();
}

TEST_F(EditorTest, AMemoThatCannotBeReadStopsTheLoadHalfWay)
{
    disc.description(QStringLiteral("stuck"), QStringLiteral("Новый"), QStringLiteral("N"),
                     QString(), QStringLiteral("f.exe"));
    // A pipe in the place of the file: it exists, but it is no file that can be read.
    ASSERT_EQ(
        mkfifo(QFile::encodeName(disc.path(QStringLiteral("stuck/memo.tolm"))).constData(), 0644),
        0);
    disc.folder(QStringLiteral("bare"));
    start();
    clickFolder(QStringLiteral("bare"));
    typeInto(memo(), QStringLiteral("typed"));
    desktop.boxes.clear();
    // One load, as a move of the selection by the keyboard brings it.
    tree()->setCurrentItem(item(QStringLiteral("stuck")));

    ASSERT_EQ(desktop.errors().size(), 1);
    EXPECT_TRUE(
        desktop.errors()[0].startsWith(QStringLiteral("Cannot open file \"%1\". ")
                                           .arg(disc.path(QStringLiteral("stuck/memo.tolm")))))
        << desktop.errors()[0].toStdString();
    // The load stopped after taking the folder and the description's fields but before the memo:
    // it keeps the "typed" text from bare, and the buttons stay as bare left them.
    EXPECT_EQ(window->state().CurrentFolder, disc.path(QStringLiteral("stuck/")));
    EXPECT_EQ(edit("leType")->text(), QStringLiteral("Новый"));
    EXPECT_EQ(combo("cbFile")->currentText(), QStringLiteral("f.exe"));
    EXPECT_EQ(memo()->toPlainText(), QStringLiteral("typed"));
    EXPECT_TRUE(button("btAdd")->isEnabled());
    EXPECT_FALSE(button("btDel")->isEnabled());
    EXPECT_TRUE(preview()->isHidden());
    // The load's own texts marked the description modified before it stopped.
    EXPECT_TRUE(button("btSave")->isEnabled());
}

// A memo of one long line without blanks took minutes to lay out; it shows at once, wrapped at
// the memo's width, and Save writes it back unchanged.
TEST_F(EditorTest, AMemoOfOneLongWordLoadsAtOnce)
{
    // 1,048,576 bytes of 'a': one block, one run with no break.
    const QByteArray word(1 << 20, 'a');
    disc.description(QStringLiteral("big"), QStringLiteral("T"), QStringLiteral("N"));
    disc.file(QStringLiteral("big/memo.tolm"), word);
    start();

    QElapsedTimer timer;
    timer.start();
    clickFolder(QStringLiteral("big"));
    const QTextBlock block = memo()->document()->firstBlock();
    // Forces the block to be laid out inside the timed span.
    memo()->document()->documentLayout()->blockBoundingRect(block);
    EXPECT_LT(timer.elapsed(), 30'000);
    EXPECT_EQ(memo()->toPlainText(), QString::fromLatin1(word));
    // Over 10,000 lines from 1,048,576 characters means fewer than about 105 characters per line,
    // which only breaking the run at the line's end gives.
    EXPECT_GT(block.layout()->lineCount(), 10'000);

    typeInto(edit("leName"), QStringLiteral("2"));
    QTest::mouseClick(button("btSave"), Qt::LeftButton);
    EXPECT_TRUE(desktop.errors().isEmpty());
    // Wrapping inserted no line breaks: the bytes come back unchanged.
    EXPECT_EQ(disc.read(QStringLiteral("big/memo.tolm")), word);
}

TEST_F(EditorTest, AFileCreatedByAnotherProgramReloadsTheFolder)
{
    disc.description(QStringLiteral("p"), QStringLiteral("T"), QStringLiteral("N"));
    disc.folder(QStringLiteral("p/sub"));
    start();
    clickFolder(QStringLiteral("p"));
    typeInto(edit("leName"), QStringLiteral("unsaved"));

    // A change inside a sub-folder is not a change of the folder.
    disc.file(QStringLiteral("p/sub/deep.txt"));
    QTest::qWait(300);
    // "Nunsaved": the typed text was appended to the loaded "N" and survived the wait.
    EXPECT_EQ(edit("leName")->text(), QStringLiteral("Nunsaved"));

    disc.file(QStringLiteral("p/arrived.txt"));
    ASSERT_TRUE(eventually([&] { return edit("leName")->text() == QStringLiteral("N"); }));
    // The new file is the only entry listed; sub is a folder and program.tolm is never listed.
    EXPECT_EQ(items(combo("cbFile")), QStringList{QStringLiteral("arrived.txt")});
    expectLoadedUnchanged();
    EXPECT_TRUE(desktop.boxes.empty());
}

TEST_F(EditorTest, ADamagedPictureLeavesThePreviewAsItWas)
{
    disc.description(QStringLiteral("good"), QStringLiteral("T"), QStringLiteral("N"), {}, {},
                     QStringLiteral("a.bmp"));
    disc.file(QStringLiteral("good/a.bmp"), bitmap(60, 30));
    disc.description(QStringLiteral("bad"), QStringLiteral("Другой"), QStringLiteral("Сломан"), {},
                     {}, QStringLiteral("broken.bmp"));
    disc.file(QStringLiteral("bad/broken.bmp"), "BM not a bitmap");
    disc.folder(QStringLiteral("bare"));
    start();

    clickFolder(QStringLiteral("good"));
    ASSERT_FALSE(preview()->isHidden());
    clickFolder(QStringLiteral("bad"));
    // Once for the change of selection and once for the click.
    EXPECT_EQ(desktop.errors().size(), 2);
    EXPECT_EQ(edit("leName")->text(), QStringLiteral("Сломан"));
    EXPECT_FALSE(button("btAdd")->isEnabled());
    EXPECT_TRUE(button("btDel")->isEnabled());
    EXPECT_FALSE(preview()->isHidden());
    // The preview still shows the 60 by 30 picture from the previous folder.
    EXPECT_EQ(preview()->pictureRect().size(), QSize(60, 30));
    // The load stopped before clearing the flag its own texts had set.
    EXPECT_TRUE(window->state().DescriptionChanged);
    EXPECT_TRUE(button("btSave")->isEnabled());

    clickFolder(QStringLiteral("bare"));
    ASSERT_TRUE(preview()->isHidden());
    clickFolder(QStringLiteral("bad"));
    // Coming from bare, the hidden preview stays hidden: the broken picture neither shows nor
    // clears anything.
    EXPECT_TRUE(preview()->isHidden());
}

TEST_F(EditorTest, RightClickLoadsNothing)
{
    disc.description(QStringLiteral("p"), QStringLiteral("T"), QStringLiteral("N"));
    start();
    clickFolder(QStringLiteral("p"), Qt::RightButton);
    EXPECT_EQ(window->state().CurrentFolder, disc.root());
    EXPECT_EQ(tree()->currentItem(), tree()->topLevelItem(0));
    EXPECT_EQ(edit("leType")->text(), QString());
    // The right click still focuses the tree, but selects and loads nothing.
    EXPECT_TRUE(tree()->hasFocus());
}

TEST_F(EditorTest, PickingAFolderInTheComboLoadsIt)
{
    disc.description(QStringLiteral("p"), QStringLiteral("Тип"), QStringLiteral("N"));
    start();
    auto *root = control<QComboBox>("scbRoot");
    const int index = root->findText(QStringLiteral("p"));
    ASSERT_GE(index, 0);
    root->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, so the signal a user's pick gives is emitted by
    // hand.
    emit root->activated(index);
    EXPECT_EQ(tree()->currentItem(), item(QStringLiteral("p")));
    EXPECT_EQ(edit("leType")->text(), QStringLiteral("Тип"));
}

TEST_F(EditorTest, TheComputerOffersNoButtons)
{
    start();
    clickFolder(QStringLiteral("Компьютер"));
    // A folder outside the disc, with no real path behind it, so no button and no preview.
    EXPECT_EQ(window->state().CurrentFolder, QStringLiteral("Компьютер/"));
    EXPECT_FALSE(button("btAdd")->isEnabled());
    EXPECT_FALSE(button("btDel")->isEnabled());
    typeInto(edit("leType"), QStringLiteral("x"));
    EXPECT_FALSE(button("btSave")->isEnabled());
    EXPECT_TRUE(preview()->isHidden());
}

// A disc made elsewhere may name its folders in Windows-1251, which is no UTF-8: the tree lists
// such a folder, but its name does not lead back to it, so there is nothing to read or write.
TEST_F(EditorTest, AFolderWhoseNameIsNoUtf8OffersNoButtons)
{
    const QByteArray folder = QFile::encodeName(disc.root()) + "\xcf\xf0\xee"; // "Про"
    ASSERT_EQ(mkdir(folder.constData(), 0755), 0);
    const QByteArray description = "[Info]\r\nType=T\r\nName=N\r\n";
    // Written with POSIX calls because the bytes of the name must reach the file system unchanged.
    const int fd = ::open((folder + "/program.tolm").constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, description.constData(), description.size()), description.size());
    ::close(fd);
    start();

    // The tree's text for the folder, decoded the way the tree decodes its names.
    clickFolder(QFile::decodeName("\xcf\xf0\xee"));
    EXPECT_EQ(edit("leType")->text(), QString());
    EXPECT_FALSE(button("btAdd")->isEnabled());
    EXPECT_FALSE(button("btDel")->isEnabled());
    typeInto(edit("leType"), QStringLiteral("x"));
    EXPECT_FALSE(button("btSave")->isEnabled());
    EXPECT_TRUE(desktop.boxes.empty());
}

TEST_F(EditorTest, LayoutPlacesTheControls)
{
    start();
    struct Place
    {
        const char *name;
        QRect rect;
    } places[] = {
        {"bvPic", {305, 0, 271, 186}},         {"imgSshot", {305, 0, 271, 186}},
        {"bvCenter", {295, -15, 6, 401}},      {"stvPath", {0, 25, 291, 211}},
        {"scbRoot", {0, 1, 291, 22}},          {"leType", {0, 256, 291, 21}},
        {"leName", {0, 295, 291, 21}},         {"leTolm", {0, 335, 291, 21}},
        {"btAdd", {5, 365, 75, 25}},           {"btDel", {110, 365, 75, 25}},
        {"btSave", {215, 365, 75, 25}},        {"cbFile", {305, 205, 271, 21}},
        {"cbScreenshot", {305, 245, 271, 21}}, {"mmTolm", {305, 285, 271, 101}},
    };
    for (const Place &place : places)
        EXPECT_EQ(control<QWidget>(place.name)->geometry(), place.rect) << place.name;
    EXPECT_EQ(window->centralWidget()->size(), QSize(582, 394));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Parvenel New"));
    // Each labelled edit's label stands 3 pixels above it.
    for (const char *name : {"leType", "leName", "leTolm"}) {
        auto *label = control<QLabel>((std::string(name) + "Label").c_str());
        // The row below the label's bottom plus a gap of 3: a bottom row of 252 puts the edit at
        // 253 + 3 = 256, as leType's place above has it.
        EXPECT_EQ(label->geometry().bottom() + 1 + 3, control<QWidget>(name)->y()) << name;
        EXPECT_EQ(label->buddy(), control<QWidget>(name));
    }
    // Tab order from the combo through the tree, the fields and buttons to the memo.
    QStringList order;
    QWidget *widget = control<QWidget>("scbRoot");
    for (int i = 0; i < 11; ++i, widget = widget->nextInFocusChain()) {
        // Skips controls that take no focus and Qt's own unnamed or "qt_" children, such as a
        // combo box's inner edit, so only the window's named controls are counted.
        while (widget->focusPolicy() == Qt::NoFocus || widget->objectName().isEmpty() ||
               widget->objectName().startsWith(QLatin1String("qt_")))
            widget = widget->nextInFocusChain();
        order.append(widget->objectName());
    }
    EXPECT_EQ(
        order,
        (QStringList{QStringLiteral("scbRoot"), QStringLiteral("stvPath"), QStringLiteral("leType"),
                     QStringLiteral("leName"), QStringLiteral("leTolm"), QStringLiteral("btAdd"),
                     QStringLiteral("btDel"), QStringLiteral("btSave"), QStringLiteral("cbFile"),
                     QStringLiteral("cbScreenshot"), QStringLiteral("mmTolm")}));
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    // A fixed size: the minimum and maximum are the same.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
}

TEST_F(EditorTest, OpensInTheCentreOfTheDesktopWithItsFrame)
{
    start();
    // The test platform draws a frame of its own around every window.
    const QRect frame = window->frameGeometry();
    // Proves a frame exists, so the check below also covers its width and height.
    ASSERT_GT(frame.height(), window->height());
    const QRect desktopArea = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(frame, testsupport::centredFrame(desktopArea, frame.size()));
}

TEST_F(EditorTest, AltXEndsTheProgramWithoutAskingOrWriting)
{
    disc.description(QStringLiteral("p"), QStringLiteral("T"), QStringLiteral("N"));
    const QByteArray before = disc.read(QStringLiteral("p/program.tolm"));
    start();
    clickFolder(QStringLiteral("p"));
    typeInto(edit("leName"), QStringLiteral("unsaved"));

    // Queued so that the shortcut is pressed once exec below has started its loop.
    QTimer::singleShot(0, window.get(),
                       [this] { QTest::keyClick(window.get(), Qt::Key_X, Qt::AltModifier); });
    // Should the shortcut fail, the loop still ends, with another code.
    QTimer fallback;
    fallback.setSingleShot(true);
    // Ends a stuck loop with 1, so a failed shortcut shows as a wrong exit code.
    QObject::connect(&fallback, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    fallback.start(5000);
    // 0 is the code the shortcut's ending gives; no question was asked and the description is
    // unchanged.
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(desktop.boxes.empty());
    EXPECT_EQ(disc.read(QStringLiteral("p/program.tolm")), before);
}

} // namespace editortest
