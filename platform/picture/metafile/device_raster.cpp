// The device context's raster operations, bitmaps and gradients.
#include "platform/picture/metafile/device.h"
#include "platform/picture/metafile/device_shared.h"

#include "platform/picture/raster.h"

#include <QBuffer>
#include <QImageReader>
#include <QLinearGradient>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace platform::metafile {

namespace {

// The sixteen functions of one operand and the destination, in the order of the drawing modes:
// entry t holds bit (x * 2 + d) of the result for operand bit x and destination bit d, and is
// the drawing mode t + 1.
const QPainter::CompositionMode twoOperandModes[16] = {
    QPainter::RasterOp_ClearDestination,        QPainter::RasterOp_NotSourceAndNotDestination,
    QPainter::RasterOp_NotSourceAndDestination, QPainter::RasterOp_NotSource,
    QPainter::RasterOp_SourceAndNotDestination, QPainter::RasterOp_NotDestination,
    QPainter::RasterOp_SourceXorDestination,    QPainter::RasterOp_NotSourceOrNotDestination,
    QPainter::RasterOp_SourceAndDestination,    QPainter::RasterOp_NotSourceXorDestination,
    QPainter::CompositionMode_SourceOver, // destination unchanged
    QPainter::RasterOp_NotSourceOrDestination,  QPainter::CompositionMode_SourceOver,
    QPainter::RasterOp_SourceOrNotDestination,  QPainter::RasterOp_SourceOrDestination,
    QPainter::RasterOp_SetDestination};

bool usesSource(quint32 rop3)
{
    // A ternary operation uses the source when its result differs between source 0 and 1.
    const quint32 code = rop3 >> 16;
    // Bits 2, 3, 6 and 7 of the code are the results for source 1, and bits 0, 1, 4 and 5 those
    // for source 0; shifting by two lines them up. SRCCOPY's 0xCC gives 0x33 against 0x00, so it
    // uses the source; PATCOPY's 0xF0 gives 0x30 both ways, so it does not.
    return ((code >> 2) & 0x33) != (code & 0x33);
}

bool usesPattern(quint32 rop3)
{
    const quint32 code = (rop3 >> 16) & 0xFF;
    // The high nibble holds the results for pattern 1 and the low one those for pattern 0. 0xF0
    // differs, so PATCOPY uses the pattern; 0xCC is the same in both, so SRCCOPY does not.
    return (code >> 4) != (code & 0x0F);
}

// The composition mode of a ternary raster operation that reads at most one of pattern and
// source; none when it combines both, which QPainter has no mode for.
std::optional<QPainter::CompositionMode> rasterMode(quint32 rop3, bool *draw)
{
    *draw = true;
    const quint32 code = (rop3 >> 16) & 0xFF;
    const bool source = usesSource(rop3);
    // With both operands read there is no mode, and *draw stays true.
    if (source && usesPattern(rop3))
        return std::nullopt;
    // Bit (p * 4 + s * 2 + d) of the code is the result; the unused operand is taken as 0.
    const quint32 table = source ? (code & 0x0F) : ((code & 0x03) | ((code >> 2) & 0x0C));
    *draw = table != 0x0A;
    // DSTINVERT's 0x55 reads neither operand: (0x55 & 3) | ((0x55 >> 2) & 0x0C) is 5,
    // RasterOp_NotDestination. PATCOPY's 0xF0 gives 12, plain SourceOver.
    return twoOperandModes[table];
}

// The result of a ternary raster operation for each bit of the three pixels.
quint32 ternary(quint32 code, quint32 p, quint32 s, quint32 d)
{
    quint32 result = 0;
    // Each set bit i of the code is one minterm: the AND of p, s and d, or their complements, as
    // bits 2, 1 and 0 of i choose. All 32 bits go at once, so every channel is combined bit by
    // bit. 0xCC sets minterms 2, 3, 6 and 7, whose union is s.
    for (quint32 i = 0; i < 8; ++i) {
        if ((code >> i) & 1)
            result |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    }
    return result;
}

} // namespace

bool Device::applyRop2()
{
    const int rop = m_state.rop2;
    // Mode 11 leaves the destination unchanged: false tells the caller there is nothing to draw,
    // and the composition is not touched. Modes outside 1 to 16 draw with SourceOver.
    if (rop == 11)
        return false;
    setComposition(rop >= 1 && rop <= 16 ? twoOperandModes[rop - 1]
                                         : QPainter::CompositionMode_SourceOver);
    return true;
}

// A raster operation combines whole pixels, as the system's do: an antialiased edge would
// apply it in full to pixels the shape barely touches.
void Device::setComposition(QPainter::CompositionMode mode)
{
    if (m_painter.compositionMode() != mode)
        m_painter.setCompositionMode(mode);
    // RasterOp_SourceOrDestination is the first raster operation in QPainter's enumeration, so
    // antialiasing is on for the composition modes only.
    m_painter.setRenderHint(QPainter::Antialiasing, mode < QPainter::RasterOp_SourceOrDestination);
}

// ---- raster

QImage Device::decodeDib(const Dib &dib)
{
    // Twelve bytes is the smallest header, the core one; the size its first field gives must fit
    // in what the record holds.
    if (dib.header.size() < 12)
        return {};
    const quint32 headerSize = qFromLittleEndian<quint32>(dib.header.data());
    if (headerSize < 12 || headerSize > quint32(dib.header.size()))
        return {};
    QByteArray table;
    QByteArrayView header = dib.header;
    if (dib.paletteIndices) {
        // The colour table holds indices into the selected palette: the bitmap gets the
        // colours themselves.
        QByteArray rebuilt(header.data(), qsizetype(headerSize));
        // Each 16-bit entry after the header is an index. 0x01000000 marks it as a palette index
        // in a colour reference, and the colour it resolves to is written as a blue, green, red,
        // zero quad.
        const qsizetype count = (header.size() - qsizetype(headerSize)) / 2;
        for (qsizetype i = 0; i < count; ++i) {
            const quint16 index =
                qFromLittleEndian<quint16>(header.data() + headerSize + qsizetype(i) * 2);
            const QRgb c = colour(0x01000000u | index).rgb();
            const char quad[4] = {char(qBlue(c)), char(qGreen(c)), char(qRed(c)), 0};
            rebuilt.append(quad, 4);
        }
        table = rebuilt;
        header = table;
    }
    // A 14-byte file header turns the DIB into a BMP file the image reader can decode. It holds
    // the signature, the total size, four zero reserved bytes and the offset of the bits past the
    // header and colour table. A 40-byte header with 256 entries puts the bits at 14 + 40 + 1024 =
    // 1078.
    QByteArray file;
    file.reserve(14 + header.size() + dib.bits.size());
    file.append("BM", 2);
    char field[4];
    qToLittleEndian<quint32>(quint32(14 + header.size() + dib.bits.size()), field);
    file.append(field, 4);
    qToLittleEndian<quint32>(0, field);
    file.append(field, 4);
    qToLittleEndian<quint32>(quint32(14 + header.size()), field);
    file.append(field, 4);
    file.append(header.data(), header.size());
    file.append(dib.bits.data(), dib.bits.size());

    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    // The size comes from the header alone, so a bitmap too large or over the budget is refused
    // before its pixels are allocated.
    const QSize size = reader.size();
    if (!size.isValid() || pictureTooLarge(size.width(), size.height()))
        return {};
    if (!chargePixels(qint64(size.width()) * size.height()))
        return {};
    // The allocation limit is in megabytes and shared by every reader in the process. Here it is
    // only ever raised to 272, never lowered.
    if (QImageReader::allocationLimit() < 256 + 16)
        QImageReader::setAllocationLimit(256 + 16);
    QImage image = withFullColourTable(reader.read());
    // A fourth byte per pixel is no alpha channel in these bitmaps.
    if (!image.isNull() && image.hasAlphaChannel())
        image = image.convertToFormat(QImage::Format_RGB32);
    return image;
}

void Device::blitImage(const QRectF &destination, const QImage &image, const QRectF &source,
                       quint32 rop)
{
    const QTransform &t = transform();
    // A mapping with zero determinant collapses the destination to a line or a point, so nothing
    // is drawn.
    if (t.determinant() == 0 || image.isNull())
        return;
    const QRectF src = source.isNull() ? QRectF(image.rect()) : source;
    // Widths and heights may be negative, which mirrors the bitmap through sx and sy below; only
    // zero is refused.
    if (src.width() == 0 || src.height() == 0 || destination.width() == 0 ||
        destination.height() == 0)
        return;
    const QRectF visible = src.intersected(QRectF(image.rect())).normalized();
    if (visible.isEmpty())
        return;
    bool draw = true;
    const std::optional<QPainter::CompositionMode> mode = rasterMode(rop, &draw);
    if (!draw)
        return;
    const double sx = destination.width() / src.width();
    const double sy = destination.height() / src.height();
    // Maps the source's pixels onto the destination in logical units: x goes to left + (x -
    // src.left) * sx. A source from 0 to 100 onto 10 to 60 gives sx 0.5, and pixel 20 lands at 20.
    const QTransform toDestination(sx, 0, 0, sy, destination.left() - src.left() * sx,
                                   destination.top() - src.top() * sy);
    // Qt composes left to right: a point goes first into the destination rectangle, then through
    // the logical mapping.
    const QTransform whole = toDestination * t;
    if (!finite(whole))
        return;
    const QRectF onTarget = whole.mapRect(visible);
    // The pixels covered, widened by one, come from the budget; over it, the bitmap is skipped.
    if (!chargeArea(onTarget, 1))
        return;
    // An operation reading both the pattern and the source has no composition mode, so it is done
    // pixel by pixel.
    if (!mode) {
        QPainterPath area;
        area.addRect(visible);
        combinePixels(whole.map(area), &image, whole, visible, rop);
        return;
    }
    applyClip();
    m_painter.save();
    setComposition(*mode);
    const QRect cut = visible.toAlignedRect() & image.rect();
    const bool axisAligned = whole.m12() == 0 && whole.m21() == 0;
    // A bitmap much larger than the pixels it covers is first averaged down, as drawing it
    // with sampling alone would keep only scattered pixels.
    if (axisAligned && onTarget.width() * 2 < cut.width() && onTarget.height() * 2 < cut.height() &&
        onTarget.width() >= 1 && onTarget.height() >= 1) {
        // The part is scaled smoothly to the whole pixels it covers, so a 1000 by 800 bitmap onto
        // 300 by 200 pixels is averaged to 300 by 200 first. mapRect normalises onTarget, so a
        // flipping mapping is put back by mirroring the part.
        const QSize scaledSize(std::max(1, int(std::ceil(onTarget.width()))),
                               std::max(1, int(std::ceil(onTarget.height()))));
        QImage part =
            image.copy(cut).scaled(scaledSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (whole.m11() < 0 || whole.m22() < 0)
            part = part.mirrored(whole.m11() < 0, whole.m22() < 0);
        m_painter.drawImage(onTarget, part);
    } else {
        m_painter.setTransform(whole);
        m_painter.drawImage(visible, image, visible);
    }
    m_painter.restore();
    // Marked dirty so the next applyClip sets the clip again after restore, rather than relying on
    // what restore left.
    m_clipDirty = true;
}

void Device::blit(const QRectF &destination, const Dib &dib, const QRectF &source, quint32 rop,
                  bool bottomUpSource)
{
    // Without bitmap bits, or with an operation that does not read them, the destination is filled
    // with a constant or with the brush.
    if (dib.header.isEmpty() || !usesSource(rop)) {
        // A pattern or a constant: the current brush fills the destination.
        bool draw = true;
        const std::optional<QPainter::CompositionMode> mode = rasterMode(rop, &draw);
        if (!draw || transform().determinant() == 0)
            return;
        applyClip();
        QPainterPath path;
        path.addRect(destination.normalized());
        const QPainterPath mapped = transform().map(path);
        m_painter.save();
        setComposition(mode.value_or(QPainter::CompositionMode_SourceOver));
        // 0x00 (clear), 0xFF (set) and 0x55 (invert) ignore the fill colour once their composition
        // mode is set. Any other code fills with the brush, with a hatch's gaps in the background
        // colour; a null brush draws nothing.
        if ((rop >> 16) == 0x00)
            m_painter.fillPath(mapped, Qt::black);
        else if ((rop >> 16) == 0xFF)
            m_painter.fillPath(mapped, Qt::white);
        else if ((rop >> 16) == 0x55)
            m_painter.fillPath(mapped, Qt::black);
        else if (m_state.brush.style != Brush::Null)
            m_painter.fillPath(mapped, qtBrush(m_state.brush, true));
        m_painter.restore();
        m_clipDirty = true;
        return;
    }
    const QImage image = decodeDib(dib);
    if (image.isNull())
        return;
    QRectF src = source;
    // A source counted from the bottom is turned round unless the bitmap is stored top down, which
    // a negative height in an info header marks (16 bytes or more, height at offset 8). With 100
    // rows, a source with top 10 and height 20 becomes top 70.
    if (bottomUpSource && !src.isNull()) {
        const quint32 headerSize = qFromLittleEndian<quint32>(dib.header.data());
        const bool topDown =
            headerSize >= 16 && qFromLittleEndian<qint32>(dib.header.data() + 8) < 0;
        if (!topDown)
            src.moveTop(image.height() - src.top() - src.height());
    }
    blitImage(destination, image, src, rop);
}

void Device::combinePixels(const QPainterPath &area, const QImage *source,
                           const QTransform &sourceToTarget, const QRectF &visible, quint32 rop)
{
    QPaintDevice *device = m_painter.device();
    // The pixels are read and written directly, so only a painter on a 32-bit RGB or premultiplied
    // ARGB image is drawn on; any other device gets nothing.
    if (device == nullptr || device->devType() != QInternal::Image)
        return;
    auto *target = static_cast<QImage *>(device);
    if (target->format() != QImage::Format_ARGB32_Premultiplied &&
        target->format() != QImage::Format_RGB32)
        return;
    const QRectF extent = area.boundingRect();
    if (!std::isfinite(extent.width()) || !std::isfinite(extent.height()))
        return;
    QRect bounds = extent.intersected(QRectF(target->rect())).toAlignedRect() & target->rect();
    if (m_state.clip)
        bounds &= m_state.clip->boundingRect();
    if (bounds.isEmpty())
        return;
    // Three layers are drawn, then each pixel is combined.
    if (!chargePixels(qint64(bounds.width()) * bounds.height() * 4))
        return;
    const QTransform toLayer = QTransform::fromTranslate(-bounds.left(), -bounds.top());
    // The mask marks the covered pixels with the clip applied. The pattern and source layers stay
    // black, all bits zero, where the operation does not read them.
    QImage mask(bounds.size(), QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.setTransform(toLayer);
        if (m_state.clip)
            painter.setClipRegion(*m_state.clip);
        painter.fillPath(area, Qt::black);
    }
    QImage pattern(bounds.size(), QImage::Format_RGB32);
    pattern.fill(Qt::black);
    if (usesPattern(rop) && m_state.brush.style != Brush::Null) {
        QPainter painter(&pattern);
        painter.setTransform(toLayer);
        painter.fillPath(area, qtBrush(m_state.brush, true));
    }
    QImage pixels(bounds.size(), QImage::Format_RGB32);
    pixels.fill(Qt::black);
    if (source != nullptr && usesSource(rop)) {
        QPainter painter(&pixels);
        // The source goes to target pixels, then shifts to the layer's origin.
        painter.setTransform(sourceToTarget * toLayer);
        painter.drawImage(visible, *source, visible);
    }
    const quint32 code = (rop >> 16) & 0xFF;
    for (int y = 0; y < bounds.height(); ++y) {
        const uchar *covered = mask.constScanLine(y);
        const auto *p = reinterpret_cast<const QRgb *>(pattern.constScanLine(y));
        const auto *s = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        auto *d = reinterpret_cast<QRgb *>(target->scanLine(bounds.top() + y)) + bounds.left();
        for (int x = 0; x < bounds.width(); ++x) {
            // The destination is unpremultiplied before combining, and the result is made opaque,
            // since the operation also runs over the alpha bits.
            if (covered[x] != 0)
                d[x] = ternary(code, p[x], s[x], qUnpremultiply(d[x])) | 0xFF000000u;
        }
    }
}

bool Device::chargePixels(qint64 pixels)
{
    // A negative or too large request is refused and leaves the budget as it was; a request for
    // 100 pixels with 150 left leaves 50.
    if (pixels < 0 || pixels > m_budget)
        return false;
    m_budget -= pixels;
    return true;
}

void Device::alphaBlend(const QRectF &destination, const QImage &image, const QRectF &source,
                        int globalAlpha)
{
    if (image.isNull())
        return;
    // The constant alpha, 0 to 255, becomes the painter's opacity (128 gives about 0.5) for a
    // plain source copy, then is reset to full.
    m_painter.setOpacity(std::clamp(globalAlpha, 0, 255) / 255.0);
    blitImage(destination, image, source, 0xCC0020);
    m_painter.setOpacity(1.0);
}

void Device::transparentBlit(const QRectF &destination, const Dib &dib, const QRectF &source,
                             quint32 transparent)
{
    QImage image = decodeDib(dib);
    if (image.isNull())
        return;
    image = image.convertToFormat(QImage::Format_ARGB32);
    // Pixels whose red, green and blue match the key, with alpha ignored, become fully
    // transparent, so the source-over copy that follows leaves the destination there.
    const QRgb key = colour(transparent).rgb() & 0xFFFFFF;
    for (int y = 0; y < image.height(); ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((row[x] & 0xFFFFFF) == key)
                row[x] = 0;
        }
    }
    blitImage(destination, image, source, 0xCC0020);
}

void Device::gradientFill(const std::vector<Vertex> &vertices,
                          const std::vector<std::array<quint32, 3>> &shapes, int mode)
{
    const QTransform &t = transform();
    if (t.determinant() == 0)
        return;
    applyClip();
    setComposition(QPainter::CompositionMode_SourceOver);
    const std::size_t n = vertices.size();
    for (const std::array<quint32, 3> &shape : shapes) {
        // Shapes naming a vertex beyond the list are skipped; only triangles check a third index.
        if (shape[0] >= n || shape[1] >= n || (mode == 2 && shape[2] >= n))
            continue;
        const Vertex &a = vertices[shape[0]];
        const Vertex &b = vertices[shape[1]];
        // Every mode other than 2 fills the rectangle spanned by two vertices.
        if (mode != 2) {
            const QRectF box = QRectF(a.point, b.point).normalized();
            // The gradient runs across (mode 0) or down (mode 1) in logical units, and the brush's
            // transform carries it through the mapping along with the rectangle.
            QLinearGradient gradient(a.point, mode == 0 ? QPointF(b.point.x(), a.point.y())
                                                        : QPointF(a.point.x(), b.point.y()));
            gradient.setColorAt(0, a.colour);
            gradient.setColorAt(1, b.colour);
            QBrush brush(gradient);
            brush.setTransform(t);
            QPainterPath path;
            path.addRect(box);
            const QPainterPath mapped = t.map(path);
            if (chargeArea(mapped.boundingRect(), 1))
                m_painter.fillPath(mapped, brush);
            continue;
        }
        // A triangle blends its three corners' colours over its pixels.
        const Vertex &c = vertices[shape[2]];
        const QPointF p0 = t.map(a.point);
        const QPointF p1 = t.map(b.point);
        const QPointF p2 = t.map(c.point);
        const QRectF bounds = QPolygonF{p0, p1, p2}.boundingRect();
        const QRect area = bounds.toAlignedRect() & m_pixels;
        // This is twice the signed area of the mapped triangle. A triangle where it is zero or not
        // finite is degenerate and skipped, as is one outside the target.
        const double det =
            (p1.y() - p2.y()) * (p0.x() - p2.x()) + (p2.x() - p1.x()) * (p0.y() - p2.y());
        if (area.isEmpty() || det == 0 || !std::isfinite(det))
            continue;
        const qint64 cost = qint64(area.width()) * area.height();
        // A triangle whose bounding pixels exceed the budget is filled flat with its first
        // corner's colour, and nothing is charged for it.
        if (cost > m_budget) {
            QPainterPath flat;
            flat.addPolygon(QPolygonF{p0, p1, p2});
            m_painter.fillPath(flat, a.colour);
            continue;
        }
        m_budget -= cost;
        QImage patch(area.size(), QImage::Format_ARGB32_Premultiplied);
        patch.fill(Qt::transparent);
        for (int y = 0; y < area.height(); ++y) {
            QRgb *row = reinterpret_cast<QRgb *>(patch.scanLine(y));
            const double py = area.top() + y + 0.5;
            for (int x = 0; x < area.width(); ++x) {
                const double px = area.left() + x + 0.5;
                // These are the barycentric weights of the pixel centre: each is 1 at its corner
                // and 0 on the opposite edge, and they sum to 1. A negative one, beyond a small
                // tolerance, puts the pixel outside, where the patch stays transparent.
                const double l0 =
                    ((p1.y() - p2.y()) * (px - p2.x()) + (p2.x() - p1.x()) * (py - p2.y())) / det;
                const double l1 =
                    ((p2.y() - p0.y()) * (px - p2.x()) + (p0.x() - p2.x()) * (py - p2.y())) / det;
                const double l2 = 1 - l0 - l1;
                if (l0 < -1e-9 || l1 < -1e-9 || l2 < -1e-9)
                    continue;
                auto mix = [&](int ca, int cb, int cc) {
                    // Each channel is rounded and clamped; the corners' alpha is not blended, so
                    // the covered pixels are opaque.
                    return std::clamp(int(std::lround(l0 * ca + l1 * cb + l2 * cc)), 0, 255);
                };
                row[x] = qRgb(mix(a.colour.red(), b.colour.red(), c.colour.red()),
                              mix(a.colour.green(), b.colour.green(), c.colour.green()),
                              mix(a.colour.blue(), b.colour.blue(), c.colour.blue()));
            }
        }
        m_painter.drawImage(area.topLeft(), patch);
    }
}

} // namespace platform::metafile
