#include "platform/picture/raster.h"

#include <QPaintDevice>
#include <QPainter>

namespace platform {

namespace {

constexpr qint64 maxPixelBytes = qint64(256) * 1024 * 1024;

} // namespace

bool pictureTooLarge(qint64 width, qint64 height)
{
    if (width <= 0 || height <= 0)
        return false;
    return width > maxPixelBytes / 4 / height;
}

int samplingStep(qint64 side)
{
    if (side <= maxKeptSide)
        return 1;
    return static_cast<int>((side + maxKeptSide - 1) / maxKeptSide);
}

int sampledLength(qint64 side, int step)
{
    return static_cast<int>((side + step - 1) / step);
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
    if (table.size() < entries) {
        table.resize(entries, qRgb(0, 0, 0));
        image.setColorTable(table);
    }
    return image;
}

void ScaledImage::draw(QPainter &painter, const QImage &image, const QRectF &covers, QSize whole,
                       const QRect &target)
{
    if (image.isNull() || covers.isEmpty() || whole.isEmpty() || target.isEmpty())
        return;
    const qreal across = qreal(target.width()) / whole.width();
    const qreal down = qreal(target.height()) / whole.height();
    const QRectF destination(target.left() + covers.left() * across,
                             target.top() + covers.top() * down, covers.width() * across,
                             covers.height() * down);
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels(qMax(1, qRound(destination.width() * ratio)),
                       qMax(1, qRound(destination.height() * ratio)));
    if (pixels == image.size()) {
        painter.drawImage(destination, image);
        return;
    }
    if (m_scaled.size() != pixels || m_sourceKey != image.cacheKey()) {
        // Area averaging costs time in proportion to the source; a picture many times larger
        // than its rectangle is first sampled down to four source pixels per drawn one.
        const QSize sampled(qMin(image.width(), pixels.width() * 4),
                            qMin(image.height(), pixels.height() * 4));
        QImage source = sampled == image.size()
                            ? image
                            : image.scaled(sampled, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        // Qt smooths an indexed or one-bit image within its own colours, and loses the colours
        // of a one-bit image altogether when it shrinks it; averaging needs whole colours.
        if (source.depth() < 32) {
            source = source.convertToFormat(source.hasAlphaChannel()
                                                ? QImage::Format_ARGB32_Premultiplied
                                                : QImage::Format_RGB32);
        }
        m_scaled = source.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_sourceKey = image.cacheKey();
    }
    painter.drawImage(destination, m_scaled);
}

} // namespace platform
