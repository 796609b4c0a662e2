/*
 * Device gives the metafile players a GDI-like drawing surface over a QPainter: records call it to
 * keep an object table of pens, brushes, fonts, palettes and regions, to set the logical-to-pixel
 * mapping, clipping and paths, and to draw shapes, text, bitmaps and gradients. Logical points go
 * through transform(), the world transform, then the map-mode page transform, then m_base, which
 * fits the picture's frame to the target pixels; it is cached and recomputed only after a setter
 * marks it dirty. Pens, brushes, font, mapping, clip and position live in m_state, which save()
 * copies whole. The clip is a region of target pixels handed to the painter by applyClip() just
 * before drawing. Two budgets cap the work one file can cause, m_budget for pixels drawn or
 * decoded and m_regionBudget for region rectangles, and most operations whose charge is refused
 * draw nothing.
 */
#include "platform/picture/metafile/device.h"

#include "platform/picture/kind.h"
#include "platform/system/text.h"

#include <QBitmap>
#include <QBuffer>
#include <QFontMetricsF>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainterPathStroker>
#include <QStringDecoder>
#include <QtEndian>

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
constexpr quint32 penNull = 5;
constexpr quint32 penUserStyle = 7;
// Alternate is a style of its own: one hairline pixel on and one off, whatever the pen's width.
constexpr quint32 penAlternate = 8;
constexpr quint32 penCapMask = 0x0F00;
constexpr quint32 penCapSquare = 0x0100;
constexpr quint32 penCapFlat = 0x0200;
constexpr quint32 penJoinMask = 0xF000;
constexpr quint32 penJoinBevel = 0x1000;
constexpr quint32 penJoinMiter = 0x2000;
// Set for a geometric pen: its dashes end in the pen's cap, and it keeps its dash style at any
// width.
constexpr quint32 penGeometric = 0x10000;

// Text alignment bits.
constexpr quint32 alignUpdateCp = 0x01;
constexpr quint32 alignHorizontalMask = 0x06;
constexpr quint32 alignRight = 0x02;
constexpr quint32 alignCenter = 0x06;
constexpr quint32 alignVerticalMask = 0x18;
constexpr quint32 alignBottom = 0x08;
constexpr quint32 alignBaseline = 0x18;

// Text options: textOpaque fills the given box with the background colour before the text,
// textClipped clips the text to that box.
constexpr quint32 textOpaque = 0x02;
constexpr quint32 textClipped = 0x04;

// Save levels kept; deeper saves are counted but keep no state.
constexpr std::size_t maxSaved = 4096;
// The largest text drawn, in target pixels.
constexpr double maxTextPixels = 4096;

// A single NaN or infinite coefficient would spread to every point mapped, so such matrices are
// rejected wherever one arrives.
bool finite(const QTransform &t)
{
    return std::isfinite(t.m11()) && std::isfinite(t.m12()) && std::isfinite(t.m21()) &&
           std::isfinite(t.m22()) && std::isfinite(t.dx()) && std::isfinite(t.dy());
}

// Falls back to 1 where the quotient is zero, infinite or NaN, so ratio(5, 0) and ratio(0, 3) both
// leave a scale unchanged.
double ratio(double num, double denom)
{
    const double r = num / denom;
    return std::isfinite(r) && r != 0 ? r : 1.0;
}

// Length of the image of a logical unit step.
double unitLength(const QTransform &t, QPointF step)
{
    const QPointF d = t.map(step) - t.map(QPointF(0, 0));
    return std::hypot(d.x(), d.y());
}

double scaleOf(const QTransform &t)
{
    // The square root of the determinant's size is the geometric mean of the two axis scales: a
    // mapping scaling x by 2 and y by 8 gives 4, and a rotation changes nothing.
    return std::sqrt(std::abs(t.determinant()));
}

// The angle of a point on the ellipse inside box, counter-clockwise from three o'clock as
// the screen shows it, the way QPainterPath::arcTo counts.
double angleOn(const QRectF &box, QPointF point)
{
    const QPointF c = box.center();
    const double rx = box.width() / 2;
    const double ry = box.height() / 2;
    if (rx == 0 || ry == 0)
        return 0;
    // Dividing by the radii gives the ellipse's parametric angle, and y is negated as it grows
    // downward: in box (0, 0, 200, 100) the point (200, 50) is 0 degrees and (100, 0) is 90.
    return std::atan2(-(point.y() - c.y()) / ry, (point.x() - c.x()) / rx) * 180.0 / M_PI;
}

// The faces pictures name most, Windows' own and Java's logical ones, are drawn with the
// metric-compatible faces installed with the programs; another face that is not installed
// falls back to the one of its font's generic family.
QStringList fontFamilies(const QString &face, quint8 pitchAndFamily)
{
    enum Generic
    {
        Serif,
        Sans,
        Mono
    };
    static const struct
    {
        const char *name;
        Generic generic;
    } known[] = {
        {"Serif", Serif},
        {"Times New Roman", Serif},
        {"Times", Serif},
        {"Tms Rmn", Serif},
        {"MS Serif", Serif},
        {"Georgia", Serif},
        {"Cambria", Serif},
        {"Book Antiqua", Serif},
        {"Palatino Linotype", Serif},
        {"Garamond", Serif},
        {"Century Schoolbook", Serif},
        {"SansSerif", Sans},
        {"Dialog", Sans},
        {"Arial", Sans},
        {"Helvetica", Sans},
        {"Helv", Sans},
        {"MS Sans Serif", Sans},
        {"Microsoft Sans Serif", Sans},
        {"MS Shell Dlg", Sans},
        {"MS Shell Dlg 2", Sans},
        {"Tahoma", Sans},
        {"Verdana", Sans},
        {"Segoe UI", Sans},
        {"Calibri", Sans},
        {"Trebuchet MS", Sans},
        {"Lucida Sans Unicode", Sans},
        {"Arial Unicode MS", Sans},
        {"System", Sans},
        {"Monospaced", Mono},
        {"DialogInput", Mono},
        {"Courier New", Mono},
        {"Courier", Mono},
        {"Lucida Console", Mono},
        {"Consolas", Mono},
        {"Fixedsys", Mono},
        {"Terminal", Mono},
    };
    static const QString faces[] = {QStringLiteral("Liberation Serif"),
                                    QStringLiteral("Liberation Sans"),
                                    QStringLiteral("Liberation Mono")};
    const QString trimmed = face.trimmed();
    // A known face, compared without case after trimming, maps to its metric-compatible face
    // alone.
    for (const auto &k : known) {
        if (trimmed.compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0)
            return {faces[k.generic]};
    }
    // Otherwise the family bits choose the fallback, Sans when they name nothing else.
    Generic generic = Sans;
    switch (pitchAndFamily & 0xF0) {
    case 0x10: // roman
        generic = Serif;
        break;
    case 0x30: // modern
        generic = Mono;
        break;
    default:
        if ((pitchAndFamily & 0x03) == 1) // fixed pitch
            generic = Mono;
        break;
    }
    if (trimmed.isEmpty())
        return {faces[generic]};
    // The named face comes first so an installed one wins; the generic face covers a missing one.
    return {trimmed, faces[generic]};
}

// GDI's average character width of the faces above (tmAveCharWidth, what a logical font's
// width asks for) is the old weighted average of the lower-case letters and the space, not the
// average over all glyphs that newer fonts, ours among them, store in their tables.
double averageCharWidth(const QFontMetricsF &metrics)
{
    // The weights, in thousandths, sum to 1000: the first 26 for the letters a to z, the last,
    // 166, for the space. If every glyph advanced 10 pixels the result would be 10.
    static const int weights[27] = {64, 14, 27, 35, 100, 20, 14, 42, 63, 3, 6,  35, 20, 56,
                                    56, 17, 4,  49, 56,  71, 31, 10, 18, 3, 18, 2,  166};
    double sum = 0;
    for (int i = 0; i < 26; ++i)
        sum += weights[i] * metrics.horizontalAdvance(QChar(u'a' + i));
    sum += weights[26] * metrics.horizontalAdvance(QChar(u' '));
    return sum / 1000;
}

QRgb systemColour(quint32 index)
{
    // The twenty colours of the default palette.
    static const QRgb colours[20] = {
        qRgb(0, 0, 0),       qRgb(128, 0, 0),     qRgb(0, 128, 0),     qRgb(128, 128, 0),
        qRgb(0, 0, 128),     qRgb(128, 0, 128),   qRgb(0, 128, 128),   qRgb(192, 192, 192),
        qRgb(192, 220, 192), qRgb(166, 202, 240), qRgb(255, 251, 240), qRgb(160, 160, 164),
        qRgb(128, 128, 128), qRgb(255, 0, 0),     qRgb(0, 255, 0),     qRgb(255, 255, 0),
        qRgb(0, 0, 255),     qRgb(255, 0, 255),   qRgb(0, 255, 255),   qRgb(255, 255, 255)};
    // Indices past the twenty give black.
    return index < 20 ? colours[index] : qRgb(0, 0, 0);
}

// Decodes with the code page; the advances, one for each byte, become one for each character:
// a character of several bytes advances by all of theirs.
QString decodeWith(const char *codec, QByteArrayView bytes, std::vector<qreal> *advances)
{
    QStringDecoder decoder(codec);
    // A code page Qt cannot convert falls back to Latin-1, one character per byte, so the advances
    // still line up.
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    QString text = decoder.decode(bytes);
    // Advances already fit when each byte became one character; a list that does not hold one per
    // byte is emptied rather than guessed at.
    if (advances == nullptr || text.size() == bytes.size())
        return text;
    if (advances->size() != std::size_t(bytes.size())) {
        advances->clear();
        return text;
    }
    QStringDecoder stepper(codec);
    QString stepped;
    std::vector<qreal> perCharacter;
    qreal pending = 0;
    // A second decoder fed one byte at a time shows where each character ends: a lead byte yields
    // nothing and its advance waits in pending. Bytes with advances 8 and 8 that make one
    // character give one advance of 16, and a byte making two characters gives its advance to the
    // first and 0 to the second.
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        pending += (*advances)[std::size_t(i)];
        const QString out = stepper.decode(bytes.sliced(i, 1));
        for (qsizetype k = 0; k < out.size(); ++k) {
            perCharacter.push_back(k == 0 ? pending : 0);
            pending = 0;
        }
        stepped += out;
    }
    *advances = std::move(perCharacter);
    return stepped;
}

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
    // Bits 2, 3, 6 and 7 of the code are the results with source 1; shifted down they line up with
    // bits 0, 1, 4 and 5, the results with source 0. For 0xCC0020 the code 0xCC gives 0x33 against
    // 0x00, so it uses the source; 0xF00021 gives 0x30 against 0x30 and does not.
    return ((code >> 2) & 0x33) != (code & 0x33);
}

bool usesPattern(quint32 rop3)
{
    const quint32 code = (rop3 >> 16) & 0xFF;
    // The high nibble holds the results with pattern 1, the low one those with pattern 0: 0xF0
    // uses the pattern, 0xCC does not.
    return (code >> 4) != (code & 0x0F);
}

// The composition mode of a ternary raster operation that reads at most one of pattern and
// source; none when it combines both, which QPainter has no mode for.
std::optional<QPainter::CompositionMode> rasterMode(quint32 rop3, bool *draw)
{
    *draw = true;
    const quint32 code = (rop3 >> 16) & 0xFF;
    const bool source = usesSource(rop3);
    if (source && usesPattern(rop3))
        return std::nullopt;
    // Bit (p * 4 + s * 2 + d) of the code is the result; the unused operand is taken as 0.
    const quint32 table = source ? (code & 0x0F) : ((code & 0x03) | ((code >> 2) & 0x0C));
    *draw = table != 0x0A;
    // Table 0x0A, destination unchanged, has already cleared draw, so callers skip it. Traced:
    // 0xCC uses the source, table 0x0C, entry 12, SourceOver, a plain copy; 0x55 uses neither
    // operand, table 0x05, NotDestination.
    return twoOperandModes[table];
}

// The result of a ternary raster operation for each bit of the three pixels.
quint32 ternary(quint32 code, quint32 p, quint32 s, quint32 d)
{
    // Each set bit i of the code adds the bits where pattern, source and destination match i's
    // three bits, so 0xCC, with bits 2, 3, 6 and 7 set, returns the source alone.
    quint32 result = 0;
    for (quint32 i = 0; i < 8; ++i) {
        if ((code >> i) & 1)
            result |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    }
    return result;
}

// The system's 8 x 8 hatch of that style, one pixel wide lines, counted from the brush origin;
// the gaps take `gap`, which is clear where the background mode is transparent. One brush for
// lines and gaps, as a raster operation combines the pattern's pixels with the destination once.
QImage hatchPattern(int style, QRgb ink, QRgb gap)
{
    QImage pattern(8, 8, QImage::Format_ARGB32_Premultiplied);
    // A gap of 0 leaves the gaps transparent; lines are made opaque whatever alpha the ink had.
    pattern.fill(gap);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool horizontal = y == 3;
            const bool vertical = x == 4;
            const bool forward = (x - y + 8) % 8 == 0; // "\\"
            const bool backward = (x + y) % 8 == 7;    // "/"
            // Indexed by the style, which qtBrush keeps within 0 to 5: four single lines, then the
            // two crosses.
            const bool lit[6] = {
                horizontal,         vertical, forward, backward, horizontal || vertical,
                forward || backward};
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
        if (!std::isfinite(e.x) || !std::isfinite(e.y) || std::abs(e.x) > 1e6 ||
            std::abs(e.y) > 1e6)
            return std::nullopt;
        // Rounding then adding a half moves (10.2, 5) to (10.5, 5.5), the middle of the pixel the
        // system lights; any diagonal or curved piece, or a coordinate past a million, leaves the
        // path to be stroked as it was.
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

Device::Device(QPainter &painter, const QRectF &frame, QSize pixels, QSizeF devicePixelsPerMm,
               qint64 budget)
    : m_painter(painter), m_pixels(QPoint(0, 0), pixels), m_perMm(devicePixelsPerMm),
      m_budget(budget), m_regionBudget(budget)
{
    // The frame is mapped onto the target pixels: frame (100, 50, 200, 100) on 400 by 200 pixels
    // gives scale 2 and offset (-200, -100). An empty or infinite frame leaves m_base as it was.
    if (frame.width() != 0 && frame.height() != 0 && std::isfinite(frame.width()) &&
        std::isfinite(frame.height())) {
        const double sx = pixels.width() / frame.width();
        const double sy = pixels.height() / frame.height();
        m_base = QTransform(sx, 0, 0, sy, -frame.left() * sx, -frame.top() * sy);
    }
    // The thinnest line is one pixel of the metafile's device, and never more than one of the
    // target: a picture shown smaller than its device keeps its hairlines as light as they
    // look there.
    m_hairline = std::clamp(scaleOf(m_base), 0.05, 1.0);
    // A device resolution that is zero, negative, NaN or infinite falls back to 96 pixels per
    // inch.
    if (!(m_perMm.width() > 0) || !(m_perMm.height() > 0) || !std::isfinite(m_perMm.width()) ||
        !std::isfinite(m_perMm.height()))
        m_perMm = QSizeF(96 / 25.4, 96 / 25.4);
    m_painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                             QPainter::SmoothPixmapTransform);
    // Colours are kept as references whose low byte is red, as colour() reads them: the pen starts
    // black and the brush white.
    m_state.pen.colour = 0;
    m_state.brush.colour = 0xFFFFFF;
}

// ---- objects

void Device::setTableSize(quint32 size)
{
    // Every slot of the new table is free; objects already stored stay where they are.
    m_tableSize = size;
    m_free.clear();
    for (quint32 i = 0; i < size; ++i)
        m_free.insert(m_free.end(), i);
}

std::optional<quint32> Device::firstFreeSlot() const
{
    if (m_free.empty())
        return std::nullopt;
    // The first index m_free holds, or none when every slot is taken.
    return *m_free.begin();
}

void Device::createObject(quint32 index, Object object)
{
    // Stores at any index, replacing what was there; an index past the table size is never on the
    // free list.
    m_free.erase(index);
    m_objects.insert_or_assign(index, std::move(object));
}

const Object *Device::object(quint32 index) const
{
    const auto found = m_objects.find(index);
    return found == m_objects.end() ? nullptr : &found->second;
}

void Device::selectObject(quint32 index)
{
    const Object *selected = object(index);
    if (selected == nullptr)
        return;
    // An unknown index is ignored. A selected region replaces the clip, mode 5 being the copy case
    // of selectClipRegion.
    if (const Pen *pen = std::get_if<Pen>(selected))
        m_state.pen = *pen;
    else if (const Brush *brush = std::get_if<Brush>(selected))
        m_state.brush = *brush;
    else if (const Font *font = std::get_if<Font>(selected))
        m_state.font = *font;
    else if (std::holds_alternative<Palette>(*selected))
        selectPalette(index);
    else if (const Region *region = std::get_if<Region>(selected))
        selectClipRegion(region, 5);
}

void Device::selectStockObject(quint32 stock)
{
    auto solid = [](quint32 colour) {
        Brush brush;
        brush.colour = colour;
        return brush;
    };
    auto pen = [](quint32 style, quint32 colour) {
        Pen p;
        p.style = style;
        p.colour = colour;
        return p;
    };
    // Stock brushes are 0 to 5 and 18, stock pens 6 to 8 and 19; 15 deselects the palette, 10 to
    // 14, 16 and 17 reset the font to Font(), and any other number changes nothing.
    switch (stock) {
    case 0:
    case 18:
        m_state.brush = solid(0xFFFFFF);
        break;
    case 1:
        m_state.brush = solid(0xC0C0C0);
        break;
    case 2:
        m_state.brush = solid(0x808080);
        break;
    case 3:
        m_state.brush = solid(0x404040);
        break;
    case 4:
        m_state.brush = solid(0);
        break;
    case 5: {
        Brush brush;
        brush.style = Brush::Null;
        m_state.brush = brush;
        break;
    }
    case 6:
        m_state.pen = pen(0, 0xFFFFFF);
        break;
    case 7:
    case 19:
        m_state.pen = pen(0, 0);
        break;
    case 8:
        m_state.pen = pen(penNull, 0);
        break;
    case 15:
        m_state.paletteSelected = false;
        break;
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 16:
    case 17:
        m_state.font = Font();
        break;
    default:
        break;
    }
}

void Device::deleteObject(quint32 index)
{
    // Only a stored object frees its slot, and only inside the table, so deleting twice or past
    // the table size adds nothing to the free list.
    if (m_objects.erase(index) != 0 && index < m_tableSize)
        m_free.insert(index);
}

void Device::selectPalette(quint32 index)
{
    m_state.palette = index;
    m_state.paletteSelected = true;
}

void Device::setPaletteEntries(quint32 index, quint32 start, const QList<QRgb> &entries)
{
    const auto found = m_objects.find(index);
    if (found == m_objects.end())
        return;
    Palette *palette = std::get_if<Palette>(&found->second);
    // A start past the palette's end is ignored, and a run that overshoots is cut at the end.
    if (palette == nullptr || start >= quint32(palette->entries.size()))
        return;
    for (qsizetype i = 0; i < entries.size() && start + i < quint32(palette->entries.size()); ++i)
        palette->entries[qsizetype(start) + i] = entries[i];
}

QColor Device::colour(quint32 ref) const
{
    const quint32 kind = ref >> 24;
    // A high byte of 1 makes the low 16 bits a palette index; any other reference holds red, green
    // and blue in its low three bytes, so 0x00FF8000 is red 0, green 128, blue 255.
    if (kind == 1) {
        const quint32 index = ref & 0xFFFF;
        if (m_state.paletteSelected) {
            if (const Object *found = object(m_state.palette)) {
                if (const Palette *palette = std::get_if<Palette>(found)) {
                    if (index < quint32(palette->entries.size()))
                        return QColor(palette->entries[qsizetype(index)]);
                    // An index past the selected palette gives black; a selected palette that is
                    // no longer a stored palette falls back to the system colours.
                    return Qt::black;
                }
            }
        }
        return QColor(systemColour(index));
    }
    return QColor(int(ref & 0xFF), int((ref >> 8) & 0xFF), int((ref >> 16) & 0xFF));
}

// ---- mapping

QTransform Device::pageTransform() const
{
    const State &s = m_state;
    double sx = 1;
    double sy = 1;
    auto metric = [&](double unitsPerMm) {
        sx = m_perMm.width() / unitsPerMm;
        sy = -m_perMm.height() / unitsPerMm;
    };
    // Modes 2 to 6 are metric, with y growing upward: mode 3 has 100 units a millimetre, so at 96
    // dpi, about 3.78 pixels a millimetre, a unit is about 0.038 pixels across and -0.038 down.
    // Mode 1 and unknown modes map one to one.
    switch (s.mapMode) {
    case 2:
        metric(10);
        break;
    case 3:
        metric(100);
        break;
    case 4:
        metric(100 / 25.4);
        break;
    case 5:
        metric(1000 / 25.4);
        break;
    case 6:
        metric(1440 / 25.4);
        break;
    case 7:
    case 8:
        sx = ratio(s.viewportExtent.width(), s.windowExtent.width());
        sy = ratio(s.viewportExtent.height(), s.windowExtent.height());
        // Mode 7 gives both axes the smaller scale, each keeping its own sign.
        if (s.mapMode == 7) {
            const double m = std::min(std::abs(sx), std::abs(sy));
            sx = std::copysign(m, sx);
            sy = std::copysign(m, sy);
        }
        break;
    default:
        break;
    }
    // The window origin lands on the viewport origin: window origin (100, 0) at scale 2 and
    // viewport origin 0 give an offset of -200.
    return QTransform(sx, 0, 0, sy, s.viewportOrigin.x() - s.windowOrigin.x() * sx,
                      s.viewportOrigin.y() - s.windowOrigin.y() * sy);
}

const QTransform &Device::transform()
{
    if (m_transformDirty) {
        // QTransform maps row vectors, so a point goes through the world transform first, then the
        // page, then m_base. A matrix with any non-finite part or no area becomes all zero, which
        // the drawing methods test through determinant() and skip.
        m_transform = m_state.world * pageTransform() * m_base;
        if (!finite(m_transform) || m_transform.determinant() == 0 ||
            !std::isfinite(m_transform.determinant()))
            m_transform = QTransform(0, 0, 0, 0, 0, 0);
        m_transformDirty = false;
    }
    return m_transform;
}

void Device::setMapMode(int mode)
{
    if (mode < 1 || mode > 8)
        return;
    m_state.mapMode = mode;
    m_transformDirty = true;
}

void Device::setWindowOrigin(QPointF origin)
{
    m_state.windowOrigin = origin;
    m_transformDirty = true;
}

void Device::setWindowExtent(QSizeF extent)
{
    // A zero extent is ignored and the previous one stays.
    if (extent.width() == 0 || extent.height() == 0)
        return;
    m_state.windowExtent = extent;
    m_transformDirty = true;
}

void Device::setViewportOrigin(QPointF origin)
{
    m_state.viewportOrigin = origin;
    m_transformDirty = true;
}

void Device::setViewportExtent(QSizeF extent)
{
    if (extent.width() == 0 || extent.height() == 0)
        return;
    m_state.viewportExtent = extent;
    m_transformDirty = true;
}

void Device::offsetWindowOrigin(QPointF by)
{
    setWindowOrigin(m_state.windowOrigin + by);
}

void Device::offsetViewportOrigin(QPointF by)
{
    setViewportOrigin(m_state.viewportOrigin + by);
}

void Device::scaleWindowExtent(double xNum, double xDenom, double yNum, double yDenom)
{
    setWindowExtent(QSizeF(m_state.windowExtent.width() * ratio(xNum, xDenom),
                           m_state.windowExtent.height() * ratio(yNum, yDenom)));
}

void Device::scaleViewportExtent(double xNum, double xDenom, double yNum, double yDenom)
{
    setViewportExtent(QSizeF(m_state.viewportExtent.width() * ratio(xNum, xDenom),
                             m_state.viewportExtent.height() * ratio(yNum, yDenom)));
}

void Device::setWorldTransform(const QTransform &transform)
{
    if (!finite(transform))
        return;
    m_state.world = transform;
    m_transformDirty = true;
}

void Device::modifyWorldTransform(const QTransform &transform, int mode)
{
    switch (mode) {
    case 1:
        setWorldTransform(QTransform());
        break;
    case 2:
        // Mode 2 puts the given matrix before the current world transform, mode 3 after it; mode 1
        // resets to identity and mode 4 replaces it. A non-finite result is dropped by
        // setWorldTransform.
        setWorldTransform(transform * m_state.world);
        break;
    case 3:
        setWorldTransform(m_state.world * transform);
        break;
    case 4:
        setWorldTransform(transform);
        break;
    default:
        break;
    }
}

void Device::save()
{
    // Past maxSaved nothing is pushed, so a restore reaches only the levels kept.
    if (m_saved.size() < maxSaved)
        m_saved.push_back(m_state);
}

void Device::restore(int which)
{
    const qint64 count = qint64(m_saved.size());
    // A negative level counts back from the newest save, a positive one is absolute from 1: with
    // three saved, restore(-1) takes the third and keeps two below it, restore(1) takes the first
    // and empties the stack. Both mapping and clip are part of the state, hence both dirty flags.
    const qint64 level = which < 0 ? count + which : which - 1;
    if (level < 0 || level >= count)
        return;
    m_state = m_saved[std::size_t(level)];
    m_saved.resize(std::size_t(level));
    m_transformDirty = true;
    m_clipDirty = true;
}

// ---- clipping

bool Device::chargeRegionWork(const QRegion &region)
{
    // Each rectangle, plus one for the call, is spent from m_regionBudget; once it is below zero
    // no further clip or region operation goes ahead.
    m_regionBudget -= region.rectCount() + 1;
    return m_regionBudget >= 0;
}

QRegion Device::clipBase() const
{
    return m_state.clip ? *m_state.clip : QRegion(m_pixels);
}

void Device::setClip(std::optional<QRegion> clip)
{
    // The clip never reaches past the target, so later region arithmetic stays bounded by it.
    if (clip)
        *clip &= QRegion(m_pixels);
    m_state.clip = std::move(clip);
    m_clipDirty = true;
}

void Device::applyClip()
{
    if (!m_clipDirty)
        return;
    // The painter is told only when the clip changed since it was last applied, so repeated
    // drawing under one clip costs nothing here.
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
    // Bounds are cut to the target plus a pixel each side; a shape wholly outside gives an empty
    // region.
    const QRectF limited = bounds.intersected(QRectF(m_pixels.adjusted(-1, -1, 1, 1)));
    if (limited.isEmpty())
        return {};
    // QPainterPath::addRect gives five elements, all on the bounding box's corners; a path made of
    // nothing else is an upright rectangle and needs no rasterising.
    bool upright = pixels.elementCount() <= 5;
    for (int i = 0; upright && i < pixels.elementCount(); ++i) {
        const QPainterPath::Element e = pixels.elementAt(i);
        upright = (e.x == bounds.left() || e.x == bounds.right()) &&
                  (e.y == bounds.top() || e.y == bounds.bottom());
    }
    if (upright)
        return QRegion(limited.toRect());
    // Rasterising is charged a sixteenth of the target's pixels, taken even when it leaves the
    // budget below zero; the next chargeRegionWork then fails.
    m_regionBudget -= qint64(m_pixels.width()) * m_pixels.height() / 16;
    QImage mask(m_pixels.size(), QImage::Format_Grayscale8);
    // White background, black shape: thresholded to one bit, the black pixels are the ones the
    // QBitmap's region covers.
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
    // The current clip's rectangles are charged before it is combined with the rectangle.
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
    // A logical region goes through the whole mapping, any other only through m_base.
    const QTransform &through = region.logical ? transform() : m_base;
    QRegion mapped;
    // Without rotation or shear each rectangle stays a rectangle and is mapped alone, cut to the
    // target; otherwise the rectangles are rasterised together.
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
    // With no region only mode 5 acts, removing the clip.
    if (region == nullptr) {
        if (mode == 5)
            setClip(std::nullopt);
        return;
    }
    if (!chargeRegionWork(region->region))
        return;
    const QRegion r = toTarget(*region);
    if (!chargeRegionWork(clipBase()))
        return;
    // Modes 1 to 5 intersect, unite, XOR, subtract and copy; any other mode changes nothing.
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
    // The offset is in logical units: the mapped difference, not the mapped point, moves the clip,
    // clamped and rounded to whole pixels.
    const QPointF d = transform().map(by) - transform().map(QPointF(0, 0));
    QRegion moved = *m_state.clip;
    moved.translate(qRound(std::clamp(d.x(), -1e6, 1e6)), qRound(std::clamp(d.y(), -1e6, 1e6)));
    setClip(moved);
}

void Device::selectClipPath(int mode)
{
    if (!m_hasPath)
        return;
    // The path is consumed whether or not the budget allows the clip, and any mode other than 1 to
    // 4 copies it.
    QPainterPath path = m_path;
    path.setFillRule(m_state.winding ? Qt::WindingFill : Qt::OddEvenFill);
    const QRegion r = pixelRegion(path);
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
    default:
        setClip(r);
        break;
    }
}

// ---- pens and brushes

QPen Device::qtPen(const Pen &pen)
{
    const quint32 style = pen.style & penStyleMask;
    if (style == penNull)
        return Qt::NoPen;
    const double scale = scaleOf(transform());
    // The width in target pixels: width 3 at scale 2 is 6 pixels. Zero, NaN or anything not above
    // the hairline counts as thin and draws at the hairline width.
    const double pixels = std::abs(pen.width) * scale;
    const bool geometric = (pen.style & penGeometric) != 0;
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
    auto scaled = [&dashes](std::initializer_list<qreal> entries, double unit) {
        for (qreal entry : entries)
            dashes.append(entry * unit);
    };
    const double pixel = m_hairline;
    // One-pixel styles count in hairline pixels, so a dash is 18 on and 6 off; wider pens count in
    // multiples of their width, a dash being 3 widths on and 1 off.
    switch (style) {
    case penDash:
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
        scaled({1, 1}, pixel);
        break;
    case penUserStyle: {
        // A cosmetic pen's entries count device pixels, a geometric one's logical units.
        const double unit = geometric ? scale : pixel;
        bool any = false;
        for (qreal entry : pen.dashes) {
            const qreal d = std::clamp(entry * unit, 0.0, 1.0e4 * width);
            dashes.append(d);
            any = any || d > 0;
        }
        // All-zero entries draw solid, and an odd count is doubled so on and off alternate through
        // the repeat: (4, 2, 1) becomes (4, 2, 1, 4, 2, 1).
        if (!any)
            dashes.clear();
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
    // A wide cosmetic pen with a built-in style draws solid, as the comment above describes for
    // GDI.
    if (dashes.isEmpty() || !(pixelDashes || geometric || style == penUserStyle))
        return result;
    // Qt draws nothing for a dash of length 0, whatever its cap; a sliver of one draws the cap.
    for (qreal &d : dashes)
        d = std::max(d / width, 1.0e-3);
    // Qt counts dashes in pen widths, hence the division by width: a hairline dash of 18 pixels at
    // width 1 stays 18.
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
        // Hatch styles outside 0 to 5 fall back to a solid brush of the hatch colour.
        if (brush.hatch < 0 || brush.hatch > 5)
            return QBrush(colour(brush.colour));
        QBrush hatched(
            hatchPattern(brush.hatch, colour(brush.colour).rgb(),
                         opaqueHatch ? colour(m_state.backgroundColour).rgb() | 0xFF000000u : 0));
        // The brush transform anchors the pattern at the surface origin plus the brush origin, so
        // hatches line up across shapes.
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
        // A monochrome pattern takes its two colours from the state when used: index 0 the text
        // colour, index 1 the background.
        QImage mono = brush.pattern.convertToFormat(QImage::Format_Indexed8);
        if (mono.colorCount() < 2)
            mono.setColorCount(2);
        mono.setColor(0, colour(m_state.textColour).rgb());
        mono.setColor(1, colour(m_state.backgroundColour).rgb());
        return QBrush(mono);
    }
    }
    return Qt::NoBrush;
}

bool Device::applyRop2()
{
    const int rop = m_state.rop2;
    // Mode 11 leaves the destination unchanged, so nothing is drawn; 1 to 16 index twoOperandModes
    // and any other number draws plainly.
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
    // RasterOp_SourceOrDestination is the first raster operation in QPainter's list of modes, so
    // every Porter-Duff mode keeps antialiasing and every raster operation turns it off.
    m_painter.setRenderHint(QPainter::Antialiasing, mode < QPainter::RasterOp_SourceOrDestination);
}

bool Device::chargeArea(const QRectF &pixels, double margin)
{
    const QRectF covered =
        pixels.adjusted(-margin, -margin, margin, margin).intersected(QRectF(m_pixels));
    const double area = covered.isValid() ? covered.width() * covered.height() : 0.0;
    // The covered area plus one, so even an empty shape spends something: a 100 by 50 rectangle
    // with margin 1 costs 102 × 52 + 1 = 5305.
    return chargePixels(qint64(area) + 1);
}

// An outline costs its length times its width, not the area it surrounds; its bounds' perimeter
// stands in for the length, and stroking costs some four times filling as many pixels.
bool Device::chargeOutline(const QRectF &pixels, double width)
{
    const double w = std::max(width, 1.0);
    const QRectF covered = pixels.adjusted(-w, -w, w, w).intersected(QRectF(m_pixels));
    const double length = covered.isValid() ? 2 * (covered.width() + covered.height()) : 0.0;
    const double area = double(m_pixels.width()) * m_pixels.height();
    // Traced: bounds 100 by 50 with width 2 cover 104 by 54, a perimeter of 316, so 4 × 632 + 1 =
    // 2529; the length times width is capped at the target's area before the factor of four.
    return chargePixels(qint64(4 * std::min(length * w, area)) + 1);
}

void Device::strokeOutline(const QPainterPath &path, const QPen &pen)
{
    // Only a pen exactly one pixel wide is moved onto pixel centres, and is drawn without
    // antialiasing, which is then put back.
    const std::optional<QPainterPath> centred =
        pen.widthF() == 1 ? onPixelCentres(path) : std::nullopt;
    if (!centred) {
        m_painter.strokePath(path, pen);
        return;
    }
    const bool antialiased = m_painter.testRenderHint(QPainter::Antialiasing);
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    m_painter.strokePath(*centred, pen);
    m_painter.setRenderHint(QPainter::Antialiasing, antialiased);
}

void Device::drawShape(const QPainterPath &path, bool fill, bool stroke)
{
    if (transform().determinant() == 0)
        return;
    const bool filled = fill && m_state.brush.style != Brush::Null;
    const QPen pen = stroke ? qtPen(m_state.pen) : QPen(Qt::NoPen);
    const QRectF bounds = path.boundingRect();
    // Both charges are made before anything is drawn, so a refused one drops fill and outline
    // together.
    if ((filled && !chargeArea(bounds, 1)) ||
        (pen.style() != Qt::NoPen && !chargeOutline(bounds, pen.widthF())))
        return;
    applyClip();
    if (!applyRop2())
        return;
    if (filled) {
        QPainterPath area = path;
        area.setFillRule(m_state.winding ? Qt::WindingFill : Qt::OddEvenFill);
        m_painter.fillPath(area, qtBrush(m_state.brush, m_state.backgroundOpaque));
    }
    if (pen.style() != Qt::NoPen)
        strokeOutline(path, pen);
}

void Device::strokePolyline(const QPolygonF &points)
{
    if (points.size() < 2 || transform().determinant() == 0)
        return;
    // Inside a path the line joins the path as a figure of its own instead of being drawn.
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
    const QPainterPath mapped = transform().map(logical);
    // Inside a path the mapped shape is added and nothing is drawn, whatever fill says.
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
    // A new figure starts when the path is empty, was just closed, or does not end at the current
    // position; otherwise the segment continues the last figure.
    if (m_path.elementCount() == 0 || m_pathClosed || m_path.currentPosition() != at)
        m_path.moveTo(at);
    m_pathClosed = false;
}

void Device::continuePath(const QPainterPath &mapped)
{
    // mapped starts with a move to the current position.
    for (int i = 1; i < mapped.elementCount(); ++i) {
        const QPainterPath::Element e = mapped.elementAt(i);
        // A curve element is followed by its two control-data elements, taken together; one cut
        // short falls to lineTo.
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
    m_state.position = point;
    // Inside a path a move also starts a new figure there.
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
        // Outside a path the segment is stroked at once with the current pen.
        strokePolyline(QPolygonF{m_state.position, point});
    }
    m_state.position = point;
}

void Device::polylineTo(const QPolygonF &points)
{
    if (points.isEmpty())
        return;
    if (m_inPath) {
        continuePathFrom(m_state.position);
        for (const QPointF &p : points)
            m_path.lineTo(transform().map(p));
    } else {
        QPolygonF line;
        line.reserve(points.size() + 1);
        line.append(m_state.position);
        line.append(points);
        strokePolyline(line);
    }
    m_state.position = points.last();
}

void Device::polyBezierTo(const QPolygonF &points)
{
    // Points come in threes, two controls and an end, and a remainder is dropped: 7 points draw
    // two curves and leave the position at the sixth.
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
        drawShape(mapped, false, true);
    }
    m_state.position = points[n - 1];
}

void Device::polyBezier(const QPolygonF &points)
{
    if (points.size() < 4)
        return;
    // Unlike polyBezierTo it starts at its own first point and leaves the current position where
    // it was, though inside a path moveTo still starts a figure there.
    const QPointF kept = m_state.position;
    moveTo(points[0]);
    polyBezierTo(points.mid(1));
    m_state.position = kept;
}

void Device::polyDraw(const QPolygonF &points, const std::vector<quint8> &types)
{
    QPainterPath piece;
    piece.moveTo(m_state.position);
    const qsizetype n = std::min<qsizetype>(points.size(), qsizetype(types.size()));
    for (qsizetype i = 0; i < n; ++i) {
        // Bits 1 and 2 pick the kind as the branches below read them: both set move, bit 2 alone
        // starts a three-point curve, anything else draws a line. Bit 0 closes the figure, read
        // after a curve from its last point.
        const quint8 type = types[std::size_t(i)] & 0x06;
        if (type == 0x06) {
            piece.moveTo(points[i]);
        } else if (type == 0x04 && i + 2 < n) {
            piece.cubicTo(points[i], points[i + 1], points[i + 2]);
            i += 2;
        } else {
            piece.lineTo(points[i]);
        }
        if ((types[std::size_t(std::min(i, n - 1))] & 0x01) != 0)
            piece.closeSubpath();
        m_state.position = points[std::min(i, n - 1)];
    }
    const QPainterPath mapped = transform().map(piece);
    // Outside a path the figures are only stroked, never filled.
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
    piece.addPolygon(points);
    piece.closeSubpath();
    shape(piece, true);
}

void Device::polyPolygon(const std::vector<QPolygonF> &polygons)
{
    QPainterPath piece;
    for (const QPolygonF &p : polygons) {
        // Each polygon is closed on its own; where they overlap the fill rule decides what is
        // filled.
        if (p.size() < 2)
            continue;
        piece.addPolygon(p);
        piece.closeSubpath();
    }
    shape(piece, true);
}

void Device::polyPolyline(const std::vector<QPolygonF> &polylines)
{
    // Inside a path each polyline joins as its own figure; outside, all are stroked as one shape,
    // so one charge and one pass of a raster operation cover them.
    if (m_inPath) {
        for (const QPolygonF &p : polylines)
            strokePolyline(p);
        return;
    }
    QPainterPath piece;
    for (const QPolygonF &p : polylines) {
        if (p.size() >= 2)
            piece.addPolygon(p);
    }
    drawShape(transform().map(piece), false, true);
}

void Device::rectangle(const QRectF &box)
{
    QPainterPath piece;
    piece.addRect(box.normalized());
    shape(piece, true);
}

void Device::roundRectangle(const QRectF &box, QSizeF corner)
{
    QPainterPath piece;
    // The corner is given as an ellipse's width and height, so halves are the radii: a 20 by 10
    // corner rounds 10 across and 5 down.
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
    // The sweep is forced into the arc direction, counter-clockwise into (0, 360] and clockwise
    // into [-360, 0), so equal start and end points draw the whole ellipse.
    double sweep = a1 - a0;
    if (m_state.arcDirection == Direction::CounterClockwise) {
        while (sweep <= 0)
            sweep += 360;
    } else {
        while (sweep >= 0)
            sweep -= 360;
    }
    QPainterPath piece;
    if (closure == 2) {
        // A pie runs from the centre to the arc and back; a chord only joins the arc's ends.
        piece.moveTo(b.center());
        piece.arcTo(b, a0, sweep);
        piece.closeSubpath();
    } else {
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
    // A line joins the current position to the arc's start, and the position moves to the arc's
    // end, in logical units.
    withLine.moveTo(m_state.position);
    withLine.connectPath(piece);
    const QPainterPath mapped = transform().map(withLine);
    if (m_inPath) {
        continuePathFrom(m_state.position);
        continuePath(mapped);
    } else {
        drawShape(mapped, false, true);
    }
    m_state.position = piece.currentPosition();
}

void Device::angleArc(QPointF centre, double radius, double startDegrees, double sweepDegrees)
{
    if (!std::isfinite(radius) || !std::isfinite(startDegrees) || !std::isfinite(sweepDegrees))
        return;
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QPainterPath piece;
    piece.moveTo(m_state.position);
    // The sweep is capped at ten turns either way so a huge value cannot make an endless arc.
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
    // One logical unit's footprint, at least a pixel and at most 10000 each way, is filled with
    // the colour.
    const double w = std::max(1.0, unitLength(transform(), QPointF(1, 0)));
    const double h = std::max(1.0, unitLength(transform(), QPointF(0, 1)));
    setComposition(QPainter::CompositionMode_SourceOver);
    m_painter.fillRect(QRectF(p.x(), p.y(), std::min(w, 1e4), std::min(h, 1e4)), colour(ref));
}

// ---- regions

void Device::fillRegion(const Region &region, const Brush &brush)
{
    // The region's own rectangles, then the covered bounding box, are charged before filling.
    if (!chargeRegionWork(region.region))
        return;
    const QRegion r = toTarget(region);
    if (!chargeArea(QRectF(r.boundingRect()), 0))
        return;
    applyClip();
    setComposition(QPainter::CompositionMode_SourceOver);
    QPainterPath path;
    path.addRegion(r);
    m_painter.fillPath(path, qtBrush(brush, m_state.backgroundOpaque));
}

void Device::frameRegion(const Region &region, const Brush &brush, QSizeF size)
{
    if (!chargeRegionWork(region.region))
        return;
    const QRegion r = toTarget(region);
    // The frame's width and height become whole pixels between 1 and the target's size plus one.
    const int w = std::clamp(qRound(size.width() * unitLength(transform(), QPointF(1, 0))), 1,
                             m_pixels.width() + 1);
    const int h = std::clamp(qRound(size.height() * unitLength(transform(), QPointF(0, 1))), 1,
                             m_pixels.height() + 1);
    QRegion inner = r;
    // Intersecting with copies moved w and h each way keeps pixels at least that far inside; the
    // rest is the frame. A 10 by 10 square with w = h = 1 keeps an 8 by 8 inside and frames 36
    // pixels.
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
    // NotDestination ignores the fill's colour; black only gives it something to fill, and the
    // mode is put back afterwards.
    setComposition(QPainter::RasterOp_NotDestination);
    QPainterPath path;
    path.addRegion(r);
    m_painter.fillPath(path, Qt::black);
    setComposition(QPainter::CompositionMode_SourceOver);
}

// ---- paths

void Device::beginPath()
{
    // A new path discards any unfinished or unused one.
    m_inPath = true;
    m_hasPath = false;
    m_path = QPainterPath();
}

void Device::endPath()
{
    if (!m_inPath)
        return;
    m_inPath = false;
    // Only an ended path can be filled, stroked, widened, flattened or made the clip.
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
        // Marked closed so the next segment starts a fresh figure at the current position.
        m_pathClosed = true;
    }
}

void Device::fillPath()
{
    if (!m_hasPath)
        return;
    // Filling, stroking or both consume the path.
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
    // Each figure becomes a polygon of straight lines.
    for (const QPolygonF &polygon : m_path.toSubpathPolygons())
        flat.addPolygon(polygon);
    m_path = flat;
}

void Device::widenPath()
{
    if (!m_hasPath)
        return;
    const QPen pen = qtPen(m_state.pen);
    // The path becomes the outline of its stroke with the current pen, which a later fill paints.
    QPainterPathStroker stroker(pen);
    m_path = stroker.createStroke(m_path);
}

// ---- text

QString Device::decode(QByteArrayView bytes, std::vector<qreal> *advances) const
{
    const char *codec = nullptr;
    // Only decodeWith reworks the advances; the symbol set and the default leave them as the
    // caller gave them.
    switch (m_state.font.charset) {
    case 0: // ANSI
        codec = "windows-1252";
        break;
    case 2: // symbol: the bytes are the glyphs of the font
        return QString::fromLatin1(bytes);
    case 128:
        codec = "Shift_JIS";
        break;
    case 129:
        codec = "EUC-KR";
        break;
    case 134:
        codec = "GBK";
        break;
    case 136:
        codec = "Big5";
        break;
    case 161:
        codec = "windows-1253";
        break;
    case 162:
        codec = "windows-1254";
        break;
    case 163:
        codec = "windows-1258";
        break;
    case 177:
        codec = "windows-1255";
        break;
    case 178:
        codec = "windows-1256";
        break;
    case 186:
        codec = "windows-1257";
        break;
    case 222:
        codec = "windows-874";
        break;
    case 238:
        codec = "windows-1250";
        break;
    case 255: // OEM
        codec = "IBM866";
        break;
    default:
        // Russian and the default character set: the discs' own code page.
        return decodeAnsi(bytes);
    }
    return decodeWith(codec, bytes, advances);
}

QFont Device::qtFont(double pixelHeight) const
{
    const Font &f = m_state.font;
    QFont font;
    font.setFamilies(fontFamilies(f.face, f.pitchAndFamily));
    font.setPixelSize(std::max(1, int(std::lround(pixelHeight))));
    // Weight 0 means normal, 400; other weights are clamped into QFont's range 1 to 1000.
    font.setWeight(QFont::Weight(std::clamp(f.weight == 0 ? 400 : f.weight, 1, 1000)));
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikeOut);
    return font;
}

void Device::text(QPointF reference, const QString &string, const std::vector<qreal> &dx,
                  quint32 options, const QRectF &box)
{
    const QTransform &t = transform();
    // Text inside a path is dropped, as is all text under a collapsed mapping.
    if (t.determinant() == 0 || m_inPath)
        return;
    applyClip();
    m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The opaque box is painted before the empty-string test, so a record with a box and no text
    // still fills it.
    if ((options & textOpaque) != 0 && !box.isNull()) {
        QPainterPath back;
        back.addPolygon(t.map(QPolygonF(box.normalized())));
        m_painter.fillPath(back, colour(m_state.backgroundColour));
    }
    if (string.isEmpty())
        return;
    const bool updateCp = (m_state.textAlign & alignUpdateCp) != 0;
    // With update-CP set the text starts at the current position, and moves it past the text at
    // the end.
    const QPointF origin = updateCp ? m_state.position : reference;
    const QPointF at = t.map(origin);
    const double xUnit = unitLength(t, QPointF(1, 0));
    const double yUnit = unitLength(t, QPointF(0, 1));
    if (!std::isfinite(at.x()) || !std::isfinite(at.y()) || !(xUnit > 0) || !(yUnit > 0))
        return;

    const Font &f = m_state.font;
    // A zero height means 12 logical units; a negative one is the character height itself.
    double pixels = (f.height == 0 ? 12.0 : std::abs(double(f.height))) * yUnit;
    if (f.height > 0) {
        // A positive height is the cell's, internal leading included.
        QFont probe = qtFont(100);
        // The cell measured at 100 pixels scales the request: a cell of 115 makes height 23 a
        // 20-pixel font.
        const double cell = QFontMetricsF(probe).height();
        if (cell > 0)
            pixels *= 100 / cell;
    }
    // Sizes below half a pixel or over maxTextPixels, and NaN, draw nothing.
    if (!(pixels >= 0.5) || pixels > maxTextPixels)
        return;
    const QFont font = qtFont(pixels);
    const QFontMetricsF metrics(font);
    const double k = yUnit;
    // A logical font's width asks for that average character width: the glyphs are stretched
    // across to it.
    double stretch = 1;
    if (f.width != 0) {
        // Example: width 10 at scale 1 over a natural 8 pixels stretches by 1.25, held within 1/64
        // to 64.
        const double natural = averageCharWidth(metrics);
        if (natural > 0)
            stretch = std::clamp(std::abs(double(f.width)) * k / natural, 1.0 / 64, 64.0);
    }

    // The text is laid out in logical units scaled to the font's pixels, then mapped like the
    // shapes (a world transform scales or shears the glyphs too), upright whichever way the
    // mapping turns the y axis, and turned by the escapement.
    const double flip = t.determinant() < 0 ? -1.0 : 1.0;
    // The layout is in font pixels: the escapement turns it (tenths of a degree, negated as y
    // grows down), 1/k takes it back to logical units, flip undoes a mirroring map such as the
    // metric modes' upward y, and t's linear part and the mapped origin place it.
    QTransform place;
    place.rotate(-double(f.escapement) / 10.0);
    place *= QTransform::fromScale(1 / k, flip / k);
    place *= QTransform(t.m11(), t.m12(), t.m21(), t.m22(), 0, 0);
    place *= QTransform::fromTranslate(at.x(), at.y());
    // Qt's glyph cache fails on glyphs that a mapping stretches to thousands of pixels one way
    // and a pixel the other; nothing so distorted is readable in a picture area anyway.
    const double across = stretch * std::hypot(place.m11(), place.m12());
    const double up = std::hypot(place.m21(), place.m22());
    const double drawn = std::max(1.0, std::round(pixels));
    // Refused when the glyphs, stretched, would pass maxTextPixels, or one axis is more than 64
    // times the other.
    if (!finite(place) || !(drawn * (across + up) <= maxTextPixels) ||
        !(std::max(across, up) <= 64 * std::min(across, up)))
        return;

    std::vector<qreal> advances;
    double width = 0;
    if (!dx.empty()) {
        advances.reserve(std::size_t(string.size()));
        for (qsizetype i = 0; i < string.size(); ++i) {
            // Advances are logical widths scaled to pixels; characters past the list advance by 0,
            // and each is clamped.
            const qreal a = std::size_t(i) < dx.size() ? dx[std::size_t(i)] * k : 0;
            advances.push_back(std::clamp(a, -1.0e5, 1.0e5));
            width += advances.back();
        }
    } else {
        // Without advances the width is the stretched natural width plus the character extra for
        // each character.
        width = metrics.horizontalAdvance(string) * stretch + m_state.charExtra * k * string.size();
    }
    double x = 0;
    switch (m_state.textAlign & alignHorizontalMask) {
    case alignCenter:
        x = -width / 2;
        break;
    case alignRight:
        x = -width;
        break;
    default:
        break;
    }
    double y = 0;
    // For baseline alignment the baseline sits at the reference; top, the default, lowers it by
    // the ascent and bottom raises it by the descent.
    switch (m_state.textAlign & alignVerticalMask) {
    case alignBaseline:
        break;
    case alignBottom:
        y = -metrics.descent();
        break;
    default:
        y = metrics.ascent();
        break;
    }

    // The text's cell, mapped, is charged with a margin of the font's size, and each character a
    // further 16.
    const QRectF cell(std::min(x, x + width), y - metrics.ascent(), std::abs(width),
                      metrics.ascent() + metrics.descent());
    // Each character costs a call of its own, wherever it falls.
    if (!chargeArea(place.mapRect(cell), pixels) || !chargePixels(string.size() * 16))
        return;
    m_painter.save();
    m_painter.setTransform(place);
    if ((options & textClipped) != 0 && !box.isNull()) {
        QPainterPath clip;
        clip.addPolygon(t.map(QPolygonF(box.normalized())));
        // The box, mapped to the target, is brought back into layout coordinates since the painter
        // now uses place.
        m_painter.setClipPath(place.inverted().map(clip), Qt::IntersectClip);
    }
    if (m_state.backgroundOpaque)
        m_painter.fillRect(QRectF(std::min(x, x + width), y - metrics.ascent(), std::abs(width),
                                  metrics.ascent() + metrics.descent()),
                           colour(m_state.backgroundColour));
    m_painter.setFont(font);
    m_painter.setPen(colour(m_state.textColour));
    // The stretch widens the glyphs along x only; positions are divided by it so they land where
    // the advances put them.
    m_painter.setTransform(QTransform::fromScale(stretch, 1) * place);
    if (advances.empty()) {
        m_painter.drawText(QPointF(x / stretch, y), string);
    } else {
        double pos = x;
        for (qsizetype i = 0; i < string.size(); ++i) {
            qsizetype n = 1;
            // A surrogate pair is drawn as one character and advances by both of its entries.
            if (string[i].isHighSurrogate() && i + 1 < string.size())
                n = 2;
            m_painter.drawText(QPointF(pos / stretch, y), string.mid(i, n));
            for (qsizetype k = 0; k < n; ++k)
                pos += advances[std::size_t(i + k)];
            i += n - 1;
        }
    }
    m_painter.restore();
    // The painter's restore undid any text clip; the flag makes the next drawing set the device
    // clip again.
    m_clipDirty = true;
    if (updateCp)
        m_state.position = origin + QPointF(width / k, 0);
}

// ---- raster

QImage Device::decodeDib(const Dib &dib)
{
    if (dib.header.size() < 12)
        return {};
    // The header's first 32-bit word is its own size, at least 12 and within the bytes given.
    const quint32 headerSize = qFromLittleEndian<quint32>(dib.header.data());
    if (headerSize < 12 || headerSize > quint32(dib.header.size()))
        return {};
    QByteArray table;
    QByteArrayView header = dib.header;
    if (dib.paletteIndices) {
        // The colour table holds indices into the selected palette: the bitmap gets the
        // colours themselves.
        QByteArray rebuilt(header.data(), qsizetype(headerSize));
        // Each 16-bit index after the header becomes a blue, green, red, zero quad from the
        // selected palette.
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
    QByteArray file;
    file.reserve(14 + header.size() + dib.bits.size());
    // A 14-byte file header goes in front: the signature, the whole size, a zero reserved field
    // and the offset of the bits, so QImageReader can read the bitmap as a file.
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
    const QSize size = reader.size();
    // The size is checked and charged before any pixels are decoded.
    if (!size.isValid() || pictureTooLarge(size.width(), size.height()))
        return {};
    if (!chargePixels(qint64(size.width()) * size.height()))
        return {};
    // QImageReader's limit counts megabytes; 272 sits above the 256 MiB pictureTooLarge already
    // allows, so the reader does not refuse what passed here.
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
    if (t.determinant() == 0 || image.isNull())
        return;
    // A null source rectangle means the whole image.
    const QRectF src = source.isNull() ? QRectF(image.rect()) : source;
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
    // toDestination maps source pixels onto the destination rectangle: source (0, 0, 10, 10) onto
    // (100, 100, 20, 20) scales by 2 and moves by 100.
    const double sx = destination.width() / src.width();
    const double sy = destination.height() / src.height();
    const QTransform toDestination(sx, 0, 0, sy, destination.left() - src.left() * sx,
                                   destination.top() - src.top() * sy);
    const QTransform whole = toDestination * t;
    if (!finite(whole))
        return;
    const QRectF onTarget = whole.mapRect(visible);
    if (!chargeArea(onTarget, 1))
        return;
    // An operation that reads both pattern and source has no QPainter mode and is worked out pixel
    // by pixel.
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
        const QSize scaledSize(std::max(1, int(std::ceil(onTarget.width()))),
                               std::max(1, int(std::ceil(onTarget.height()))));
        QImage part =
            image.copy(cut).scaled(scaledSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // The averaged copy is upright, so a mirroring mapping mirrors it here before it fills the
        // mapped rectangle.
        if (whole.m11() < 0 || whole.m22() < 0)
            part = part.mirrored(whole.m11() < 0, whole.m22() < 0);
        m_painter.drawImage(onTarget, part);
    } else {
        // Otherwise the painter maps the visible part straight through the whole transform.
        m_painter.setTransform(whole);
        m_painter.drawImage(visible, image, visible);
    }
    m_painter.restore();
    m_clipDirty = true;
}

void Device::blit(const QRectF &destination, const Dib &dib, const QRectF &source, quint32 rop,
                  bool bottomUpSource)
{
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
        // The codes 0x00 and 0xFF fill black and white; 0x55 inverts, so the fill's colour is not
        // used; any other code fills with the brush, hatch gaps opaque, and a null brush fills
        // nothing.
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
    if (bottomUpSource && !src.isNull()) {
        const quint32 headerSize = qFromLittleEndian<quint32>(dib.header.data());
        const bool topDown =
            headerSize >= 16 && qFromLittleEndian<qint32>(dib.header.data() + 8) < 0;
        // A source rectangle counted from the bottom row of a bottom-up bitmap is turned to count
        // from the top: image height 100, top 10 and height 20 become top 70. A negative height at
        // header offset 8 marks a top-down bitmap, left as it is.
        if (!topDown)
            src.moveTop(image.height() - src.top() - src.height());
    }
    blitImage(destination, image, src, rop);
}

void Device::combinePixels(const QPainterPath &area, const QImage *source,
                           const QTransform &sourceToTarget, const QRectF &visible, quint32 rop)
{
    QPaintDevice *device = m_painter.device();
    // Pixels are read and written directly, so only a 32-bit QImage target is combined; any other
    // device is left unchanged.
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
    // The clip's bounding box narrows the work; the mask below keeps to the clip's exact shape.
    if (m_state.clip)
        bounds &= m_state.clip->boundingRect();
    if (bounds.isEmpty())
        return;
    // Three layers are drawn, then each pixel is combined.
    if (!chargePixels(qint64(bounds.width()) * bounds.height() * 4))
        return;
    const QTransform toLayer = QTransform::fromTranslate(-bounds.left(), -bounds.top());
    QImage mask(bounds.size(), QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.setTransform(toLayer);
        if (m_state.clip)
            painter.setClipRegion(*m_state.clip);
        painter.fillPath(area, Qt::black);
    }
    // Layers left black give an unused operand bits of 0.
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
            // The destination is unpremultiplied before combining, and the result is made opaque.
            if (covered[x] != 0)
                d[x] = ternary(code, p[x], s[x], qUnpremultiply(d[x])) | 0xFF000000u;
        }
    }
}

bool Device::chargePixels(qint64 pixels)
{
    // A negative count or one larger than what remains is refused without spending anything.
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
    // The global alpha, 0 to 255, becomes the painter's opacity around a plain copy: rop 0xCC0020
    // traces through rasterMode to SourceOver.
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
    // Pixels whose red, green and blue equal the key become fully transparent; alpha is left out
    // of the comparison.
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
        // A shape naming a vertex past the list is skipped; rectangles use two vertices and
        // triangles, mode 2, three.
        if (shape[0] >= n || shape[1] >= n || (mode == 2 && shape[2] >= n))
            continue;
        const Vertex &a = vertices[shape[0]];
        const Vertex &b = vertices[shape[1]];
        if (mode != 2) {
            const QRectF box = QRectF(a.point, b.point).normalized();
            // Mode 0 runs the gradient across, any other rectangle mode down; it is built in
            // logical units and the brush's transform carries it with the shape.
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
        // Twice the triangle's signed area; zero means a degenerate triangle, which is skipped.
        const double det =
            (p1.y() - p2.y()) * (p0.x() - p2.x()) + (p2.x() - p1.x()) * (p0.y() - p2.y());
        if (area.isEmpty() || det == 0 || !std::isfinite(det))
            continue;
        const qint64 cost = qint64(area.width()) * area.height();
        // A triangle over the remaining budget is filled flat with its first corner's colour,
        // without charging.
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
                // Barycentric weights at the pixel centre: at p0 itself l0 is 1 and the others 0;
                // the small tolerance keeps pixels lying on the edges.
                const double l0 =
                    ((p1.y() - p2.y()) * (px - p2.x()) + (p2.x() - p1.x()) * (py - p2.y())) / det;
                const double l1 =
                    ((p2.y() - p0.y()) * (px - p2.x()) + (p0.x() - p2.x()) * (py - p2.y())) / det;
                const double l2 = 1 - l0 - l1;
                if (l0 < -1e-9 || l1 < -1e-9 || l2 < -1e-9)
                    continue;
                auto mix = [&](int ca, int cb, int cc) {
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
