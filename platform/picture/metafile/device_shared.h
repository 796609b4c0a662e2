#pragma once

// What the device's source files share beyond the class itself.

#include <QPointF>
#include <QTransform>
#include <QtGlobal>

#include <cmath>

namespace platform::metafile {

constexpr quint32 penNull = 5;

inline bool finite(const QTransform &t)
{
    return std::isfinite(t.m11()) && std::isfinite(t.m12()) && std::isfinite(t.m21()) &&
           std::isfinite(t.m22()) && std::isfinite(t.dx()) && std::isfinite(t.dy());
}

// Length of the image of a logical unit step.
inline double unitLength(const QTransform &t, QPointF step)
{
    const QPointF d = t.map(step) - t.map(QPointF(0, 0));
    return std::hypot(d.x(), d.y());
}

inline double scaleOf(const QTransform &t)
{
    return std::sqrt(std::abs(t.determinant()));
}

} // namespace platform::metafile
