// The device context's pens and brushes, lines, shapes and paths.
#include "platform/picture/metafile/device.h"
#include "platform/picture/metafile/device_shared.h"

#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

namespace platform::metafile {

namespace {

// Pen style bits.
constexpr quint32 penStyleMask = 0x0F;
constexpr quint32 penDash = 1;
constexpr quint32 penDot = 2;
constexpr quint32 penDashDot = 3;
constexpr quint32 penDashDotDot = 4;
constexpr quint32 penUserStyle = 7;
constexpr quint32 penAlternate = 8;
// Cap and join are four-bit fields beside the style; qtPen draws any field value not named here
// with round caps or round joins.
constexpr quint32 penCapMask = 0x0F00;
constexpr quint32 penCapSquare = 0x0100;
constexpr quint32 penCapFlat = 0x0200;
constexpr quint32 penJoinMask = 0xF000;
constexpr quint32 penJoinBevel = 0x1000;
constexpr quint32 penJoinMiter = 0x2000;
constexpr quint32 penGeometric = 0x10000;

// The angle of a point on the ellipse inside box, counter-clockwise from three o'clock as
// the screen shows it, the way QPainterPath::arcTo counts.
double angleOn(const QRectF &box, QPointF point)
{
    // The angle is parametric: offsets are divided by the radii, so a point on a stretched ellipse
    // gets the angle of the matching point on a circle.
    const QPointF c = box.center();
    const double rx = box.width() / 2;
    const double ry = box.height() / 2;
    // A box with no width or height has no direction to measure, so the angle stays at three
    // o'clock.
    if (rx == 0 || ry == 0)
        return 0;
    // y is negated because screen y grows downward: the top middle of the box, y = c.y − ry, gives
    // atan2(1, 0) = 90 degrees.
    return std::atan2(-(point.y() - c.y()) / ry, (point.x() - c.x()) / rx) * 180.0 / M_PI;
}

// The system's 8 x 8 hatch of that style, one pixel wide lines, counted from the brush origin;
// the gaps take `gap`, which is clear where the background mode is transparent. One brush for
// lines and gaps, as a raster operation combines the pattern's pixels with the destination once.
QImage hatchPattern(int style, QRgb ink, QRgb gap)
{
    QImage pattern(8, 8, QImage::Format_ARGB32_Premultiplied);
    pattern.fill(gap);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool horizontal = y == 3;
            const bool vertical = x == 4;
            // Both diagonals wrap every 8 pixels, so neighbouring tiles continue the same lines.
            const bool forward = (x - y + 8) % 8 == 0; // "\\"
            const bool backward = (x + y) % 8 == 7;    // "/"
            // Indexed by style 0 to 5: horizontal, vertical, the two diagonals, the upright cross
            // and the diagonal cross. The caller must keep style in that range, as qtBrush does.
            const bool lit[6] = {
                horizontal,         vertical, forward, backward, horizontal || vertical,
                forward || backward};
            // Ink is forced opaque, so line pixels show even where gap is 0 and the gaps stay
            // transparent.
            if (lit[style])
                pattern.setPixel(x, y, ink | 0xFF000000u);
        }
    }
    return pattern;
}

// The path of a line one pixel wide that runs along the pixel grid only, moved onto the middle
// of the pixels that the system lights for it: those its rounded coordinates name. Drawn
// antialiased on the pixels' edges, such a line would cover two rows at half strength.
std::optional<QPainterPath> onPixelCentres(const QPainterPath &path)
{
    QPainterPath moved;
    QPointF last;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        // Coordinates that are not finite, or are too far out to round sensibly, give up; the
        // caller then strokes the path unchanged.
        if (!std::isfinite(e.x) || !std::isfinite(e.y) || std::abs(e.x) > 1e6 ||
            std::abs(e.y) > 1e6)
            return std::nullopt;
        // For example x = 10.4 rounds to 10 and becomes 10.5, the middle of pixel column 10.
        const QPointF p(std::round(e.x) + 0.5, std::round(e.y) + 0.5);
        if (e.type == QPainterPath::MoveToElement) {
            moved.moveTo(p);
        } else if (e.type == QPainterPath::LineToElement &&
                   (p.x() == last.x() || p.y() == last.y())) {
            moved.lineTo(p);
        } else {
            return std::nullopt;
        }
        last = p;
    }
    return moved;
}

} // namespace

// ---- pens and brushes

QPen Device::qtPen(const Pen &pen)
{
    // The low four bits pick the dash style; the higher bits carry cap, join and the geometric
    // flag.
    const quint32 style = pen.style & penStyleMask;
    if (style == penNull)
        return Qt::NoPen;
    // Pen widths are logical units; the square root of the determinant's size turns them into
    // target pixels even under unequal scaling.
    const double scale = scaleOf(transform());
    const double pixels = std::abs(pen.width) * scale;
    const bool geometric = (pen.style & penGeometric) != 0;
    // Written as a negated comparison so a NaN width also counts as thin and draws at the hairline
    // width.
    const bool thin = !(pixels > m_hairline);
    QPen result(colour(pen.colour));
    // QPen takes widths below 65536; far wider than any target anyway.
    result.setWidthF(thin ? m_hairline : std::min(pixels, 1.0e4));
    switch (pen.style & penCapMask) {
    case penCapSquare:
        result.setCapStyle(Qt::SquareCap);
        break;
    case penCapFlat:
        result.setCapStyle(Qt::FlatCap);
        break;
    default:
        result.setCapStyle(Qt::RoundCap);
        break;
    }
    switch (pen.style & penJoinMask) {
    case penJoinBevel:
        result.setJoinStyle(Qt::BevelJoin);
        break;
    case penJoinMiter:
        result.setJoinStyle(Qt::MiterJoin);
        // Only a miter join uses the limit, so it is read from the state just here.
        result.setMiterLimit(m_state.miterLimit);
        break;
    default:
        result.setJoinStyle(Qt::RoundJoin);
        break;
    }
    // GDI rounds a pen's width to whole device pixels: a simple pen that comes to one pixel
    // keeps its style, dashed in the device's pixels with nothing added at the ends of a dash; a
    // wider one of the simple kind draws solid, with its round ends. A geometric pen caps every
    // dash with its end cap, which is how a dash of length 0 draws a dot.
    const bool pixelDashes = thin || (!geometric && pixels < 1.5);
    const double width = result.widthF();
    QList<qreal> dashes; // target pixels
    // Appends each entry times unit, so a pattern is given once as ratios and scaled to either
    // pixels or pen widths.
    auto scaled = [&dashes](std::initializer_list<qreal> entries, double unit) {
        for (qreal entry : entries)
            dashes.append(entry * unit);
    };
    const double pixel = m_hairline;
    switch (style) {
    case penDash:
        // Pixel dashes are 18 hairline units on and 6 off; a geometric dash is 3 widths on and 1
        // off, so a width of 4 gives 12 on and 4 off.
        pixelDashes ? scaled({18, 6}, pixel) : scaled({3, 1}, width);
        break;
    case penDot:
        pixelDashes ? scaled({3, 3}, pixel) : scaled({1, 1}, width);
        break;
    case penDashDot:
        pixelDashes ? scaled({9, 6, 3, 6}, pixel) : scaled({3, 1, 1, 1}, width);
        break;
    case penDashDotDot:
        pixelDashes ? scaled({9, 3, 3, 3, 3, 3}, pixel) : scaled({3, 1, 1, 1, 1, 1}, width);
        break;
    case penAlternate:
        // Alternate lights every other pixel whatever the width.
        scaled({1, 1}, pixel);
        break;
    case penUserStyle: {
        // A cosmetic pen's entries count device pixels, a geometric one's logical units.
        const double unit = geometric ? scale : pixel;
        bool any = false;
        for (qreal entry : pen.dashes) {
            // Negative entries become gaps of zero, and each entry is held to 10000 pen widths.
            const qreal d = std::clamp(entry * unit, 0.0, 1.0e4 * width);
            dashes.append(d);
            any = any || d > 0;
        }
        // A pattern with no positive entry would draw nothing, so it is dropped and the pen draws
        // solid.
        if (!any)
            dashes.clear();
        // QPen wants dashes and gaps in pairs; an odd list is repeated, so {2, 1, 3} becomes {2,
        // 1, 3, 2, 1, 3} and dashes and gaps swap on each pass.
        if (dashes.size() % 2 != 0)
            dashes.append(dashes);
        break;
    }
    default:
        break;
    }
    // A one-pixel line of GDI ends where its last point is: no cap.
    if (!geometric && pixelDashes)
        result.setCapStyle(Qt::FlatCap);
    // A wide simple pen with one of the standard styles falls through here and draws solid, as the
    // earlier comment says.
    if (dashes.isEmpty() || !(pixelDashes || geometric || style == penUserStyle))
        return result;
    // Qt draws nothing for a dash of length 0, whatever its cap; a sliver of one draws the cap.
    for (qreal &d : dashes)
        d = std::max(d / width, 1.0e-3);
    result.setDashPattern(dashes);
    return result;
}

QBrush Device::qtBrush(const Brush &brush, bool opaqueHatch)
{
    switch (brush.style) {
    case Brush::Null:
        return Qt::NoBrush;
    case Brush::Solid:
        return QBrush(colour(brush.colour));
    case Brush::Hatched: {
        // A hatch index outside 0 to 5 fills solid in the brush colour, which also keeps
        // hatchPattern's table index in range.
        if (brush.hatch < 0 || brush.hatch > 5)
            return QBrush(colour(brush.colour));
        QBrush hatched(
            hatchPattern(brush.hatch, colour(brush.colour).rgb(),
                         opaqueHatch ? colour(m_state.backgroundColour).rgb() | 0xFF000000u : 0));
        // The tile is anchored at the surface origin plus the brush origin, so hatches of
        // neighbouring shapes line up.
        hatched.setTransform(
            QTransform::fromTranslate(m_surfaceOrigin.x() + m_state.brushOrigin.x(),
                                      m_surfaceOrigin.y() + m_state.brushOrigin.y()));
        return hatched;
    }
    case Brush::Pattern: {
        if (brush.pattern.isNull())
            return Qt::NoBrush;
        if (!brush.monochrome)
            return QBrush(brush.pattern);
        // A monochrome pattern is recoloured through its colour table: index 0 takes the text
        // colour, index 1 the background colour.
        QImage mono = brush.pattern.convertToFormat(QImage::Format_Indexed8);
        // An image of a single colour may have a one-entry table; growing it keeps the second
        // setColor in range.
        if (mono.colorCount() < 2)
            mono.setColorCount(2);
        mono.setColor(0, colour(m_state.textColour).rgb());
        mono.setColor(1, colour(m_state.backgroundColour).rgb());
        return QBrush(mono);
    }
    }
    // Reached only for a style value outside the enumeration.
    return Qt::NoBrush;
}

bool Device::chargeArea(const QRectF &pixels, double margin)
{
    // The bounds grow by margin on every side and are cut to the surface; a 10 × 10 box with
    // margin 1 costs 144 pixels.
    const QRectF covered =
        pixels.adjusted(-margin, -margin, margin, margin).intersected(QRectF(m_pixels));
    const double area = covered.isValid() ? covered.width() * covered.height() : 0.0;
    // The added pixel makes even an empty or offscreen shape cost something; callers skip drawing
    // when the charge fails.
    return chargePixels(qint64(area) + 1);
}

// An outline costs its length times its width, not the area it surrounds; its bounds' perimeter
// stands in for the length, and stroking costs some four times filling as many pixels.
bool Device::chargeOutline(const QRectF &pixels, double width)
{
    // Widths below one pixel still cost one.
    const double w = std::max(width, 1.0);
    const QRectF covered = pixels.adjusted(-w, -w, w, w).intersected(QRectF(m_pixels));
    const double length = covered.isValid() ? 2 * (covered.width() + covered.height()) : 0.0;
    const double area = double(m_pixels.width()) * m_pixels.height();
    // A 100 × 50 box stroked 2 wide covers 104 × 54 inside the surface, a length of 316 costing 4
    // × 632 + 1 pixels; no outline costs more than four surfaces.
    return chargePixels(qint64(4 * std::min(length * w, area)) + 1);
}

void Device::strokeOutline(const QPainterPath &path, const QPen &pen)
{
    // Only pens exactly one pixel wide try the pixel-centre path; wider pens and failed
    // conversions stroke as given.
    const std::optional<QPainterPath> centred =
        pen.widthF() == 1 ? onPixelCentres(path) : std::nullopt;
    if (!centred) {
        m_painter.strokePath(path, pen);
        return;
    }
    // Antialiasing is switched off just for the moved path, so the line lights exactly one row,
    // then the caller's hint is restored.
    const bool antialiased = m_painter.testRenderHint(QPainter::Antialiasing);
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    m_painter.strokePath(*centred, pen);
    m_painter.setRenderHint(QPainter::Antialiasing, antialiased);
}

void Device::drawShape(const QPainterPath &path, bool fill, bool stroke)
{
    // A singular transform collapses every shape to a line or point, so nothing is drawn.
    if (transform().determinant() == 0)
        return;
    const bool filled = fill && m_state.brush.style != Brush::Null;
    const QPen pen = stroke ? qtPen(m_state.pen) : QPen(Qt::NoPen);
    const QRectF bounds = path.boundingRect();
    // Both charges come before any painting, so a shape that fails either is dropped whole rather
    // than half drawn.
    if ((filled && !chargeArea(bounds, 1)) ||
        (pen.style() != Qt::NoPen && !chargeOutline(bounds, pen.widthF())))
        return;
    applyClip();
    // A false from applyRop2 skips the shape after the clip is already set.
    if (!applyRop2())
        return;
    if (filled) {
        QPainterPath area = path;
        area.setFillRule(m_state.winding ? Qt::WindingFill : Qt::OddEvenFill);
        // Filling before stroking leaves the outline on top of the interior.
        m_painter.fillPath(area, qtBrush(m_state.brush, m_state.backgroundOpaque));
    }
    if (pen.style() != Qt::NoPen)
        strokeOutline(path, pen);
}

void Device::strokePolyline(const QPolygonF &points)
{
    if (points.size() < 2 || transform().determinant() == 0)
        return;
    // Between beginPath and endPath the points join the recorded path in device coordinates
    // instead of drawing.
    if (m_inPath) {
        QPainterPath piece;
        piece.addPolygon(transform().map(points));
        addToPath(piece);
        return;
    }
    const QPolygonF mapped = transform().map(points);
    const QPen pen = qtPen(m_state.pen);
    if (pen.style() == Qt::NoPen || !chargeOutline(mapped.boundingRect(), pen.widthF()))
        return;
    applyClip();
    if (!applyRop2())
        return;
    QPainterPath line;
    line.addPolygon(mapped);
    strokeOutline(line, pen);
}

void Device::addToPath(const QPainterPath &piece)
{
    m_path.addPath(piece);
}

void Device::shape(const QPainterPath &logical, bool fill)
{
    // Shapes are built in logical units and mapped once here, so rotation and shear bend them as a
    // whole.
    const QPainterPath mapped = transform().map(logical);
    if (m_inPath)
        addToPath(mapped);
    else
        drawShape(mapped, fill, true);
}

// Figures of a path go on from the current position; after a closed figure, a new one starts
// there.
void Device::continuePathFrom(QPointF logical)
{
    const QPointF at = transform().map(logical);
    // A new figure starts when the path is empty, the last figure was closed, or the pen has moved
    // elsewhere; otherwise segments continue the open figure.
    if (m_path.elementCount() == 0 || m_pathClosed || m_path.currentPosition() != at)
        m_path.moveTo(at);
    m_pathClosed = false;
}

void Device::continuePath(const QPainterPath &mapped)
{
    // mapped starts with a move to the current position.
    for (int i = 1; i < mapped.elementCount(); ++i) {
        const QPainterPath::Element e = mapped.elementAt(i);
        // A curve takes three elements, two control points and an end, so the two after it are
        // consumed; a truncated curve falls to lineTo.
        if (e.type == QPainterPath::CurveToElement && i + 2 < mapped.elementCount()) {
            m_path.cubicTo(e, mapped.elementAt(i + 1), mapped.elementAt(i + 2));
            i += 2;
        } else if (e.type == QPainterPath::MoveToElement) {
            m_path.moveTo(e);
        } else {
            m_path.lineTo(e);
        }
    }
}

// ---- lines

void Device::moveTo(QPointF point)
{
    // The current position stays in logical units; it is mapped only when appended to a path.
    m_state.position = point;
    if (m_inPath) {
        m_path.moveTo(transform().map(point));
        m_pathClosed = false;
    }
}

void Device::lineTo(QPointF point)
{
    if (m_inPath) {
        continuePathFrom(m_state.position);
        m_path.lineTo(transform().map(point));
    } else {
        strokePolyline(QPolygonF{m_state.position, point});
    }
    m_state.position = point;
}

void Device::polylineTo(const QPolygonF &points)
{
    // An empty list leaves the current position where it was.
    if (points.isEmpty())
        return;
    if (m_inPath) {
        continuePathFrom(m_state.position);
        for (const QPointF &p : points)
            m_path.lineTo(transform().map(p));
    } else {
        QPolygonF line;
        line.reserve(points.size() + 1);
        // The current position goes first, so the first segment starts from it.
        line.append(m_state.position);
        line.append(points);
        strokePolyline(line);
    }
    m_state.position = points.last();
}

void Device::polyBezierTo(const QPolygonF &points)
{
    // The count is rounded down to whole triples: 7 points use 6, and the position ends at
    // points[5].
    const qsizetype n = points.size() / 3 * 3;
    if (n == 0)
        return;
    QPainterPath piece;
    piece.moveTo(m_state.position);
    for (qsizetype i = 0; i + 2 < n; i += 3)
        piece.cubicTo(points[i], points[i + 1], points[i + 2]);
    const QPainterPath mapped = transform().map(piece);
    if (m_inPath) {
        continuePathFrom(m_state.position);
        continuePath(mapped);
    } else {
        // Drawn as an open, stroked shape; Bézier runs are never filled here.
        drawShape(mapped, false, true);
    }
    m_state.position = points[n - 1];
}

void Device::polyBezier(const QPolygonF &points)
{
    // A start point and at least one triple are needed.
    if (points.size() < 4)
        return;
    // The current position is put back afterwards, so this call does not move it.
    const QPointF kept = m_state.position;
    moveTo(points[0]);
    polyBezierTo(points.mid(1));
    m_state.position = kept;
}

void Device::polyDraw(const QPolygonF &points, const std::vector<quint8> &types)
{
    QPainterPath piece;
    piece.moveTo(m_state.position);
    // Only as many points as have a type are used.
    const qsizetype n = std::min<qsizetype>(points.size(), qsizetype(types.size()));
    for (qsizetype i = 0; i < n; ++i) {
        // The masked value 0x06 starts a figure, 0x04 begins three curve points, and any other
        // value draws a line.
        const quint8 type = types[std::size_t(i)] & 0x06;
        if (type == 0x06) {
            piece.moveTo(points[i]);
        } else if (type == 0x04 && i + 2 < n) {
            piece.cubicTo(points[i], points[i + 1], points[i + 2]);
            i += 2;
        } else {
            piece.lineTo(points[i]);
        }
        // After a curve i indexes its last point, so that point's flag decides the close.
        if ((types[std::size_t(std::min(i, n - 1))] & 0x01) != 0)
            piece.closeSubpath();
        m_state.position = points[std::min(i, n - 1)];
    }
    const QPainterPath mapped = transform().map(piece);
    // Added as its own figure, since piece already begins with a move to the current position.
    if (m_inPath)
        m_path.addPath(mapped);
    else
        drawShape(mapped, false, true);
}

// ---- shapes

void Device::polyline(const QPolygonF &points)
{
    strokePolyline(points);
}

void Device::polygon(const QPolygonF &points)
{
    if (points.size() < 2)
        return;
    QPainterPath piece;
    // The closing edge makes the outline return to the first point.
    piece.addPolygon(points);
    piece.closeSubpath();
    shape(piece, true);
}

void Device::polyPolygon(const std::vector<QPolygonF> &polygons)
{
    QPainterPath piece;
    for (const QPolygonF &p : polygons) {
        if (p.size() < 2)
            continue;
        piece.addPolygon(p);
        piece.closeSubpath();
    }
    // All polygons form one path, so the fill rule decides how their overlaps fill.
    shape(piece, true);
}

void Device::polyPolyline(const std::vector<QPolygonF> &polylines)
{
    // In a path bracket each polyline is appended separately through strokePolyline.
    if (m_inPath) {
        for (const QPolygonF &p : polylines)
            strokePolyline(p);
        return;
    }
    QPainterPath piece;
    for (const QPolygonF &p : polylines) {
        // Polylines are added without closing, so each stays open.
        if (p.size() >= 2)
            piece.addPolygon(p);
    }
    drawShape(transform().map(piece), false, true);
}

void Device::rectangle(const QRectF &box)
{
    QPainterPath piece;
    // Normalising accepts corners given in either order.
    piece.addRect(box.normalized());
    shape(piece, true);
}

void Device::roundRectangle(const QRectF &box, QSizeF corner)
{
    QPainterPath piece;
    // The corner size is the full width and height of the rounding ellipse, so it is halved into
    // radii and its sign dropped.
    piece.addRoundedRect(box.normalized(), std::abs(corner.width()) / 2,
                         std::abs(corner.height()) / 2);
    shape(piece, true);
}

void Device::ellipse(const QRectF &box)
{
    QPainterPath piece;
    piece.addEllipse(box.normalized());
    shape(piece, true);
}

// closure: 0 open arc, 1 chord, 2 pie.
QPainterPath Device::arcPath(const QRectF &box, QPointF start, QPointF end, int closure)
{
    const QRectF b = box.normalized();
    const double a0 = angleOn(b, start);
    const double a1 = angleOn(b, end);
    double sweep = a1 - a0;
    // The sweep is forced into (0, 360] counter-clockwise or [−360, 0) clockwise, so equal start
    // and end draw a whole ellipse; a0 = 90 and a1 = 0 counter-clockwise give 270.
    if (m_state.arcDirection == Direction::CounterClockwise) {
        while (sweep <= 0)
            sweep += 360;
    } else {
        while (sweep >= 0)
            sweep -= 360;
    }
    QPainterPath piece;
    if (closure == 2) {
        // A pie starts at the centre, so arcTo draws the first radius and closeSubpath the second.
        piece.moveTo(b.center());
        piece.arcTo(b, a0, sweep);
        piece.closeSubpath();
    } else {
        // arcMoveTo places the start on the ellipse without a line from the origin.
        piece.arcMoveTo(b, a0);
        piece.arcTo(b, a0, sweep);
        if (closure == 1)
            piece.closeSubpath();
    }
    return piece;
}

void Device::arc(const QRectF &box, QPointF start, QPointF end)
{
    shape(arcPath(box, start, end, 0), false);
}

void Device::arcTo(const QRectF &box, QPointF start, QPointF end)
{
    QPainterPath piece = arcPath(box, start, end, 0);
    QPainterPath withLine;
    withLine.moveTo(m_state.position);
    // connectPath joins the current position to the arc's start with a line.
    withLine.connectPath(piece);
    const QPainterPath mapped = transform().map(withLine);
    if (m_inPath) {
        continuePathFrom(m_state.position);
        continuePath(mapped);
    } else {
        drawShape(mapped, false, true);
    }
    // The position becomes the arc's end in logical units, since piece is unmapped.
    m_state.position = piece.currentPosition();
}

void Device::angleArc(QPointF centre, double radius, double startDegrees, double sweepDegrees)
{
    // Non-finite input is skipped; the path would otherwise carry NaN points.
    if (!std::isfinite(radius) || !std::isfinite(startDegrees) || !std::isfinite(sweepDegrees))
        return;
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QPainterPath piece;
    piece.moveTo(m_state.position);
    // arcTo adds the line from the current position to the arc's start; the sweep is held to ten
    // turns either way.
    piece.arcTo(box, startDegrees, std::clamp(sweepDegrees, -3600.0, 3600.0));
    const QPainterPath mapped = transform().map(piece);
    if (m_inPath) {
        continuePathFrom(m_state.position);
        continuePath(mapped);
    } else {
        drawShape(mapped, false, true);
    }
    m_state.position = piece.currentPosition();
}

void Device::pie(const QRectF &box, QPointF start, QPointF end)
{
    shape(arcPath(box, start, end, 2), true);
}

void Device::chord(const QRectF &box, QPointF start, QPointF end)
{
    shape(arcPath(box, start, end, 1), true);
}

void Device::setPixel(QPointF point, quint32 ref)
{
    if (transform().determinant() == 0)
        return;
    applyClip();
    const QPointF p = transform().map(point);
    // The dot covers one logical unit in each direction, at least one pixel and at most 10000.
    const double w = std::max(1.0, unitLength(transform(), QPointF(1, 0)));
    const double h = std::max(1.0, unitLength(transform(), QPointF(0, 1)));
    // Composition is reset to plain source-over, so the colour is set as given.
    setComposition(QPainter::CompositionMode_SourceOver);
    m_painter.fillRect(QRectF(p.x(), p.y(), std::min(w, 1e4), std::min(h, 1e4)), colour(ref));
}

// ---- paths

void Device::beginPath()
{
    m_inPath = true;
    // A new bracket hides any earlier finished path until endPath.
    m_hasPath = false;
    m_path = QPainterPath();
}

void Device::endPath()
{
    // endPath without beginPath leaves any finished path as it is.
    if (!m_inPath)
        return;
    m_inPath = false;
    m_hasPath = true;
}

void Device::abortPath()
{
    m_inPath = false;
    m_hasPath = false;
    m_path = QPainterPath();
}

void Device::closeFigure()
{
    if (m_inPath) {
        m_path.closeSubpath();
        // The flag makes the next segment open a new figure at the current position.
        m_pathClosed = true;
    }
}

void Device::fillPath()
{
    // Path drawing works only on a finished bracket, and each consumes the path.
    if (!m_hasPath)
        return;
    // m_path is already in device coordinates, so it goes to drawShape without mapping.
    drawShape(m_path, true, false);
    abortPath();
}

void Device::strokePath()
{
    if (!m_hasPath)
        return;
    drawShape(m_path, false, true);
    abortPath();
}

void Device::strokeAndFillPath()
{
    if (!m_hasPath)
        return;
    drawShape(m_path, true, true);
    abortPath();
}

void Device::flattenPath()
{
    if (!m_hasPath)
        return;
    QPainterPath flat;
    // Curves become straight runs; each subpath is added as a polygon.
    for (const QPolygonF &polygon : m_path.toSubpathPolygons())
        flat.addPolygon(polygon);
    m_path = flat;
}

void Device::widenPath()
{
    if (!m_hasPath)
        return;
    // The path becomes the outline stroking it with the current pen would cover, so a later fill
    // paints the widened line.
    const QPen pen = qtPen(m_state.pen);
    QPainterPathStroker stroker(pen);
    m_path = stroker.createStroke(m_path);
}

} // namespace platform::metafile
