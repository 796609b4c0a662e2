// The menu window driven as a user drives it: clicks, keys, the double-click and the link, with
// the fake desktop answering the folder dialog and recording message boxes and the shell.
#include "formats/description.h"
#include "menu/copy.h"
#include "menu/mainwindow.h"
#include "menu/progressbar.h"
#include "platform/picture/picture.h"
#include "platform/system/text.h"
#include "platform/widgets/desktop.h"
#include "qtprint.h"
#include "support/fakedesktop.h"
#include "support/testdisc.h"
#include "support/widgets.h"
#include "unreadable.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

using testsupport::control;
using testsupport::FakeDesktop;
using testsupport::TestDisc;

namespace {

// Title set as the application title before each test; a disc without autorun.ini takes it as the
// caption, and message boxes show it as their caption.
const QString kBuiltIn = QStringLiteral("The VELLIX (Quorvane Collection)");

// A valid bitmap file of the given size in one colour; the tests check only that it loads as a
// picture, not what it shows.
QByteArray bmpBytes(int width, int height)
{
    return testsupport::bitmapBytes(width, height, Qt::darkGreen);
}

using testsupport::ansi;

// Turns the UTF-8 literals of the expected Cyrillic texts into QString so they compare with what
// the widgets hold.
QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Splits on single spaces, so "btInstall btFolder" gives two names; a double space would add an
// empty name.
QStringList names(const char *spaced)
{
    return QString::fromLatin1(spaced).split(QLatin1Char(' '));
}

// What the wait window looked like at one moment of the start-up.
struct WaitWindowState
{
    bool shown = false;
    QString caption;
    QString text;
    // Frame geometry, with the window system's frame, so it can be compared with a centred
    // rectangle of the outer size.
    QRect frame;
    // Whether Form1 was visible at that moment, which tells whether the wait window came before
    // the main window.
    bool mainWindowVisible = false;
};

// Linear search of the top-level widgets by object name; nullptr when none matches, which shows a
// window was destroyed and not just hidden.
QWidget *topLevel(const QString &name)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == name)
            return widget;
    }
    return nullptr;
}

// With no WaitWindow, shown stays false and caption and text stay empty; the text is read only
// when the WaitLabel child exists.
WaitWindowState waitWindowNow()
{
    WaitWindowState state;
    if (QWidget *wait = topLevel(QStringLiteral("WaitWindow"))) {
        state.shown = wait->isVisible();
        state.caption = wait->windowTitle();
        state.frame = wait->frameGeometry();
        if (auto *label = wait->findChild<QLabel *>(QStringLiteral("WaitLabel")))
            state.text = label->text();
    }
    if (QWidget *form = topLevel(QStringLiteral("Form1")))
        state.mainWindowVisible = form->isVisible();
    return state;
}

// Each test gets a fresh TestDisc and FakeDesktop; the window is built only by create or open.
class MenuWindow : public ::testing::Test
{
protected:
    // Runs before every test so the built-in title is the fallback caption; the caption test
    // checks that building a window leaves it unchanged.
    void SetUp() override { platform::setApplicationTitle(kBuiltIn); }

    // The window on the test disc, as the program creates it; not shown yet.
    TForm1 &create(const QStringList &arguments = {},
                   menu::CatalogueReader reader = menu::CatalogueReader::disc())
    {
        // The constructor reads the disc, so the reader's hooks run inside this call; a previous
        // window is destroyed only after the new one is built.
        form = std::make_unique<TForm1>(desktop, disc.root(), arguments, std::move(reader));
        return *form;
    }

    TForm1 &open(const QStringList &arguments = {})
    {
        create(arguments);
        form->show();
        // Waiting for exposure makes the drawn geometry real before mouse positions are computed
        // from it.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return *form;
    }

    template <typename T> T *get(const char *name) const
    {
        return control<T>(form.get(), QString::fromLatin1(name));
    }

    QString memo() const { return get<QPlainTextEdit>("Memo1")->toPlainText(); }
    bool installEnabled() const { return get<QPushButton>("btInstall")->isEnabled(); }
    bool copyEnabled() const { return get<QPushButton>("btCopyTo")->isEnabled(); }
    platform::PictureControl *picture() const { return get<platform::PictureControl>("imgSshot"); }

    void clickRow(int row) const
    {
        // Items take mouse events through the viewport, so the click goes there, at the centre of
        // the row's visual rectangle.
        auto *list = get<QListWidget>("ListBox1");
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
    }

    void click(const char *button) const
    {
        QTest::mouseClick(get<QPushButton>(button), Qt::LeftButton);
    }

    // Two categories; "Игры" has a program with a picture and a memo, one whose file is missing
    // and one whose file lies in a subfolder; "Офис" has one program. Each description lies one
    // level below the one before, so the breadth-first search finds them in this order.
    void makeDisc() const
    {
        // The first program has an executable, a picture and memo.tolm; its memo mixes LF and
        // CRLF, and the tests expect both to become LF.
        disc.description(QStringLiteral("chess"), u("Игры"), u("Шахматы"), u("не видно"),
                         QStringLiteral("chess.exe"), QStringLiteral("chess.bmp"));
        disc.file(QStringLiteral("chess/chess.exe"), "MZ chess");
        disc.file(QStringLiteral("chess/chess.bmp"), bmpBytes(100, 50));
        disc.file(QStringLiteral("chess/memo.tolm"), ansi(u("Первая строка\nВторая\r\n")));
        // missing.exe is never written, so this program's Install and Copy buttons are disabled.
        disc.description(QStringLiteral("chess/go"), u("Игры"), u("Го"), u("Короткое описание"),
                         QStringLiteral("missing.exe"));
        // A backslash path relative to the description's folder; the target comes out as
        // setup/setup.exe with forward slashes.
        disc.description(QStringLiteral("chess/go/cards"), u("Игры"), u("Карты"), u("Пасьянс"),
                         QStringLiteral("setup\\setup.exe"));
        disc.file(QStringLiteral("chess/go/cards/setup/setup.exe"), "MZ cards");
        // The fourth level starts the second category, so the category list ends up with two
        // entries.
        disc.description(QStringLiteral("chess/go/cards/office"), u("Офис"), u("Редактор"),
                         u("Пишет тексты"), QStringLiteral("editor.exe"));
        disc.file(QStringLiteral("chess/go/cards/office/editor.exe"), "MZ editor");
    }

    TestDisc disc;
    FakeDesktop desktop;
    // Null until create; replaced by each later create.
    std::unique_ptr<TForm1> form;
};

} // namespace

TEST_F(MenuWindow, LayoutPlacesEveryControlInItsParent)
{
    create();
    struct Place
    {
        const char *name, *parent;
        QRect rect;
    };
    // Each rectangle is relative to the parent named beside it, not to the window.
    const Place places[] = {
        {"ComboBox1", "Form1", {9, 11, 282, 21}}, {"ListBox1", "Form1", {10, 40, 281, 329}},
        {"Panel1", "Form1", {299, 8, 257, 361}},  {"Label1", "Panel1", {16, 8, 78, 16}},
        {"Label2", "Panel1", {16, 200, 78, 16}},  {"Panel3", "Panel1", {10, 30, 241, 166}},
        {"imgSshot", "Panel3", {2, 2, 237, 162}}, {"Memo1", "Panel1", {10, 220, 236, 116}},
        {"Panel2", "Form1", {11, 376, 545, 41}},  {"btInstall", "Panel2", {11, 8, 75, 25}},
        {"btCopyTo", "Panel2", {180, 8, 91, 25}}, {"btAbout", "Panel2", {390, 8, 66, 25}},
        {"btExit", "Panel2", {470, 8, 71, 25}},   {"pbT", "Panel2", {280, 10, 101, 21}},
        {"btFolder", "Panel2", {100, 8, 66, 25}},
    };
    for (const Place &place : places) {
        QWidget *widget = get<QWidget>(place.name);
        EXPECT_EQ(widget->parentWidget()->objectName(), QLatin1String(place.parent)) << place.name;
        EXPECT_EQ(widget->geometry(), place.rect) << place.name;
    }
    // Equal minimum and maximum size make the window fixed in size.
    EXPECT_EQ(form->size(), QSize(566, 426));
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);

    auto *link = get<QLabel>("intaractivelabel1");
    EXPECT_EQ(link->pos(), QPoint(45, 340));
    // The link must be at least as wide as its text so none of it is cut off.
    EXPECT_GE(link->width(), link->fontMetrics().horizontalAdvance(link->text()));
    EXPECT_EQ(get<QComboBox>("ComboBox1")->toolTip(),
              u("Выберите категорию из\nвыпадающего списка"));
    EXPECT_EQ(get<QPushButton>("btInstall")->toolTip(),
              u("Запустить программу установки\nили открыть документ"));
    EXPECT_EQ(get<QPushButton>("btCopyTo")->text(), u("Копировать в..."));
    EXPECT_EQ(get<QProgressBar>("pbT")->maximum(), 100);
    EXPECT_EQ(get<QProgressBar>("pbT")->value(), 0);
    EXPECT_TRUE(get<QPlainTextEdit>("Memo1")->isReadOnly());
}

TEST_F(MenuWindow, ControlsShowTheLayoutFontsAndBoxesKeepTheDesktopFont)
{
    // Taken before the window is built so it can be compared with the application font afterwards.
    const QFont desktopFont = QApplication::font();
    create();
    struct Case
    {
        const char *name;
        int pixels;
        bool bold;
    };
    const Case cases[] = {
        {"ComboBox1", 11, false}, {"ListBox1", 11, false},         {"Memo1", 11, false},
        {"btInstall", 11, false}, {"btExit", 11, false},           {"Label1", 13, true},
        {"Label2", 13, true},     {"intaractivelabel1", 13, true},
    };
    for (const Case &c : cases) {
        const QFont font = get<QWidget>(c.name)->font();
        EXPECT_EQ(font.family(), QStringLiteral("Liberation Sans")) << c.name;
        EXPECT_EQ(font.pixelSize(), c.pixels) << c.name;
        EXPECT_EQ(font.bold(), c.bold) << c.name;
    }
    // The document's default font is checked apart from the widget's, since that font is the one
    // the memo text is drawn in.
    EXPECT_EQ(get<QPlainTextEdit>("Memo1")->document()->defaultFont().pixelSize(), 11);
    // The window's font is the application's only while the window is made: message boxes, the
    // wait window and the folder dialog show the desktop's.
    EXPECT_EQ(QApplication::font(), desktopFont);
}

TEST_F(MenuWindow, TabMovesThroughTheControlsInOrderPassingDisabledButtons)
{
    makeDisc();
    open();
    // The window must be active for key clicks on the focus widget to move the focus.
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    EXPECT_EQ(QApplication::focusWidget(), get<QWidget>("ListBox1"));

    // Presses Tab seven times from wherever the focus is and records the control that has it after
    // each press.
    auto tabs = [] {
        QStringList order;
        for (int i = 0; i < 7; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order.append(QApplication::focusWidget()->objectName());
        }
        return order;
    };
    // Starting from ListBox1, the seventh press lands on ComboBox1, one step before the order
    // wraps back to the list.
    EXPECT_EQ(tabs(), names("btInstall btFolder btCopyTo btAbout btExit Memo1 ComboBox1"));

    get<QWidget>("ListBox1")->setFocus();
    clickRow(1); // a program whose file is missing: Install and Copy are disabled
    // With Install and Copy disabled they drop out, so seven presses from ListBox1 wrap around to
    // btFolder a second time.
    EXPECT_EQ(tabs(), names("btFolder btAbout btExit Memo1 ComboBox1 ListBox1 btFolder"));
}

TEST_F(MenuWindow, EnterPressesTheFocusedButtonAndLeavesTheListsAlone)
{
    makeDisc();
    open();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // Enter is sent with the keypad modifier as the numeric-pad key, Return as the main key, so
    // both keys are covered.
    auto press = [](Qt::Key key) {
        QTest::keyClick(QApplication::focusWidget(), key,
                        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    };

    // Enter in the program list and the category list acts on no button.
    press(Qt::Key_Return);
    get<QWidget>("ComboBox1")->setFocus();
    press(Qt::Key_Enter);
    // Nothing was opened, and the memo still shows the first program's text, so neither list
    // treated the key as a button press.
    EXPECT_TRUE(desktop.opened.isEmpty());
    EXPECT_EQ(memo(), u("Первая строка\nВторая\n"));

    struct Case
    {
        const char *button;
        Qt::Key key;
    } cases[] = {{"btInstall", Qt::Key_Return}, {"btFolder", Qt::Key_Enter}};
    // Each focused button opens exactly one thing through the desktop; the list is cleared so the
    // next case counts from zero.
    for (const Case &c : cases) {
        get<QWidget>(c.button)->setFocus();
        press(c.key);
        EXPECT_EQ(desktop.opened.size(), 1) << c.button;
        desktop.opened.clear();
    }
    get<QWidget>("btAbout")->setFocus();
    press(Qt::Key_Return);
    // About replaces the memo with the disc information.
    EXPECT_TRUE(memo().startsWith(u("Сборник:\n")));
    get<QWidget>("btExit")->setFocus();
    press(Qt::Key_Enter);
    EXPECT_FALSE(form->isVisible());
    // Exit closes without any message box.
    EXPECT_TRUE(desktop.boxes.empty());
}

TEST_F(MenuWindow, OpensInTheCentreOfTheDesktopWithItsFrame)
{
    makeDisc();
    open();
    // The test platform draws a frame of its own around every window.
    const QRect frame = form->frameGeometry();
    // A frame taller than the client area proves the comparison below covers the frame and not
    // just the client rectangle.
    ASSERT_GT(frame.height(), form->height());
    // The main window is centred on the virtual desktop of all screens, while the wait window is
    // centred on the primary screen.
    const QRect desktopArea = QGuiApplication::primaryScreen()->virtualGeometry();
    EXPECT_EQ(frame, testsupport::centredFrame(desktopArea, frame.size()));
}

TEST_F(MenuWindow, StartUpShowsTheWaitWindowForTheSearchAlone)
{
    makeDisc();
    disc.file(QStringLiteral("autorun.ini"), ansi(u("[autorun]\r\nname=Мой диск\r\n")));

    std::optional<WaitWindowState> duringSearch;
    std::optional<WaitWindowState> duringReads;
    menu::CatalogueReader reader = menu::CatalogueReader::disc();
    // Wraps the search and keeps the original in the init-capture, so the snapshot is taken just
    // before the real search runs.
    reader.findDescriptions = [&, find = reader.findDescriptions](const QString &start) {
        duringSearch = waitWindowNow();
        return find(start);
    };
    // Snapshots only the first read of the Type key, which comes after the search, while the
    // descriptions are being read.
    reader.readValue = [&, read = reader.readValue](const QString &key, const QString &path) {
        if (!duringReads && key == QLatin1String("Type"))
            duringReads = waitWindowNow();
        return read(key, path);
    };
    create({}, std::move(reader));

    ASSERT_TRUE(duringSearch);
    EXPECT_TRUE(duringSearch->shown);
    EXPECT_FALSE(duringSearch->mainWindowVisible);
    EXPECT_EQ(duringSearch->caption, u("Мой диск"));
    EXPECT_EQ(duringSearch->text, u("Пожалуйста, подождите...\nЗагрузка структуры диска"));
    // 250 by 100 with its frame, in the centre of the screen.
    EXPECT_EQ(duringSearch->frame,
              testsupport::centredFrame(QGuiApplication::primaryScreen()->geometry(), {250, 100}));
    ASSERT_TRUE(duringReads);
    // The wait window is already down while the descriptions are read, so it covers the search
    // alone.
    EXPECT_FALSE(duringReads->shown);
    EXPECT_FALSE(duringReads->mainWindowVisible);
    // After construction no WaitWindow top level exists at all.
    EXPECT_EQ(topLevel(QStringLiteral("WaitWindow")), nullptr);

    // When the constructor returns, the first category and its first program are applied.
    EXPECT_EQ(form->windowTitle(), u("Мой диск"));
    auto *categories = get<QComboBox>("ComboBox1");
    ASSERT_EQ(categories->count(), 2);
    EXPECT_EQ(categories->itemText(0), u("Игры"));
    EXPECT_EQ(categories->itemText(1), u("Офис"));
    EXPECT_EQ(categories->currentIndex(), 0);
    auto *programs = get<QListWidget>("ListBox1");
    ASSERT_EQ(programs->count(), 3);
    EXPECT_EQ(programs->item(0)->text(), u("Шахматы"));
    EXPECT_TRUE(programs->item(0)->isSelected());
    EXPECT_EQ(memo(), u("Первая строка\nВторая\n"));
    // The first program's executable is the target as soon as the constructor returns.
    EXPECT_EQ(form->targetPath(), disc.path(QStringLiteral("chess/chess.exe")));
    EXPECT_TRUE(picture()->isVisibleTo(form.get()));
    EXPECT_TRUE(picture()->hasPicture());
    EXPECT_TRUE(desktop.boxes.empty());
}

TEST_F(MenuWindow, CaptionsFollowTheTitleRule)
{
    struct Case
    {
        const char *ini; // nullptr: no autorun.ini
        QString caption;
    };
    // No file gives the built-in title; a name key gives its value; a section without a name key
    // or an empty file gives an empty caption, not the built-in one.
    const Case cases[] = {
        {nullptr, kBuiltIn},
        {"[autorun]\r\nname=Сборник 2024\r\n", u("Сборник 2024")},
        {"[autorun]\r\n", QString()},
        {"", QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ini ? c.ini : "no autorun.ini");
        // A fresh disc and a window on the stack per case, so each window is destroyed before the
        // next is built.
        TestDisc caseDisc;
        if (c.ini)
            caseDisc.file(QStringLiteral("autorun.ini"), ansi(u(c.ini)));
        std::optional<WaitWindowState> wait;
        menu::CatalogueReader reader = menu::CatalogueReader::disc();
        reader.findDescriptions = [&, find = reader.findDescriptions](const QString &start) {
            wait = waitWindowNow();
            return find(start);
        };
        TForm1 window(desktop, caseDisc.root(), {}, std::move(reader));
        EXPECT_EQ(window.windowTitle(), c.caption);
        ASSERT_TRUE(wait);
        EXPECT_EQ(wait->caption, c.caption);
        // Building a window never changes the application title itself.
        EXPECT_EQ(platform::applicationTitle(), kBuiltIn);
    }
}

TEST_F(MenuWindow, CategoryChangeAndSelectionSetTextTargetAndButtons)
{
    makeDisc();
    open();
    auto *categories = get<QComboBox>("ComboBox1");
    auto *programs = get<QListWidget>("ListBox1");

    // The arrow keys apply every program they pass.
    QTest::keyClick(programs, Qt::Key_Down);
    EXPECT_EQ(memo(), u("Короткое описание"));
    // The target is set even though the file does not exist; only the buttons show that it is
    // missing.
    EXPECT_EQ(form->targetPath(), disc.path(QStringLiteral("chess/go/missing.exe")));
    EXPECT_FALSE(installEnabled());
    EXPECT_FALSE(copyEnabled());
    // Folder stays enabled, because the folder may exist without the file.
    EXPECT_TRUE(get<QPushButton>("btFolder")->isEnabled());
    // A program without a picture hides the picture control.
    EXPECT_FALSE(picture()->isVisibleTo(form.get()));

    QTest::keyClick(programs, Qt::Key_Down);
    EXPECT_EQ(memo(), u("Пасьянс"));
    EXPECT_EQ(form->targetPath(), disc.path(QStringLiteral("chess/go/cards/setup/setup.exe")));
    EXPECT_TRUE(installEnabled());
    EXPECT_TRUE(copyEnabled());

    clickRow(0);
    EXPECT_EQ(memo(), u("Первая строка\nВторая\n"));
    EXPECT_TRUE(picture()->isVisibleTo(form.get()));

    // A new category lists its programs and applies the first.
    clickRow(1);
    // The arrow key on the category box changes the category without opening the list.
    QTest::keyClick(categories, Qt::Key_Down);
    EXPECT_EQ(categories->currentText(), u("Офис"));
    ASSERT_EQ(programs->count(), 1);
    EXPECT_TRUE(programs->item(0)->isSelected());
    EXPECT_EQ(memo(), u("Пишет тексты"));
    EXPECT_EQ(form->targetPath(), disc.path(QStringLiteral("chess/go/cards/office/editor.exe")));
    EXPECT_TRUE(installEnabled());

    QTest::keyClick(categories, Qt::Key_Up);
    EXPECT_EQ(programs->count(), 3);
    // Going back lists the programs again from the first row; the row picked earlier in this
    // category is not remembered.
    EXPECT_EQ(programs->currentRow(), 0);
    EXPECT_EQ(memo(), u("Первая строка\nВторая\n"));
    EXPECT_TRUE(desktop.boxes.empty());
}

// A memo of one long line without blanks took minutes to lay out before the window could be
// used; it shows at once, wrapped at the memo's width.
TEST_F(MenuWindow, AMemoOfOneLongWordShowsAtOnce)
{
    // One megabyte of a single letter, with no blank where a line could be broken.
    const QByteArray word(1 << 20, 'a');
    // A description without an executable or a picture, so the memo is the only thing it shows.
    disc.description(QStringLiteral("big"), u("Игры"), u("Большой"));
    disc.file(QStringLiteral("big/memo.tolm"), word);
    QElapsedTimer timer;
    timer.start();
    open();
    auto *memo1 = get<QPlainTextEdit>("Memo1");
    const QTextBlock block = memo1->document()->firstBlock();
    // Asking for the block's rectangle forces the layout, so the time limit covers opening plus
    // laying out the whole memo.
    memo1->document()->documentLayout()->blockBoundingRect(block);
    EXPECT_LT(timer.elapsed(), 30'000);
    EXPECT_EQ(memo(), QString::fromLatin1(word));
    // More than ten thousand lines prove the word was wrapped at the memo's width rather than left
    // as one line.
    EXPECT_GT(block.layout()->lineCount(), 10'000);
}

TEST_F(MenuWindow, DamagedPictureAtStartUpIsShownBeforeTheWindowAndStopsTheStartUp)
{
    disc.description(QStringLiteral("a"), u("Игры"), u("Первая"), u("текст"),
                     QStringLiteral("a.exe"), QStringLiteral("broken.bmp"));
    disc.file(QStringLiteral("a/a.exe"), "MZ");
    // Two hundred bytes that are not a bitmap, so loading the picture fails during start-up.
    disc.file(QStringLiteral("a/broken.bmp"), QByteArray(200, 'x'));
    disc.description(QStringLiteral("a/b"), u("Игры"), u("Вторая"), u("другой"));
    disc.file(QStringLiteral("autorun.ini"), ansi(u("[autorun]\r\nname=Диск\r\n")));

    bool windowVisibleDuringBox = true;
    // Runs while the message box is open and records whether the main window was already visible.
    desktop.whileBoxOpen = [&](const FakeDesktop::Box &) {
        windowVisibleDuringBox = waitWindowNow().mainWindowVisible;
    };
    // /ABOUT is passed so the test can show that this step was also skipped after the error.
    create({QStringLiteral("/ABOUT")});

    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_EQ(desktop.boxes[0].text, u("Bitmap image is not valid."));
    EXPECT_EQ(desktop.boxes[0].caption, kBuiltIn);
    EXPECT_EQ(desktop.boxes[0].icon, platform::MessageIcon::Error);
    EXPECT_FALSE(windowVisibleDuringBox);

    // Start-up stopped after selecting the first program and before its text, target or About were
    // applied.
    EXPECT_EQ(get<QComboBox>("ComboBox1")->currentIndex(), 0);
    EXPECT_TRUE(get<QListWidget>("ListBox1")->item(0)->isSelected());
    EXPECT_FALSE(picture()->hasPicture());
    // The picture control stays visible but holds no picture.
    EXPECT_TRUE(picture()->isVisibleTo(form.get()));
    EXPECT_EQ(memo(), QString()); // the /ABOUT step did not run either
    EXPECT_EQ(form->targetPath(), QString());
    EXPECT_TRUE(installEnabled());
    EXPECT_TRUE(copyEnabled());

    // The window can still be shown and used after the failed start-up.
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_TRUE(form->isVisible());
}

TEST_F(MenuWindow, DamagedPictureAtALaterSelectionKeepsTheEarlierProgram)
{
    disc.description(QStringLiteral("a"), u("Игры"), u("Первая"), u("первый текст"),
                     QStringLiteral("a.exe"), QStringLiteral("good.bmp"));
    disc.file(QStringLiteral("a/good.bmp"), bmpBytes(40, 40));
    disc.file(QStringLiteral("a/a.exe"), "MZ");
    disc.description(QStringLiteral("a/b"), u("Игры"), u("Вторая"), u("второй текст"),
                     QStringLiteral("missing.exe"), QStringLiteral("bad.BMP"));
    // Starts with the bitmap signature but is cut short, so it fails only when decoded.
    disc.file(QStringLiteral("a/b/bad.BMP"), "BM but nothing more");
    open();
    ASSERT_TRUE(desktop.boxes.empty());

    // After the error the second row is selected, but the memo, target, buttons and picture still
    // belong to the first program.
    QTest::keyClick(get<QListWidget>("ListBox1"), Qt::Key_Down);
    ASSERT_EQ(desktop.errors().size(), 1);
    EXPECT_TRUE(get<QListWidget>("ListBox1")->item(1)->isSelected());
    EXPECT_EQ(memo(), u("первый текст"));
    EXPECT_EQ(form->targetPath(), disc.path(QStringLiteral("a/a.exe")));
    EXPECT_TRUE(installEnabled());
    EXPECT_TRUE(copyEnabled());
    EXPECT_TRUE(picture()->hasPicture());
    EXPECT_TRUE(picture()->isVisibleTo(form.get()));

    // Install still acts on the earlier program's file.
    click("btInstall");
    EXPECT_EQ(desktop.opened, QStringList{disc.path(QStringLiteral("a/a.exe"))});
}

TEST_F(MenuWindow, DiscWithoutDescriptionsOpensEmptyWithTheButtonsEnabled)
{
    // The switch is recognised in lower case too.
    open({QStringLiteral("/about")});
    EXPECT_EQ(get<QComboBox>("ComboBox1")->count(), 0);
    EXPECT_EQ(get<QListWidget>("ListBox1")->count(), 0);
    EXPECT_FALSE(picture()->hasPicture());
    EXPECT_EQ(form->targetPath(), QString());
    EXPECT_TRUE(installEnabled());
    EXPECT_TRUE(copyEnabled());
    // With no autorun.ini the disc information names the built-in title.
    EXPECT_EQ(memo(), QStringLiteral("Сборник:\n%1\n\n\n\nПосетите наш сайт:\n").arg(kBuiltIn));

    click("btInstall");
    click("btFolder");
    // With no target, Install and Folder both pass an empty string to the shell.
    EXPECT_EQ(desktop.opened, QStringList({QString(), QString()}));

    // The answer queued here is what the folder dialog returns for the next Copy.
    desktop.folderAnswers.push_back(disc.folder(QStringLiteral("target")));
    click("btCopyTo");
    // The copy fails at opening the empty source, so the message ends with the empty path.
    EXPECT_EQ(desktop.errors(), QStringList{QStringLiteral("Cannot open file ")});
    EXPECT_EQ(get<QPushButton>("btCopyTo")->text(), u("Копировать в..."));
    EXPECT_TRUE(copyEnabled());
}

TEST_F(MenuWindow, InstallDoubleClickAndFolderHandTheTargetToTheShell)
{
    makeDisc();
    open();
    click("btInstall");
    EXPECT_EQ(desktop.opened.last(), disc.path(QStringLiteral("chess/chess.exe")));

    // A double-click selects and then installs, even a program whose file is missing.
    auto *programs = get<QListWidget>("ListBox1");
    const QPoint row1 = programs->visualItemRect(programs->item(1)).center();
    // The single click selects row 1 first, as a real double-click is preceded by a click.
    QTest::mouseClick(programs->viewport(), Qt::LeftButton, {}, row1);
    QTest::mouseDClick(programs->viewport(), Qt::LeftButton, {}, row1);
    EXPECT_EQ(desktop.opened.last(), disc.path(QStringLiteral("chess/go/missing.exe")));
    // The install happens even though the button for this program is disabled.
    EXPECT_FALSE(installEnabled());

    // The folder of a file in a subfolder is that subfolder.
    clickRow(2);
    click("btFolder");
    // The folder is the one holding setup.exe, with a trailing separator.
    EXPECT_EQ(desktop.opened.last(), disc.path(QStringLiteral("chess/go/cards/setup/")));
    EXPECT_EQ(desktop.opened.size(), 3);
    EXPECT_TRUE(desktop.boxes.empty());
}

TEST_F(MenuWindow, TheProgramListKeepsItsSelectedLine)
{
    makeDisc();
    open();
    auto *programs = get<QListWidget>("ListBox1");
    clickRow(1);
    const QString target = form->targetPath();
    // A point near the bottom of the viewport, well below the three rows; the assertion confirms
    // no item is there.
    const QPoint below(10, programs->viewport()->height() - 5);
    ASSERT_FALSE(programs->itemAt(below));

    // A click below the names and a Ctrl+click on the selected name leave the line selected.
    QTest::mouseClick(programs->viewport(), Qt::LeftButton, {}, below);
    EXPECT_EQ(programs->selectedItems(), QList<QListWidgetItem *>{programs->item(1)});
    QTest::mouseClick(programs->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      programs->visualItemRect(programs->item(1)).center());
    EXPECT_EQ(programs->selectedItems(), QList<QListWidgetItem *>{programs->item(1)});
    // The target did not change, so neither click applied a selection.
    EXPECT_EQ(form->targetPath(), target);

    // A double-click below the names installs the selected program.
    QTest::mouseDClick(programs->viewport(), Qt::LeftButton, {}, below);
    EXPECT_EQ(desktop.opened, QStringList{target});
}

TEST_F(MenuWindow, CopyShowsItsProgressAndPutsTheButtonBack)
{
    makeDisc();
    // Five full blocks and 100 bytes more, so the progress moves in five whole steps and one short
    // step.
    const QByteArray bytes(5 * menu::kCopyBlockSize + 100, 'x');
    disc.file(QStringLiteral("chess/go/cards/setup/setup.exe"), bytes);
    open();
    // The window must be active so the test can check where the focus returns once the dialog
    // closes.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    clickRow(2);
    const QString target = disc.folder(QStringLiteral("hard disk"));
    desktop.folderAnswers.push_back(target);

    auto *button = get<QPushButton>("btCopyTo");
    auto *bar = get<QProgressBar>("pbT");
    QList<int> positions;
    bool busyLook = true;
    // Records each bar value; busyLook stays true only if at every change the button was disabled
    // and showed its busy text.
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) {
        positions.append(value);
        busyLook = busyLook && button->text() == u("Копирую...") && !button->isEnabled();
    });
    // The folder dialog, like any modal window, has the focus while it is open.
    desktop.whileFolderDialogOpen = [] {
        // A dialog that takes the focus away from the window, as the real folder dialog would.
        QDialog dialog;
        auto *tree = new QLineEdit(&dialog);
        dialog.show();
        dialog.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
        tree->setFocus();
        EXPECT_EQ(QApplication::focusWidget(), tree);
    };
    click("btCopyTo");

    // The window system gives the window back its activation once the dialog has gone.
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // The focus goes back to the Copy button and not elsewhere in the window.
    EXPECT_EQ(QApplication::focusWidget(), button);
    EXPECT_EQ(desktop.folderPrompts, QStringList{u("Выберите каталог для копирования файла...")});
    EXPECT_EQ(disc.read(QStringLiteral("hard disk/setup.exe")), bytes);
    EXPECT_TRUE(busyLook);
    constexpr int block = int(menu::kCopyBlockSize);
    // One value after each block, then the short last step, then 0; with 1000-byte blocks this
    // would read 1000 up to 5000, then 5100, then 0.
    EXPECT_EQ(positions,
              QList<int>({block, 2 * block, 3 * block, 4 * block, 5 * block, 5 * block + 100, 0}));
    // The bar's maximum is the file size in bytes.
    EXPECT_EQ(bar->maximum(), bytes.size());
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(button->text(), u("Копировать в..."));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(desktop.boxes.empty());

    // Cancel in the folder dialog changes nothing.
    desktop.whileFolderDialogOpen = nullptr;
    positions.clear();
    click("btCopyTo");
    // The prompt was shown a second time, but nothing was copied and no box appeared.
    EXPECT_EQ(desktop.folderPrompts.size(), 2);
    EXPECT_TRUE(positions.isEmpty());
    EXPECT_TRUE(desktop.boxes.empty());
}

TEST(ProgressBarIndicator, TellsTheBarOnlyWhenItsDrawnLengthCanChange)
{
    QProgressBar bar;
    // Ten pixels wide, so each pixel covers a tenth of the range.
    bar.resize(10, 21);
    QList<int> told;
    QObject::connect(&bar, &QProgressBar::valueChanged, [&](int value) { told.append(value); });
    menu::ProgressBarIndicator progress(bar);
    // The maximum is set before the minimum.
    progress.setMaximum(1000);
    progress.setMinimum(0);
    // 1001 positions are set, but only eleven of them can change the drawn length.
    for (int position = 0; position <= 1000; ++position)
        progress.setPosition(position);
    progress.setPosition(0);
    // One position for each of the bar's 10 pixels, the end among them, and the way back.
    EXPECT_EQ(told, QList<int>({0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 0}));
}

TEST_F(MenuWindow, FailedCopyReportsItsStepAndPutsTheButtonBack)
{
    makeDisc();
    // Places the unreadable file in the office folder, and the next call points that program's
    // description at it.
    disc.link(kUnreadableFile, QStringLiteral("chess/go/cards/office/unreadable.exe"));
    disc.description(QStringLiteral("chess/go/cards/office"), u("Офис"), u("Редактор"),
                     u("Пишет тексты"), QStringLiteral("unreadable.exe"));
    const QString target = disc.folder(QStringLiteral("target"));
    // A read-only file of the same name already lies in the target, so creating the copy there
    // fails.
    disc.file(QStringLiteral("target/chess.exe"), "keep me");
    disc.setReadOnly(QStringLiteral("target/chess.exe"));
    const QString chess = disc.path(QStringLiteral("chess/chess.exe"));

    struct Case
    {
        const char *what;
        int category, row;
        QString folder;
        QString message;
    };
    // Read-only target and copying into the source's own folder fail at creation, a source removed
    // after selection fails at opening, and an unreadable source fails while reading.
    const Case cases[] = {
        {"read-only destination", 0, 0, target,
         QStringLiteral("Cannot create file %1/chess.exe.").arg(target)},
        {"the source's own folder", 0, 0, disc.path(QStringLiteral("chess")),
         QStringLiteral("Cannot create file %1.").arg(chess)},
        {"source gone since the selection", 0, 2, target,
         QStringLiteral("Cannot open file %1.")
             .arg(disc.path(QStringLiteral("chess/go/cards/setup/setup.exe")))},
        {"unreadable source", 1, 0, target, QStringLiteral("Stream read error.")},
    };
    open();
    auto *categories = get<QComboBox>("ComboBox1");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Skipped when the platform cannot make the file fail to read.
        if (c.category == 1 && !unreadableFileFailsToRead())
            continue;
        // The category moves by one arrow press, which is enough for the two categories here.
        if (categories->currentIndex() != c.category)
            QTest::keyClick(categories,
                            c.category > categories->currentIndex() ? Qt::Key_Down : Qt::Key_Up);
        clickRow(c.row);
        ASSERT_TRUE(copyEnabled());
        // Removed after the click, so the selection still found the file and enabled Copy.
        if (c.row == 2)
            QFile::remove(disc.path(QStringLiteral("chess/go/cards/setup/setup.exe")));
        // Boxes from the previous case are cleared so each case sees only its own error.
        desktop.boxes.clear();
        desktop.folderAnswers.push_back(c.folder);
        click("btCopyTo");

        EXPECT_EQ(desktop.errors(), QStringList{c.message});
        EXPECT_EQ(get<QPushButton>("btCopyTo")->text(), u("Копировать в..."));
        EXPECT_TRUE(copyEnabled());
        EXPECT_EQ(get<QProgressBar>("pbT")->value(), 0);
    }
    // No case overwrote the read-only file or the source.
    EXPECT_EQ(disc.read(QStringLiteral("target/chess.exe")), QByteArray("keep me"));
    EXPECT_EQ(disc.read(QStringLiteral("chess/chess.exe")), QByteArray("MZ chess"));
    // No partial file is left in the target; only the original read-only file remains.
    EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("chess.exe")});
}

TEST_F(MenuWindow, AboutShowsTheDiscInformationOnceUntilTheNextSelection)
{
    makeDisc();
    disc.file(QStringLiteral("autorun.ini"), ansi(u("[autorun]\r\nname=Диск\r\n")));
    open();
    const QString information = u("Сборник:\nДиск\n\n\n\nПосетите наш сайт:\n");
    click("btAbout");
    EXPECT_EQ(memo(), information);
    // A second click shows the same information; it does not switch back to the program.
    click("btAbout");
    EXPECT_EQ(memo(), information);
    // About changes only the memo; the target and picture stay those of the selected program.
    EXPECT_EQ(form->targetPath(), disc.path(QStringLiteral("chess/chess.exe")));
    EXPECT_TRUE(picture()->hasPicture());

    clickRow(1);
    // The next selection replaces the information with that program's text.
    EXPECT_EQ(memo(), u("Короткое описание"));
}

TEST_F(MenuWindow, AboutSwitchLooksAtTheFirstArgumentOnly)
{
    makeDisc();
    struct Case
    {
        QStringList arguments;
        bool about;
    };
    // The switch must be the first argument, matched in any case but in full: a different prefix,
    // no slash or extra letters do not count.
    const Case cases[] = {
        {{QStringLiteral("/ABOUT")}, true},
        {{QStringLiteral("/About"), QStringLiteral("more")}, true},
        {{}, false},
        {{QStringLiteral("-ABOUT")}, false},
        {{QStringLiteral("/ABOUTX")}, false},
        {{QStringLiteral("ABOUT")}, false},
        {{QStringLiteral("x"), QStringLiteral("/ABOUT")}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        // Each case builds a new window, replacing the last.
        create(c.arguments);
        EXPECT_EQ(memo().startsWith(u("Сборник:\n")), c.about);
        // The switch changes only the memo; the first program is selected either way.
        EXPECT_EQ(form->targetPath(), disc.path(QStringLiteral("chess/chess.exe")));
    }
}

TEST_F(MenuWindow, LinkDropsItsUnderlineUnderThePointerAndOpensTheAddress)
{
    open();
    auto *link = get<QLabel>("intaractivelabel1");
    EXPECT_TRUE(link->font().bold());
    EXPECT_TRUE(link->font().underline());
    EXPECT_EQ(link->toolTip(), u("Переход на сайт разработчика"));
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    const QColor blue = link->palette().color(QPalette::WindowText);
    // The link is drawn in plain blue.
    EXPECT_EQ(blue, QColor(Qt::blue));

    // Moving to a point off the link first makes the next move a fresh enter onto the link.
    QTest::mouseMove(form.get(), QPoint(5, 5));
    QTest::mouseMove(link, link->rect().center());
    // Hovering removes only the underline; the text stays bold.
    EXPECT_FALSE(link->font().underline());
    EXPECT_TRUE(link->font().bold());
    QTest::mouseMove(form.get(), QPoint(5, 5));
    EXPECT_TRUE(link->font().underline());
    // Leaving restores the underline and the colour stays the same.
    EXPECT_EQ(link->palette().color(QPalette::WindowText), blue);

    QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
    // A click opens the address through the desktop, and the label's text is that same address.
    EXPECT_EQ(desktop.opened, QStringList{QStringLiteral("http://www.example.org/")});
    EXPECT_EQ(link->text(), QStringLiteral("http://www.example.org/"));
}

TEST_F(MenuWindow, ExitClosesTheWindowWithoutAQuestion)
{
    makeDisc();
    open();
    click("btExit");
    // Exit hides the window and shows no confirmation box.
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(desktop.boxes.empty());
}
