#pragma once

#include <QRect>
#include <functional>

class QWidget;

namespace platform {

// Moves a top-level window so that it stands in the centre of area with its frame, as far as
// the window system has told the frame yet.
void centreWithFrame(QWidget &window, const QRect &area);

// Centres a top-level window in area, read at each showing, every time the window is shown.
// A window system puts its frame around a window only when it maps it: the window is centred
// as it is shown and once more when it is first mapped, then with its frame.
void centreWhenShown(QWidget &window, std::function<QRect()> area);

// Returns once the window system has carried out every request made so far, so that a window
// just hidden or destroyed is off the screen, also while no event loop runs; where the window
// system cannot be asked (no X server), returns at once.
void syncWithWindowSystem();

} // namespace platform
