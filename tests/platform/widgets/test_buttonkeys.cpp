// Enter on a focused button, in the kinds of window the programs have: a plain window (the
// main windows), a dialog, a message box.
#include "platform/widgets/desktop.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

// One key to click on a focused button, and whether that click must fire the button's clicked
// signal.
struct Press
{
    const char *name;
    Qt::Key key;
    // The keypad Enter case carries KeypadModifier, as Qt gives keys from the numeric keypad.
    Qt::KeyboardModifiers modifiers;
    // True for the Enter keys and Space; a letter must not press the button.
    bool pressed;
};

const Press kPresses[] = {
    {"Enter", Qt::Key_Return, Qt::NoModifier, true},
    {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, true},
    {"Space", Qt::Key_Space, Qt::NoModifier, true},
    {"a letter", Qt::Key_A, Qt::NoModifier, false},
};

// A window with an edit and two buttons; the second button takes the keys.
struct Window
{
    // Takes ownership of the top widget. The layout, edit and buttons are parented to it, so Qt
    // deletes them along with window.
    explicit Window(std::unique_ptr<QWidget> top) : window(std::move(top))
    {
        auto *layout = new QHBoxLayout(window.get());
        edit = new QLineEdit(window.get());
        first = new QPushButton(QStringLiteral("first"), window.get());
        second = new QPushButton(QStringLiteral("second"), window.get());
        layout->addWidget(edit);
        layout->addWidget(first);
        layout->addWidget(second);
        window->show();
        window->activateWindow();
        // EXPECT rather than ASSERT: a window that never becomes active marks the test failed, yet
        // the constructor still finishes.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    std::unique_ptr<QWidget> window;
    QLineEdit *edit = nullptr;
    QPushButton *first = nullptr;
    QPushButton *second = nullptr;
};

} // namespace

TEST(ButtonKeys, EnterPressesTheFocusedButtonInAPlainWindowAndInADialog)
{
    // Every press gets a new window of each kind, so the spy counts start at zero and focus cannot
    // carry over from the previous case.
    for (const bool dialog : {false, true}) {
        for (const Press &press : kPresses) {
            SCOPED_TRACE(std::string(dialog ? "dialog, " : "plain window, ") + press.name);
            Window window(dialog ? std::make_unique<QDialog>() : std::make_unique<QWidget>());
            QSignalSpy first(window.first, &QPushButton::clicked);
            QSignalSpy second(window.second, &QPushButton::clicked);
            window.second->setFocus();
            QTest::keyClick(window.second, press.key, press.modifiers);
            EXPECT_EQ(second.count(), press.pressed ? 1 : 0);
            // The first button must stay at zero, so the key reaches only the focused button and
            // no other.
            EXPECT_EQ(first.count(), 0);
        }
    }
}

TEST(ButtonKeys, EnterInAnEditOfAPlainWindowPressesNoButton)
{
    Window window(std::make_unique<QWidget>());
    QSignalSpy first(window.first, &QPushButton::clicked);
    QSignalSpy second(window.second, &QPushButton::clicked);
    // returnPressed proves the edit received Enter; both button counts staying at zero shows the
    // plain window passed it on to no button.
    QSignalSpy returned(window.edit, &QLineEdit::returnPressed);
    window.edit->setFocus();
    QTest::keyClick(window.edit, Qt::Key_Return);
    EXPECT_EQ(returned.count(), 1);
    EXPECT_EQ(first.count() + second.count(), 0);

    // Enter with Shift, Ctrl or Alt is not the plain Enter.
    window.second->setFocus();
    // All three modified clicks go to the focused second button, and none of them may count as a
    // press.
    for (const Qt::KeyboardModifier modifier :
         {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier})
        QTest::keyClick(window.second, Qt::Key_Return, modifier);
    EXPECT_EQ(second.count(), 0);
}

TEST(ButtonKeys, EnterPressesTheFocusedButtonOfAMessageBox)
{
    // messageBox returns only once the box is answered, so the key press is queued beforehand on a
    // zero timer that fires inside the box's own event loop.
    platform::QtDesktop desktop;
    for (const auto &[key, modifiers] : {std::pair{Qt::Key_Return, Qt::NoModifier},
                                         std::pair{Qt::Key_Enter, Qt::KeypadModifier}}) {
        // Cancel has the focus, OK is the default button: Enter answers with the focused one.
        QTimer::singleShot(0, [key, modifiers] {
            // A failing ASSERT here returns only from the lambda, not from the test.
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            QAbstractButton *cancel = box->button(QMessageBox::Cancel);
            cancel->setFocus();
            QTest::keyClick(cancel, key, modifiers);
        });
        // Each pass, once for Return and once for keypad Enter, opens a fresh box, and only the
        // timer queued just before it answers it.
        EXPECT_EQ(desktop.messageBox(nullptr, QStringLiteral("caption"), QStringLiteral("text"),
                                     platform::MessageIcon::None,
                                     platform::MessageButtons::OkCancel),
                  platform::MessageResult::Cancel);
    }
}
