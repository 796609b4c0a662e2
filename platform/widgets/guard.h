#pragma once

#include "platform/system/error.h"
#include "platform/widgets/desktop.h"

#include <QObject>
#include <QString>
#include <exception>
#include <utility>

namespace platform {

// The message as the default error display shows it: a full stop is appended when the last
// character sorts after ".".
QString errorDisplayText(const QString &message);

// The default error display: a box with the application title, the error icon and OK.
void showError(Desktop &desktop, const QString &message);

// Runs one event handler so that no exception reaches the Qt event loop: an Error (or any
// other std::exception) is shown by the default error display and the program goes on.
// Returns false when the handler failed.
template <typename Handler> bool guarded(Desktop &desktop, Handler &&handler)
{
    try {
        std::forward<Handler>(handler)();
        return true;
    } catch (const Error &error) {
        showError(desktop, error.message());
    } catch (const std::exception &error) {
        showError(desktop, QString::fromUtf8(error.what()));
    }
    return false;
}

// For a window's destructor: its controls outlive the window's own members while the base
// class tears them down, and may still report changes then; from here on no signal or event of
// theirs reaches the window's handlers.
void detachHandlers(QObject &window);

} // namespace platform
