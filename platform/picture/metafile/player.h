#pragma once

#include <QByteArray>
#include <QPoint>
#include <QSize>

class QPainter;

namespace platform {

// Plays a metafile's records into a painter whose device is `pixels` big, the picture's frame
// filling it. `surfaceOrigin` is where the top-left of the surface the picture is played on (the
// control) lies in the painter's device: brush patterns are anchored there. The bytes are a
// whole file whose header the metafile picture has checked; records that cannot be read are
// skipped.
void playEnhancedMetafile(const QByteArray &bytes, QPainter &painter, QSize pixels,
                          QPoint surfaceOrigin);
void playWindowsMetafile(const QByteArray &bytes, QPainter &painter, QSize pixels,
                         QPoint surfaceOrigin);

} // namespace platform
