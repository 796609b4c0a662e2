#pragma once

class QWidget;

namespace platform {

// Closes the window when the process is asked to end (SIGTERM, as at the end of a session), so
// that the program ends the way the Exit button ends it; an open message box is closed too, so
// that its modal loop does not keep the program alive. The request is taken up by the event
// loop, so a request during the start-up closes the window once it has been shown.
void closeOnTerminate(QWidget &window);

} // namespace platform
