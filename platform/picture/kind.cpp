/*
 * Helpers shared by the picture kinds: a limit on the pixel memory a decoded picture may take, a
 * colour-table fix-up for indexed images, and ScaledImage, which draws an image into a target
 * rectangle. ScaledImage keeps one smoothly scaled copy between draws and rebuilds it only when
 * the target's size in device pixels or the image itself changes; it shows only as many top rows
 * as the caller says are decoded.
 */
#include "kind.h"

#include <QPaintDevice>
#include <QPainter>
#include <cmath>

namespace platform {

namespace {

constexpr qint64 maxPixelBytes = qint64(256) * 1024 * 1024;

} // namespace

bool pictureTooLarge(qint64 width, qint64 height)
{
    if (width <= 0 || height <= 0)
        return false;
    // Dividing instead of multiplying keeps width times height from overflowing: with height 8192
    // the limit is 268435456 / 4 / 8192 = 8192, so width 8193 is too large. A zero or negative
    // side is not refused here.
    return width > maxPixelBytes / 4 / height;
}

QImage withFullColourTable(QImage image)
{
    int entries = 0;
    switch (image.format()) {
    case QImage::Format_Indexed8:
        entries = 256;
        break;
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        entries = 2;
        break;
    default:
        return image;
    }
    QList<QRgb> table = image.colorTable();
    // A table shorter than the format's range is padded with black, so every index a pixel can
    // hold names a colour.
    if (table.size() < entries) {
        table.resize(entries, qRgb(0, 0, 0));
        image.setColorTable(table);
    }
    return image;
}

void ScaledImage::draw(QPainter &painter, const QImage &image, const QRect &target, int rows)
{
    if (image.isNull() || target.isEmpty())
        return;
    if (rows < 0 || rows > image.height())
        rows = image.height();
    if (rows == 0)
        return;
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels(qMax(1, qRound(target.width() * ratio)),
                       qMax(1, qRound(target.height() * ratio)));
    if (pixels == image.size()) {
        painter.drawImage(target.topLeft(), image, QRect(0, 0, image.width(), rows));
        return;
    }
    if (m_scaled.size() != pixels || m_sourceKey != image.cacheKey()) {
        // Area averaging costs time in proportion to the source; a picture many times larger
        // than its rectangle is first sampled down to four source pixels per drawn one.
        const QSize sampled(qMin(image.width(), pixels.width() * 4),
                            qMin(image.height(), pixels.height() * 4));
        const QImage source = sampled == image.size() ? image
                                                      : image.scaled(sampled, Qt::IgnoreAspectRatio,
                                                                     Qt::FastTransformation);
        m_scaled = source.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_sourceKey = image.cacheKey();
    }
    // The decoded top rows are shown in proportion on the scaled copy: 300 of 600 rows over a
    // 150-row copy show 75 rows.
    const int scaledRows =
        rows == image.height()
            ? m_scaled.height()
            : static_cast<int>(qint64(rows) * m_scaled.height() / image.height());
    if (scaledRows <= 0)
        return;
    const QRectF source(0, 0, m_scaled.width(), scaledRows);
    const QRectF destination(target.left(), target.top(), target.width(),
                             target.height() * (qreal(scaledRows) / m_scaled.height()));
    painter.drawImage(destination, m_scaled, source);
}

} // namespace platform
