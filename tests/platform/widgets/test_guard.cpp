/*
 * Tests the guard's error display. errorDisplayText adds a full stop only after a message that
 * ends in a letter or digit. setWindowCaption keeps an empty caption empty instead of showing the
 * application title. guarded turns a thrown Error into one error box on the given Desktop and
 * returns false. The application title is set process-wide, so each test sets the one it expects.
 */
#include "platform/widgets/guard.h"
#include "support/fakedesktop.h"

#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

using namespace platform;

// The cases cover a Cyrillic letter, a digit after "#", trailing blanks, closing punctuation and a
// null string, which stays null.
TEST(DefaultErrorDisplay, FullStopAfterALetterButNotAfterPunctuation)
{
    struct Case
    {
        QString message;
        QString shown;
    } cases[] = {
        {QStringLiteral("Stream read error"), QStringLiteral("Stream read error.")},
        {QStringLiteral("Done."), QStringLiteral("Done.")},
        {QStringLiteral("Cannot open file "), QStringLiteral("Cannot open file ")},
        {QStringLiteral("Ends with !"), QStringLiteral("Ends with !")},
        {QStringLiteral("JPEG error #42"), QStringLiteral("JPEG error #42.")},
        {QStringLiteral("Ошибка"), QStringLiteral("Ошибка.")},
        {QString(), QString()},
    };
    // Streaming the message names the failing case in the output.
    for (const Case &c : cases)
        EXPECT_EQ(errorDisplayText(c.message), c.shown) << c.message.toStdString();
}

TEST(WindowCaption, AnEmptyCaptionLeavesTheTitleBarEmpty)
{
    setApplicationTitle(QStringLiteral("The title"));
    QWidget window;
    setWindowCaption(window, QString());
    EXPECT_TRUE(window.windowTitle().isEmpty());
    // The native window exists once setWindowCaption has run, so its title can be checked apart
    // from the widget's.
    ASSERT_NE(window.windowHandle(), nullptr);
    EXPECT_NE(window.windowHandle()->title(), QStringLiteral("The title"));
    // After blanks and that one character are dropped, the native title must be empty rather than
    // the application title set above.
    EXPECT_TRUE(window.windowHandle()->title().trimmed().remove(QChar(0x200B)).isEmpty());
    setWindowCaption(window, QStringLiteral("Disc"));
    EXPECT_EQ(window.windowHandle()->title(), QStringLiteral("Disc"));
}

TEST(DefaultErrorDisplay, GuardShowsTheMessageWithTheTitleAndGoesOn)
{
    setApplicationTitle(QStringLiteral("Title"));
    testsupport::FakeDesktop desktop;
    // The thrown Error is caught inside guarded, which reports it by returning false.
    const bool ok = guarded(desktop, [] { throw Error(QStringLiteral("Bad thing")); });
    EXPECT_FALSE(ok);
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_EQ(desktop.boxes[0].caption, QStringLiteral("Title"));
    EXPECT_EQ(desktop.boxes[0].text, QStringLiteral("Bad thing."));
    EXPECT_EQ(desktop.boxes[0].icon, MessageIcon::Error);
    EXPECT_EQ(desktop.boxes[0].buttons, MessageButtons::Ok);
    // A call that does not throw returns true and adds no box.
    EXPECT_TRUE(guarded(desktop, [] {}));
    EXPECT_EQ(desktop.boxes.size(), 1u);
}
