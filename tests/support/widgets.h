#pragma once

#include <QObject>
#include <QRect>
#include <QString>
#include <stdexcept>

namespace testsupport {

// The control of the given objectName under parent; fails the test loudly when it is missing.
template <typename T> T *control(const QObject *parent, const QString &name)
{
    T *found = parent->findChild<T *>(name);
    if (found == nullptr)
        throw std::runtime_error("no control named " + name.toStdString());
    return found;
}

// The frame of a window of that frame size standing in the centre of area.
inline QRect centredFrame(const QRect &area, const QSize &frame)
{
    return {area.topLeft() +
                QPoint((area.width() - frame.width()) / 2, (area.height() - frame.height()) / 2),
            frame};
}

} // namespace testsupport
