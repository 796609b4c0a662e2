#include "editor/aboutwindow.h"
#include "editorfixture.h"

#include <QLabel>
#include <QScreen>
#include <QTimer>

namespace editortest {

namespace {

const QString kMail = QStringLiteral("mailto:info@example.org");

} // namespace

// The about window of a running editor, reached through its menu.
class AboutFromMenuTest : public EditorTest
{
protected:
    editor::TfmAbout *about() const
    {
        return testsupport::control<editor::TfmAbout>(window.get(), QStringLiteral("fmAbout"));
    }
};

// The about window on its own, the only window on the screen, so the pointer meets nothing else.
class AboutTest : public testing::Test
{
protected:
    void SetUp() override
    {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    QLabel *label(const char *name) const
    {
        return testsupport::control<QLabel>(&window, QString::fromLatin1(name));
    }

    testsupport::FakeDesktop desktop;
    editor::TfmAbout window{desktop};
};

TEST_F(AboutFromMenuTest, CtrlF1ShowsItModallyAndOnlyEscEnterAndSpaceDoAnything)
{
    start();
    ASSERT_TRUE(about()->isHidden());

    for (const Qt::Key closing : {Qt::Key_Escape, Qt::Key_Return}) {
        desktop.opened.clear();
        bool modal = false;
        bool stayedOpen = false;
        // The offscreen platform hands the activation back to no window when a dialog closes.
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QTimer::singleShot(0, about(), [&] {
            modal = QApplication::activeModalWidget() == about();
            for (const Qt::Key key :
                 {Qt::Key_Space, Qt::Key_A, Qt::Key_5, Qt::Key_Tab, Qt::Key_F1, Qt::Key_Space})
                QTest::keyClick(about(), key);
            stayedOpen = about()->isVisible();
            QTest::keyClick(about(), closing);
        });
        // Should a key fail to close it, the test goes on all the same.
        QTimer fallback;
        fallback.setSingleShot(true);
        QObject::connect(&fallback, &QTimer::timeout, about(), [this] { about()->done(-1); });
        fallback.start(5000);
        QTest::keyClick(window.get(), Qt::Key_F1, Qt::ControlModifier);

        EXPECT_TRUE(modal) << closing;
        EXPECT_TRUE(stayedOpen) << closing;
        EXPECT_TRUE(about()->isHidden()) << closing;
        EXPECT_EQ(about()->result(), QDialog::Rejected) << closing;
        EXPECT_EQ(desktop.opened, (QStringList{kMail, kMail})) << closing;
    }
    EXPECT_TRUE(desktop.boxes.empty());
}

TEST_F(AboutFromMenuTest, StandsInTheCentreOfTheDesktopWithItsFrameAtEveryShowing)
{
    start();
    const QRect desktopArea = QGuiApplication::primaryScreen()->availableGeometry();
    for (int showing = 0; showing < 2; ++showing) {
        // Moved away by hand: shown again, it is centred again.
        about()->move(0, 0);
        QRect frame;
        QTimer::singleShot(0, about(), [&] {
            if (QTest::qWaitForWindowExposed(about()))
                frame = about()->frameGeometry();
            about()->reject();
        });
        QTest::keyClick(window.get(), Qt::Key_F1, Qt::ControlModifier);
        // The test platform draws a frame of its own around every window.
        ASSERT_GT(frame.height(), about()->height()) << showing;
        EXPECT_EQ(frame, testsupport::centredFrame(desktopArea, frame.size())) << showing;
        QApplication::setActiveWindow(window.get());
    }
}

TEST_F(AboutTest, TheTitleBarCloseButtonClosesIt)
{
    window.close();
    EXPECT_TRUE(window.isHidden());
    EXPECT_EQ(window.result(), QDialog::Rejected);
    EXPECT_TRUE(desktop.opened.isEmpty());
}

TEST_F(AboutTest, TheAddressUnderlinesUnderThePointerAndOpensAMailOnAClick)
{
    QLabel *address = label("lbEmail");
    EXPECT_EQ(address->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(address->palette().color(QPalette::WindowText), QColor(Qt::blue));

    QTest::mouseMove(address, address->rect().center());
    EXPECT_TRUE(address->font().underline());
    EXPECT_TRUE(address->font().bold());
    QTest::mouseMove(&window, QPoint(5, 5));
    EXPECT_FALSE(address->font().underline());
    EXPECT_TRUE(address->font().bold());

    QTest::mouseClick(address, Qt::LeftButton);
    EXPECT_EQ(desktop.opened, QStringList{kMail});
    EXPECT_TRUE(window.isVisible());
}

TEST_F(AboutTest, ItsTextsFitTheirBands)
{
    EXPECT_EQ(window.windowTitle(), QStringLiteral("О программе Parvenel New"));
    EXPECT_EQ(window.size(), QSize(265, 133));
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_EQ(label("Label2")->text(), QStringLiteral("Инструкция:"));
    EXPECT_EQ(label("Label3")->text(), QStringLiteral("За справками обращайтесь на:"));
    EXPECT_EQ(label("Label1")->text(), QString());
    EXPECT_EQ(label("lbText")->text(),
              QStringLiteral("Выберите папку с инсталом, заполните поля и нажмите\n"
                             "Сохранить (Добавить).\n"
                             "Все программы должны располагаться вместе со\n"
                             "своими иллюстрациями в отдельных папках!"));

    // From top to bottom without gaps, each band as wide as the window.
    int top = 0;
    for (const char *name : {"Label2", "lbText", "Label3", "lbEmail", "Label1"}) {
        QLabel *band = label(name);
        EXPECT_EQ(band->geometry(), QRect(0, top, 265, band->height())) << name;
        EXPECT_GE(band->height(), band->heightForWidth(265)) << name;
        // The instruction may wrap at a word break; the other bands hold one line.
        if (band != label("lbText")) {
            EXPECT_LE(band->fontMetrics().horizontalAdvance(band->text()), 265) << name;
        }
        top += band->height();
    }
    EXPECT_EQ(top, 133);
}

} // namespace editortest
