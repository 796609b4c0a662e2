// The device context's clipping and the records that fill, frame or invert a region.
#include "platform/picture/metafile/device.h"
#include "platform/picture/metafile/device_shared.h"

#include <QBitmap>

#include <algorithm>
#include <cmath>

namespace platform::metafile {

// ---- clipping

bool Device::chargeRegionWork(const QRegion &region)
{
    // Each region costs its rectangle count plus one, so even an empty one costs something. The
    // budget is not given back, so once it is negative every later region operation is refused.
    m_regionBudget -= region.rectCount() + 1;
    return m_regionBudget >= 0;
}

QRegion Device::clipBase() const
{
    // No clip stands for the whole target, so every combining mode starts from all of its pixels.
    return m_state.clip ? *m_state.clip : QRegion(m_pixels);
}

void Device::setClip(std::optional<QRegion> clip)
{
    // Cutting each clip to the target keeps an or or an xor from reaching outside it; std::nullopt
    // means no clipping at all.
    if (clip)
        *clip &= QRegion(m_pixels);
    m_state.clip = std::move(clip);
    // The painter only learns of the change in applyClip, which the drawing methods here call
    // before they paint.
    m_clipDirty = true;
}

void Device::applyClip()
{
    if (!m_clipDirty)
        return;
    if (m_state.clip)
        m_painter.setClipRegion(*m_state.clip);
    else
        m_painter.setClipping(false);
    m_clipDirty = false;
}

// The target pixels a shape covers, as a region. A rectangle that the mapping keeps upright is
// one rectangle; any other shape is rasterised over the target, whose size bounds the work.
QRegion Device::pixelRegion(const QPainterPath &pixels)
{
    const QRectF bounds = pixels.boundingRect();
    if (!std::isfinite(bounds.width()) || !std::isfinite(bounds.height()))
        return {};
    const QRectF limited = bounds.intersected(QRectF(m_pixels.adjusted(-1, -1, 1, 1)));
    if (limited.isEmpty())
        return {};
    // A path of at most five elements, each lying on a corner of its bounding box, is a rectangle
    // as addRect builds it (a move, three lines and a line back) that the mapping left upright.
    bool upright = pixels.elementCount() <= 5;
    for (int i = 0; upright && i < pixels.elementCount(); ++i) {
        const QPainterPath::Element e = pixels.elementAt(i);
        upright = (e.x == bounds.left() || e.x == bounds.right()) &&
                  (e.y == bounds.top() || e.y == bounds.bottom());
    }
    if (upright)
        return QRegion(limited.toRect());
    // Rasterising costs a sixteenth of the target's pixels from the region budget, for example
    // 120000 for 1600 by 1200. A budget driven negative here makes the next chargeRegionWork
    // refuse.
    m_regionBudget -= qint64(m_pixels.width()) * m_pixels.height() / 16;
    QImage mask(m_pixels.size(), QImage::Format_Grayscale8);
    // White is outside, and the path's own fill rule paints the inside black. The one-bit
    // threshold makes the black pixels the bitmap's set ones, which QRegion takes as the region.
    mask.fill(255);
    {
        QPainter painter(&mask);
        painter.fillPath(pixels, Qt::black);
    }
    return QRegion(
        QBitmap::fromImage(mask.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither)));
}

QRegion Device::logicalRegion(const QRectF &rect)
{
    QPainterPath path;
    path.addRect(rect.normalized());
    return pixelRegion(transform().map(path));
}

void Device::intersectClipRect(const QRectF &rect)
{
    // The current clip's rectangles are charged first; when the budget is spent, the record leaves
    // the clip unchanged.
    if (chargeRegionWork(clipBase()))
        setClip(clipBase() & logicalRegion(rect));
}

void Device::excludeClipRect(const QRectF &rect)
{
    if (chargeRegionWork(clipBase()))
        setClip(clipBase() - logicalRegion(rect));
}

QRegion Device::toTarget(const Region &region)
{
    // Regions marked logical go through the whole logical mapping, and the rest go through m_base
    // from the metafile's device units.
    const QTransform &through = region.logical ? transform() : m_base;
    QRegion mapped;
    // Without rotation or shear, each rectangle maps to a rectangle (mapRect normalises a mirrored
    // one) cut to the target, and their union is exact without rasterising.
    if (through.m12() == 0 && through.m21() == 0) {
        for (const QRect &r : region.region)
            mapped += through.mapRect(QRectF(r)).intersected(QRectF(m_pixels)).toRect();
        return mapped;
    }
    QPainterPath path;
    for (const QRect &r : region.region)
        path.addRect(QRectF(r));
    return pixelRegion(through.map(path));
}

void Device::selectClipRegion(const Region *region, int mode)
{
    // Without a region only the copy mode does anything, and it removes the clip; the other modes
    // leave the clip alone.
    if (region == nullptr) {
        if (mode == 5)
            setClip(std::nullopt);
        return;
    }
    if (!chargeRegionWork(region->region))
        return;
    const QRegion r = toTarget(*region);
    // Both the incoming region and the current clip are charged, and either failing skips the
    // record.
    if (!chargeRegionWork(clipBase()))
        return;
    switch (mode) {
    case 1:
        setClip(clipBase() & r);
        break;
    case 2:
        setClip(clipBase() | r);
        break;
    case 3:
        setClip(clipBase() ^ r);
        break;
    case 4:
        setClip(clipBase() - r);
        break;
    case 5:
        setClip(r);
        break;
    default:
        break;
    }
}

void Device::offsetClipRegion(QPointF by)
{
    if (!m_state.clip)
        return;
    // The offset becomes target pixels as the difference of two mapped points, so the mapping's
    // translation cancels. Under a scale of 2, (5, 0) moves the clip 10 pixels.
    const QPointF d = transform().map(by) - transform().map(QPointF(0, 0));
    QRegion moved = *m_state.clip;
    moved.translate(qRound(std::clamp(d.x(), -1e6, 1e6)), qRound(std::clamp(d.y(), -1e6, 1e6)));
    setClip(moved);
}

void Device::selectClipPath(int mode)
{
    if (!m_hasPath)
        return;
    QPainterPath path = m_path;
    path.setFillRule(m_state.winding ? Qt::WindingFill : Qt::OddEvenFill);
    const QRegion r = pixelRegion(path);
    // The path is used up here even when the budget then refuses the clip.
    m_path = QPainterPath();
    m_hasPath = false;
    if (!chargeRegionWork(r) || !chargeRegionWork(clipBase()))
        return;
    switch (mode) {
    case 1:
        setClip(clipBase() & r);
        break;
    case 2:
        setClip(clipBase() | r);
        break;
    case 3:
        setClip(clipBase() ^ r);
        break;
    case 4:
        setClip(clipBase() - r);
        break;
    // Unlike selectClipRegion, mode 5 and any unknown mode replace the clip.
    default:
        setClip(r);
        break;
    }
}

// ---- regions

void Device::fillRegion(const Region &region, const Brush &brush)
{
    if (!chargeRegionWork(region.region))
        return;
    const QRegion r = toTarget(region);
    if (!chargeArea(QRectF(r.boundingRect()), 0))
        return;
    applyClip();
    setComposition(QPainter::CompositionMode_SourceOver);
    QPainterPath path;
    path.addRegion(r);
    // With an opaque background, a hatch's gaps take the background colour.
    m_painter.fillPath(path, qtBrush(brush, m_state.backgroundOpaque));
}

void Device::frameRegion(const Region &region, const Brush &brush, QSizeF size)
{
    if (!chargeRegionWork(region.region))
        return;
    const QRegion r = toTarget(region);
    // The frame's logical width and height become target pixels through unitLength of the mapping
    // along each axis, kept between one pixel and one more than the target's size.
    const int w = std::clamp(qRound(size.width() * unitLength(transform(), QPointF(1, 0))), 1,
                             m_pixels.width() + 1);
    const int h = std::clamp(qRound(size.height() * unitLength(transform(), QPointF(0, 1))), 1,
                             m_pixels.height() + 1);
    // The inner part is what stays inside the region when shifted w either way and h up and down;
    // the frame is the rest. A 10 by 10 square with w = h = 2 keeps a 6 by 6 centre, so the frame
    // is a band 2 pixels wide.
    QRegion inner = r;
    inner &= r.translated(w, 0);
    inner &= r.translated(-w, 0);
    inner &= r.translated(0, h);
    inner &= r.translated(0, -h);
    Region frame;
    frame.region = r - inner;
    applyClip();
    QPainterPath path;
    path.addRegion(frame.region);
    setComposition(QPainter::CompositionMode_SourceOver);
    m_painter.fillPath(path, qtBrush(brush));
}

void Device::paintRegion(const Region &region)
{
    fillRegion(region, m_state.brush);
}

void Device::invertRegion(const Region &region)
{
    if (!chargeRegionWork(region.region))
        return;
    const QRegion r = toTarget(region);
    if (!chargeArea(QRectF(r.boundingRect()), 0))
        return;
    applyClip();
    // NotDestination ignores the source colour, so the black fill inverts every covered pixel. The
    // composition goes back to SourceOver afterwards.
    setComposition(QPainter::RasterOp_NotDestination);
    QPainterPath path;
    path.addRegion(r);
    m_painter.fillPath(path, Qt::black);
    setComposition(QPainter::CompositionMode_SourceOver);
}

} // namespace platform::metafile
