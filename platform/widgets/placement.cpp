#include "platform/widgets/placement.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <utility>

namespace platform {

namespace {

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
            if (handle != nullptr && handle != m_handle) {
                handle->installEventFilter(this);
                m_handle = handle;
            }
            m_waitingForMap = true;
        } else if (watched == m_handle && m_waitingForMap && event->type() == QEvent::Expose &&
                   m_handle->isExposed()) {
            m_waitingForMap = false;
            centreWithFrame(m_window, m_area());
        }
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
    const QSize frame = window.frameGeometry().size();
    window.move(area.x() + (area.width() - frame.width()) / 2,
                area.y() + (area.height() - frame.height()) / 2);
}

void centreWhenShown(QWidget &window, std::function<QRect()> area)
{
    new CentreWhenShown(window, std::move(area));
}

} // namespace platform
