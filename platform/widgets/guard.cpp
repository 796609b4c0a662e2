/*
 * Shows failed handlers' messages in a titled error box, and cuts a window's controls off from its
 * slots and event filters before the window is torn down.
 */
#include "platform/widgets/guard.h"

namespace platform {

QString errorDisplayText(const QString &message)
{
    // "Disk full" becomes "Disk full."; a text ending in "." or in a character that sorts before
    // it, such as ")", stays as it is.
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void showError(Desktop &desktop, const QString &message)
{
    desktop.messageBox(nullptr, applicationTitle(), errorDisplayText(message), MessageIcon::Error,
                       MessageButtons::Ok);
}

void detachHandlers(QObject &window)
{
    for (QObject *child : window.findChildren<QObject *>()) {
        child->disconnect(&window);
        child->removeEventFilter(&window);
    }
}

} // namespace platform
