/*
 * Centres top-level windows in an area given by a callback, including the frame the window system
 * adds. It also waits until the X server has carried out the requests sent so far. centreWhenShown
 * attaches a CentreWhenShown filter to the window; that filter centres the window at each Show and
 * again at the first Expose of its native window after that Show, once the frame is known.
 * syncWithWindowSystem makes one round trip to the X server, or does nothing when no X connection
 * exists.
 */
#include "platform/widgets/placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <utility>
#include <xcb/xcb.h>

namespace platform {

namespace {

// Parented to the window, so it lives exactly as long as the window and needs no owner.
class CentreWhenShown : public QObject
{
public:
    CentreWhenShown(QWidget &window, std::function<QRect()> area)
        : QObject(&window), m_window(window), m_area(std::move(area))
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &m_window && event->type() == QEvent::Show) {
            centreWithFrame(m_window, m_area());
            QWindow *handle = m_window.windowHandle();
            // The native window can be recreated between showings; each new handle gets the filter
            // once, and QPointer drops a destroyed one.
            if (handle != nullptr && handle != m_handle) {
                handle->installEventFilter(this);
                m_handle = handle;
            }
            // Arms the second centring for the next exposure; the flag is cleared there, so later
            // repaints leave a window the user moved alone.
            m_waitingForMap = true;
        } else if (watched == m_handle && m_waitingForMap && event->type() == QEvent::Expose &&
                   m_handle->isExposed()) {
            m_waitingForMap = false;
            centreWithFrame(m_window, m_area());
        }
        // Only observes: every event goes on to the window as usual.
        return false;
    }

private:
    QWidget &m_window;
    std::function<QRect()> m_area;
    QPointer<QWindow> m_handle;
    bool m_waitingForMap = false;
};

} // namespace

void centreWithFrame(QWidget &window, const QRect &area)
{
    // With an area 1000 wide at x 0 and a frame 400 wide, x becomes 0 + (1000 - 400) / 2 = 300.
    const QSize frame = window.frameGeometry().size();
    window.move(area.x() + (area.width() - frame.width()) / 2,
                area.y() + (area.height() - frame.height()) / 2);
}

void centreWhenShown(QWidget &window, std::function<QRect()> area)
{
    new CentreWhenShown(window, std::move(area));
}

void syncWithWindowSystem()
{
    // Null off the xcb platform and without an application object, which leads to the early return
    // below.
    auto *x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                   : nullptr;
    xcb_connection_t *connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr)
        return;
    // The server answers a request only after every one sent before it; waiting for the answer
    // also sends what Qt has queued, which otherwise waits for the event loop.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

} // namespace platform
