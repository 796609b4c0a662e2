#pragma once

#include <QObject>
#include <QString>
#include <stdexcept>

namespace testsupport {

// The control of the given objectName under parent; fails the test loudly when it is missing.
template <typename T>
T *control(const QObject *parent, const QString &name)
{
    T *found = parent->findChild<T *>(name);
    if (found == nullptr)
        throw std::runtime_error("no control named " + name.toStdString());
    return found;
}

} // namespace testsupport
