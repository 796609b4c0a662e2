#pragma once

class QApplication;

namespace platform {

// Enter and keypad Enter press the push button that has the keyboard focus, as Space does, in
// every window of the program: main windows, dialogs and message boxes alike. Keys that go to
// any other control (a list, an edit, a combo) are left to it. Installed once, on the
// application, before its windows take input.
void installButtonKeys(QApplication &application);

} // namespace platform
