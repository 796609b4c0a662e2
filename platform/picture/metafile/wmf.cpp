// The Windows metafile's records, read with libuemf's U_WMR*_get functions and drawn through our
// device context. Those functions check a record's size against its fixed part only; counts and
// offsets inside a record are checked here against the record's end.
#include "platform/picture/metafile/device.h"
#include "platform/picture/metafile/player.h"
#include "platform/picture/metafile/uemf.h"

#include <QPainter>

#include <algorithm>
#include <cstring>

extern "C" {
#include <uwmf.h>
}

namespace platform {

namespace {

using metafile::box;
using metafile::Brush;
using metafile::colourRef;
using metafile::Device;
using metafile::Dib;
using metafile::Font;
using metafile::Palette;
using metafile::Pen;
using metafile::point;
using metafile::Region;

// libuemf's fixed-layout readers may read a few bytes past a short record's end; the played
// copy of the file carries this much zero padding so that they stay inside it.
constexpr qsizetype padding = 64;

using Record = metafile::RecordBytes;

// Copies count 16-bit points that start at data into a polygon, or gives nothing when any of them
// would run past the record's end. Each point is copied with memcpy because record data may sit at
// any byte address. For example, a count of 3 needs 12 bytes from data onwards.
std::optional<QPolygonF> pointsAt(const Record &record, const char *data, quint64 count)
{
    if (!record.holds(data, count, sizeof(U_POINT16)))
        return std::nullopt;
    QPolygonF result;
    result.reserve(qsizetype(count));
    for (quint64 i = 0; i < count; ++i) {
        U_POINT16 p;
        std::memcpy(&p, data + i * sizeof(U_POINT16), sizeof p);
        result.append(point(p));
    }
    return result;
}

// A packed DIB: header, colour table and bits in a row, up to the record's end.
Dib packedDib(const Record &record, const char *dib, bool paletteIndices)
{
    // The twelve bytes are the smallest header there is (the core header), so its size word and
    // the core fields can be read before anything else is known.
    if (!record.holds(dib, 1, 12))
        return {};
    uint32_t headerSize = 0;
    std::memcpy(&headerSize, dib, 4);
    quint64 table = 0;
    // For a core header the colour table is sized from the bit count alone: three bytes per
    // colour, or two per entry when the DIB holds palette indices. A 4-bit DIB, for instance, has
    // 16 × 3 = 48 table bytes, and its bits start at 60.
    if (headerSize == 12) {
        uint32_t size = 0;
        int32_t width = 0;
        int32_t height = 0;
        int32_t bitCount = 0;
        U_BITMAPCOREHEADER_get(dib, &size, &width, &height, &bitCount);
        table =
            bitCount <= 8 && bitCount > 0 ? (quint64(1) << bitCount) * (paletteIndices ? 2 : 3) : 0;
    } else {
        // Any other header must be at least 40 bytes and lie wholly inside the record before
        // libuemf reads it.
        if (headerSize < 40 || !record.holds(dib, headerSize, 1))
            return {};
        uint32_t size = 0;
        int32_t width = 0;
        int32_t height = 0;
        uint32_t planes = 0;
        uint32_t bitCount = 0;
        uint32_t compression = 0;
        uint32_t sizeImage = 0;
        int32_t xPels = 0;
        int32_t yPels = 0;
        uint32_t used = 0;
        uint32_t important = 0;
        U_BITMAPINFOHEADER_get(dib, &size, &width, &height, &planes, &bitCount, &compression,
                               &sizeImage, &xPels, &yPels, &used, &important);
        // The table's length comes from the library's colour count: four bytes per colour, or two
        // per palette index. A 40-byte header with bit-field compression is followed by three
        // 4-byte masks, which is where the extra 12 bytes come from.
        const int colours = get_real_color_count(dib);
        table = quint64(std::max(colours, 0)) * (paletteIndices ? 2 : 4);
        if (compression == U_BI_BITFIELDS && headerSize == 40)
            table += 12;
    }
    // The bits begin after the header and table, and that offset must still be inside the record.
    // The bits then run to the record's end, so their length is not checked against the image size
    // here. A failure at any step gives an empty Dib.
    const quint64 bitsOffset = headerSize + table;
    if (!record.holds(dib, bitsOffset, 1))
        return {};
    Dib result;
    result.header = QByteArrayView(dib, qsizetype(bitsOffset));
    result.bits = QByteArrayView(dib + bitsOffset, record.end() - (dib + bitsOffset));
    result.paletteIndices = paletteIndices;
    return result;
}

// The fields of one DIB blit as dibBlitOf reads them. The destination and source are in the
// record's logical units, and rop is the 32-bit raster operation.
struct DibBlit
{
    QRectF destination;
    QRectF source;
    quint32 rop = 0;
    quint16 usage = U_DIB_RGB_COLORS;
    const char *dib = nullptr; // none: the operation takes no source
};

// The fields of the blits that carry a packed DIB, read as the format lays them out. The
// library's readers refuse a bit-fields DIB that gives its image size, which is how a 32-bit
// DIB section is recorded; the DIB itself is checked by packedDib.
std::optional<DibBlit> dibBlitOf(const Record &record)
{
    // The fields begin after the record's 4-byte size and 2-byte function word. Checking zero
    // items only proves that the record is at least that long.
    const char *fields = record.data() + 6;
    if (!record.holds(fields, 0, 1))
        return std::nullopt;
    quint16 function = 0;
    std::memcpy(&function, record.data() + 4, 2);
    // The low byte of the function word selects the record type. Every type but DIBBITBLT carries
    // a source size.
    const int type = function & 0xFF;
    const bool stretch = type != U_WMR_DIBBITBLT;
    const bool usage = type == U_WMR_STRETCHDIB;
    // Without a bitmap a reserved word stands where the bitmap's fields would shift the rest.
    const bool bitmap =
        usage || quint64(record.end() - record.data()) != (quint64(function >> 8) + 3) * 2;
    // The count of 16-bit fields after the rop: one usage word for STRETCHDIB, a source size (two
    // words) for the stretching kinds, four destination words, two source-origin words, and a
    // reserved word when there is no bitmap.
    const int shorts = (usage ? 1 : 0) + (stretch ? 8 : 6) + (bitmap ? 0 : 1);
    // Checks the rop and every short in one step, so the unchecked reads through next() below stay
    // inside the record.
    if (!record.holds(fields, 4 + quint64(shorts) * 2, 1))
        return std::nullopt;
    DibBlit blit;
    std::memcpy(&blit.rop, fields, 4);
    const char *at = fields + 4;
    // Reads the next little 16-bit field and moves past it. The format stores each pair with y
    // before x and height before width, hence the order of the calls below.
    const auto next = [&at]() {
        int16_t value = 0;
        std::memcpy(&value, at, 2);
        at += 2;
        return value;
    };
    if (usage)
        blit.usage = quint16(next());
    QSizeF sourceSize;
    if (stretch) {
        const int16_t height = next();
        const int16_t width = next();
        sourceSize = QSizeF(width, height);
    }
    const int16_t ySource = next();
    const int16_t xSource = next();
    if (!bitmap)
        next();
    const int16_t height = next();
    const int16_t width = next();
    const int16_t y = next();
    const int16_t x = next();
    blit.destination = QRectF(x, y, width, height);
    // Without stretching, the source is as large as the destination.
    blit.source = QRectF(QPointF(xSource, ySource), stretch ? sourceSize : QSizeF(width, height));
    // The DIB starts right after the last destination field. packedDib checks it later, against
    // the record's end.
    if (bitmap)
        blit.dib = at;
    return blit;
}

// An old device-dependent bitmap: rows of WidthBytes, top row first.
QImage bitmap16(const Record &record, const U_BITMAP16 &bm, const char *bits, Device &device)
{
    // Only a single-plane bitmap with a positive size and row width can be drawn. Anything else
    // gives a null image, which callers treat as no pattern or no source.
    if (bm.Width <= 0 || bm.Height <= 0 || bm.Planes != 1 || bm.WidthBytes <= 0)
        return {};
    const qint64 stride = bm.WidthBytes;
    // All rows must lie in the record, and the device's chargePixels must accept Width × Height
    // pixels before an image of that size is allocated.
    if (!record.holds(bits, quint64(stride) * quint64(bm.Height), 1) ||
        !device.chargePixels(qint64(bm.Width) * bm.Height))
        return {};
    QImage::Format format = QImage::Format_Invalid;
    switch (bm.BitsPixel) {
    case 1:
        format = QImage::Format_Mono;
        break;
    case 8:
        format = QImage::Format_Grayscale8;
        break;
    case 24:
        format = QImage::Format_BGR888;
        break;
    case 32:
        format = QImage::Format_RGB32;
        break;
    default:
        return {};
    }
    // The bytes that hold one row's pixels, rounded up to whole bytes. For example, 10 pixels at 1
    // bit need 2 bytes, so any WidthBytes of 2 or more passes. Rows are copied one at a time
    // because the record's stride and the image's stride can differ.
    const int bytesPerRow = (bm.Width * bm.BitsPixel + 7) / 8;
    if (bytesPerRow > stride)
        return {};
    QImage image(bm.Width, bm.Height, format);
    if (image.isNull())
        return {};
    if (format == QImage::Format_Mono) {
        // A 1-bit bitmap maps bit 0 to black and bit 1 to white.
        image.setColorCount(2);
        image.setColor(0, qRgb(0, 0, 0));
        image.setColor(1, qRgb(255, 255, 255));
    }
    for (int y = 0; y < bm.Height; ++y)
        std::memcpy(image.scanLine(y), bits + qint64(y) * stride, std::size_t(bytesPerRow));
    return image;
}

// Builds a region from a region object's scan lines. A record too short for the fixed fields gives
// an empty region, which still takes a slot in the table.
Region regionOf(const Record &record, const char *data)
{
    Region region;
    region.logical = true;
    if (!record.holds(data, 1, sizeof(U_REGION) - 2))
        return region;
    U_REGION header;
    // Copies all of the fixed fields except the final two bytes, where the scans begin.
    std::memcpy(&header, data, sizeof(U_REGION) - 2);
    const char *scan = data + offsetof(U_REGION, aScans);
    // Each scan holds a count, a top and a bottom, then count coordinates and one further word.
    // The walk stops at the first scan that does not lie wholly inside the record, and keeps the
    // rectangles read so far.
    for (int s = 0; s < header.sCount; ++s) {
        if (!record.holds(scan, 3, 2))
            break;
        uint16_t count = 0;
        uint16_t top = 0;
        uint16_t bottom = 0;
        std::memcpy(&count, scan, 2);
        std::memcpy(&top, scan + 2, 2);
        std::memcpy(&bottom, scan + 4, 2);
        const char *lines = scan + 6;
        if (!record.holds(lines, quint64(count) + 1, 2))
            break;
        // Coordinates come in left/right pairs. With a count of 4, for example, there are two
        // rectangles, and the scan takes 6 + 5 × 2 = 16 bytes.
        for (uint16_t i = 0; i + 1 < count; i += 2) {
            int16_t left = 0;
            int16_t right = 0;
            std::memcpy(&left, lines + i * 2, 2);
            std::memcpy(&right, lines + i * 2 + 2, 2);
            // Right and bottom are exclusive in the record but inclusive in QRect, hence the − 1.
            // Left 0, right 10, top 5, bottom 6 gives a 10 × 1 rectangle. Top and bottom are read
            // unsigned and reinterpreted as signed.
            const QRect rect(QPoint(left, int16_t(top)), QPoint(right - 1, int16_t(bottom) - 1));
            if (rect.isValid())
                region.region += rect;
        }
        scan = lines + (quint64(count) + 1) * 2;
    }
    return region;
}

// Turns each record into calls on the Device, which keeps the drawing state and the object table.
// One player serves one pass over a file.
class WindowsPlayer
{
public:
    explicit WindowsPlayer(Device &device) : m_device(device) {}

    // False at the end record.
    bool play(const Record &record);

private:
    // Each plays the records of one family and says whether the record was one of them.
    bool playLines(const Record &record, int type);
    bool playShapes(const Record &record, int type);
    bool playPensBrushesFonts(const Record &record, int type);
    bool playObjects(const Record &record, int type);
    bool playMapping(const Record &record, int type);
    bool playClip(const Record &record, int type);
    bool playBitmaps(const Record &record, int type);
    bool playText(const Record &record, int type);
    bool playState(const Record &record, int type);
    void create(metafile::Object object);
    void text(const Record &record);
    void extText(const Record &record);

    Device &m_device;
    // The table index of the palette most recently selected, if any. SETPALENTRIES changes that
    // palette.
    std::optional<quint32> m_palette;
};

void WindowsPlayer::create(metafile::Object object)
{
    // Objects go into the lowest free slot, as later SELECTOBJECT and DELETEOBJECT records number
    // them. When no slot is free, the object is dropped.
    if (const std::optional<quint32> slot = m_device.firstFreeSlot())
        m_device.createObject(*slot, std::move(object));
}

void WindowsPlayer::text(const Record &record)
{
    // The reader takes the coordinates from behind the string without checking its length:
    // it reads a copy with room for the longest string behind it.
    const std::size_t size = std::size_t(record.end() - record.data());
    // The copy is zero-filled past the record, so the library's reads stay inside it whatever
    // length the string claims.
    QByteArray copy(qsizetype(size) + 65536 + 8, '\0');
    std::memcpy(copy.data(), record.data(), size);
    U_POINT16 at{};
    int16_t length = 0;
    const char *string = nullptr;
    if (U_WMRTEXTOUT_get(copy.constData(), &at, &length, &string) == 0 || length <= 0)
        return;
    const quint64 stringOffset = quint64(string - copy.constData());
    // The string, its padding to an even length and the 4 bytes of coordinates must all lie within
    // the real record. A string of length 5 at offset 8, for example, needs 8 + 5 + 1 + 4 = 18
    // bytes.
    if (stringOffset + quint64(length) + (length & 1) + 4 > size)
        return;
    m_device.text(point(at), m_device.decode(QByteArrayView(string, length)), {}, 0, QRectF());
}

void WindowsPlayer::extText(const Record &record)
{
    U_POINT16 at{};
    int16_t length = 0;
    uint16_t options = 0;
    const char *string = nullptr;
    const int16_t *dx = nullptr;
    U_RECT16 rect{};
    // A length of zero still reaches the device below, together with its clip rectangle.
    if (U_WMREXTTEXTOUT_get(record.data(), &at, &length, &options, &string, &dx, &rect) == 0 ||
        length < 0)
        return;
    QRectF clip;
    // The rectangle is present only when the opaque or clipped option is set, so only then must it
    // fit in the record.
    if ((options & (U_ETO_OPAQUE | U_ETO_CLIPPED)) != 0) {
        if (!record.holds(record.data() + sizeof(U_WMREXTTEXTOUT), 1, sizeof(U_RECT16)))
            return;
        clip = box(rect);
    }
    if (!record.holds(string, quint64(length), 1))
        return;
    std::vector<qreal> advances;
    // Per-character advances are used only when all of them are in the record. Otherwise the list
    // stays empty.
    if (length > 0 && record.holds(dx, quint64(length), 2)) {
        advances.reserve(std::size_t(length));
        for (int i = 0; i < length; ++i) {
            int16_t v = 0;
            std::memcpy(&v, reinterpret_cast<const char *>(dx) + i * 2, 2);
            advances.push_back(v);
        }
    }
    // The advances are passed along with the bytes being decoded, and the list as it stands
    // afterwards goes to the device.
    const QString decoded = m_device.decode(QByteArrayView(string, length), &advances);
    m_device.text(point(at), decoded, advances, options, clip);
}

// Lines, polylines and polygons.
bool WindowsPlayer::playLines(const Record &record, int type)
{
    const char *c = record.data();
    Device &d = m_device;
    switch (type) {
    case U_WMR_MOVETO: {
        U_POINT16 p{};
        if (U_WMRMOVETO_get(c, &p) != 0)
            d.moveTo(point(p));
        break;
    }
    case U_WMR_LINETO: {
        U_POINT16 p{};
        if (U_WMRLINETO_get(c, &p) != 0)
            d.lineTo(point(p));
        break;
    }
    case U_WMR_POLYGON:
    case U_WMR_POLYLINE: {
        uint16_t length = 0;
        const char *data = nullptr;
        // POLYGON and POLYLINE share a layout. Only the reader and the device call differ.
        const bool polygon = U_WMRTYPE(c) == U_WMR_POLYGON;
        const int got =
            polygon ? U_WMRPOLYGON_get(c, &length, &data) : U_WMRPOLYLINE_get(c, &length, &data);
        if (got == 0)
            break;
        if (const auto p = pointsAt(record, data, length))
            polygon ? d.polygon(*p) : d.polyline(*p);
        break;
    }
    // The counts array must lie in the record. Each polygon's points follow the previous
    // polygon's, so the counts {3, 4}, for example, take 12 bytes and then 16.
    case U_WMR_POLYPOLYGON: {
        uint16_t count = 0;
        const uint16_t *counts = nullptr;
        const char *data = nullptr;
        if (U_WMRPOLYPOLYGON_get(c, &count, &counts, &data) == 0 || !record.holds(counts, count, 2))
            break;
        std::vector<QPolygonF> polygons;
        polygons.reserve(count);
        const char *at = data;
        bool whole = true;
        // One polygon that runs past the record drops the whole record, so no partial set is ever
        // drawn.
        for (uint16_t i = 0; i < count && whole; ++i) {
            uint16_t n = 0;
            std::memcpy(&n, reinterpret_cast<const char *>(counts) + i * 2, 2);
            const auto p = pointsAt(record, at, n);
            whole = p.has_value();
            if (whole)
                polygons.push_back(*p);
            at += quint64(n) * sizeof(U_POINT16);
        }
        if (whole)
            d.polyPolygon(polygons);
        break;
    }
    default:
        return false;
    }
    return true;
}

// Rectangles, ellipses, arcs and single pixels.
bool WindowsPlayer::playShapes(const Record &record, int type)
{
    const char *c = record.data();
    Device &d = m_device;
    switch (type) {
    case U_WMR_ARC:
    case U_WMR_PIE:
    case U_WMR_CHORD: {
        U_POINT16 start{};
        U_POINT16 end{};
        U_RECT16 r{};
        // This shadows the parameter with the same value, and picks among the three readers, which
        // share one layout.
        const int type = U_WMRTYPE(c);
        const int got = type == U_WMR_ARC   ? U_WMRARC_get(c, &start, &end, &r)
                        : type == U_WMR_PIE ? U_WMRPIE_get(c, &start, &end, &r)
                                            : U_WMRCHORD_get(c, &start, &end, &r);
        if (got == 0)
            break;
        if (type == U_WMR_ARC)
            d.arc(box(r), point(start), point(end));
        else if (type == U_WMR_PIE)
            d.pie(box(r), point(start), point(end));
        else
            d.chord(box(r), point(start), point(end));
        break;
    }
    case U_WMR_ELLIPSE: {
        U_RECT16 r{};
        if (U_WMRELLIPSE_get(c, &r) != 0)
            d.ellipse(box(r));
        break;
    }
    case U_WMR_RECTANGLE: {
        U_RECT16 r{};
        if (U_WMRRECTANGLE_get(c, &r) != 0)
            d.rectangle(box(r));
        break;
    }
    case U_WMR_ROUNDRECT: {
        int16_t w = 0;
        int16_t h = 0;
        U_RECT16 r{};
        // The corner ellipse's size comes from the record as width and height.
        if (U_WMRROUNDRECT_get(c, &w, &h, &r) != 0)
            d.roundRectangle(box(r), QSizeF(w, h));
        break;
    }
    case U_WMR_SETPIXEL: {
        U_COLORREF colour{};
        U_POINT16 p{};
        if (U_WMRSETPIXEL_get(c, &colour, &p) != 0)
            d.setPixel(point(p), colourRef(colour));
        break;
    }
    default:
        return false;
    }
    return true;
}

// The objects that draw: pens, brushes and fonts, created into the object table.
bool WindowsPlayer::playPensBrushesFonts(const Record &record, int type)
{
    const char *c = record.data();
    Device &d = m_device;
    switch (type) {
    case U_WMR_CREATEPENINDIRECT: {
        U_PEN logPen{};
        if (U_WMRCREATEPENINDIRECT_get(c, &logPen) == 0)
            break;
        // As in an enhanced metafile's CREATEPEN: the style alone, round ends and joins.
        Pen pen;
        // Only the line-style bits of the pen's style are kept. The width is the first width word,
        // read signed.
        pen.style = logPen.Style & U_PS_STYLE_MASK;
        pen.width = int16_t(logPen.Widthw[0]);
        pen.colour = colourRef(logPen.Color);
        create(pen);
        break;
    }
    case U_WMR_CREATEBRUSHINDIRECT: {
        const char *data = nullptr;
        if (U_WMRCREATEBRUSHINDIRECT_get(c, &data) == 0 ||
            !record.holds(data, 1, sizeof(U_WLOGBRUSH)))
            break;
        U_WLOGBRUSH logBrush;
        std::memcpy(&logBrush, data, sizeof logBrush);
        Brush brush;
        brush.colour = colourRef(logBrush.Color);
        // Null and hatched styles are set here. Any other style keeps Brush's default style with
        // the record's colour, and a hatch index above 6 is held to 6.
        if (logBrush.Style == U_BS_NULL) {
            brush.style = Brush::Null;
        } else if (logBrush.Style == U_BS_HATCHED) {
            brush.style = Brush::Hatched;
            brush.hatch = std::min<int>(logBrush.Hatch, 6);
        }
        create(brush);
        break;
    }
    case U_WMR_DIBCREATEPATTERNBRUSH: {
        uint16_t style = 0;
        uint16_t usage = 0;
        const char *bm16 = nullptr;
        const char *dib = nullptr;
        Brush brush;
        // A pattern is taken from the packed DIB when there is one, otherwise from an old bitmap
        // whose fixed header lies in the record.
        if (U_WMRDIBCREATEPATTERNBRUSH_get(c, &style, &usage, &bm16, &dib) != 0) {
            if (dib != nullptr) {
                brush.pattern = d.decodeDib(packedDib(record, dib, usage == U_DIB_PAL_COLORS));
            } else if (bm16 != nullptr && record.holds(bm16, 1, U_SIZE_BITMAP16)) {
                U_BITMAP16 bm;
                std::memcpy(&bm, bm16, U_SIZE_BITMAP16);
                brush.pattern = bitmap16(record, bm, bm16 + U_SIZE_BITMAP16, d);
                brush.monochrome = bm.BitsPixel == 1;
            }
        }
        // A pattern that cannot be decoded still creates a solid brush, so that later records find
        // the table numbered as the file expects.
        brush.style = brush.pattern.isNull() ? Brush::Solid : Brush::Pattern;
        create(brush);
        break;
    }
    case U_WMR_CREATEPATTERNBRUSH: {
        U_BITMAP16 bm{};
        int patternSize = 0;
        const char *pattern = nullptr;
        Brush brush;
        if (U_WMRCREATEPATTERNBRUSH_get(c, &bm, &patternSize, &pattern) != 0 && pattern) {
            brush.pattern = bitmap16(record, bm, pattern, d);
            brush.monochrome = bm.BitsPixel == 1;
        }
        brush.style = brush.pattern.isNull() ? Brush::Solid : Brush::Pattern;
        create(brush);
        break;
    }
    case U_WMR_CREATEFONTINDIRECT: {
        const char *data = nullptr;
        const std::size_t fixed = offsetof(U_FONT, FaceName);
        // A font record too short for its fixed fields creates a default font, which keeps its
        // slot in the table.
        if (U_WMRCREATEFONTINDIRECT_get(c, &data) == 0 || !record.holds(data, 1, fixed)) {
            create(Font());
            break;
        }
        U_FONT lf;
        // Only the fixed part is copied. The face name is read separately, because the record may
        // end before the full name buffer.
        std::memcpy(&lf, data, fixed);
        Font font;
        font.height = lf.Height;
        font.width = lf.Width;
        font.escapement = lf.Escapement;
        font.weight = lf.Weight;
        font.italic = lf.Italic != 0;
        font.underline = lf.Underline != 0;
        font.strikeOut = lf.StrikeOut != 0;
        font.charset = lf.CharSet;
        font.pitchAndFamily = lf.PitchAndFamily;
        const char *face = data + fixed;
        qsizetype length = 0;
        // The face name ends at a NUL, at U_LF_FACESIZE bytes or at the record's end, whichever
        // comes first.
        while (length < U_LF_FACESIZE && record.holds(face + length, 1, 1) && face[length] != 0)
            ++length;
        font.face = QString::fromLatin1(face, length);
        create(font);
        break;
    }
    default:
        return false;
    }
    return true;
}

// Selecting and deleting objects, palettes, regions and the objects that are never drawn.
bool WindowsPlayer::playObjects(const Record &record, int type)
{
    const char *c = record.data();
    Device &d = m_device;
    switch (type) {
    case U_WMR_SELECTOBJECT: {
        uint16_t index = 0;
        if (U_WMRSELECTOBJECT_get(c, &index) == 0)
            break;
        const metafile::Object *o = d.object(index);
        // Selecting a palette through SELECTOBJECT also makes it the palette that SETPALENTRIES
        // changes.
        if (o != nullptr && std::holds_alternative<Palette>(*o))
            m_palette = index;
        d.selectObject(index);
        break;
    }
    case U_WMR_SELECTPALETTE: {
        uint16_t index = 0;
        if (U_WMRSELECTPALETTE_get(c, &index) != 0) {
            m_palette = index;
            d.selectPalette(index);
        }
        break;
    }
    case U_WMR_DELETEOBJECT: {
        uint16_t index = 0;
        if (U_WMRDELETEOBJECT_get(c, &index) != 0)
            d.deleteObject(index);
        break;
    }
    case U_WMR_CREATEPALETTE: {
        U_PALETTE header{};
        const char *entries = nullptr;
        Palette palette;
        // Each entry takes four bytes, of which the first three give red, green and blue. An
        // unreadable record creates an empty palette, so the slot is still filled.
        if (U_WMRCREATEPALETTE_get(c, &header, &entries) != 0 &&
            record.holds(entries, header.NumEntries, 4)) {
            const auto *e = reinterpret_cast<const quint8 *>(entries);
            for (uint16_t i = 0; i < header.NumEntries; ++i)
                palette.entries.append(qRgb(e[i * 4], e[i * 4 + 1], e[i * 4 + 2]));
        }
        create(palette);
        break;
    }
    case U_WMR_SETPALENTRIES: {
        U_PALETTE header{};
        const char *entries = nullptr;
        // Entries cannot be set before any palette has been selected.
        if (!m_palette || U_WMRSETPALENTRIES_get(c, &header, &entries) == 0 ||
            !record.holds(entries, header.NumEntries, 4))
            break;
        QList<QRgb> colours;
        const auto *e = reinterpret_cast<const quint8 *>(entries);
        for (uint16_t i = 0; i < header.NumEntries; ++i)
            colours.append(qRgb(e[i * 4], e[i * 4 + 1], e[i * 4 + 2]));
        d.setPaletteEntries(*m_palette, header.Start, colours);
        break;
    }
    case U_WMR_CREATEREGION: {
        const char *data = nullptr;
        // An unreadable region record still fills a slot, with an empty Region.
        if (U_WMRCREATEREGION_get(c, &data) != 0)
            create(regionOf(record, data));
        else
            create(Region());
        break;
    }
    case U_WMR_F8:
    case U_WMR_CREATEBITMAPINDIRECT:
    case U_WMR_CREATEBITMAP: {
        // Objects of these kinds are never drawn, but they take their place in the table.
        Brush none;
        none.style = Brush::Null;
        create(none);
        break;
    }
    default:
        return false;
    }
    return true;
}

// The window's origin and extent.
bool WindowsPlayer::playMapping(const Record &record, int type)
{
    const char *c = record.data();
    Device &d = m_device;
    switch (type) {
    case U_WMR_SETWINDOWORG: {
        U_POINT16 p{};
        if (U_WMRSETWINDOWORG_get(c, &p) != 0)
            d.setWindowOrigin(point(p));
        break;
    }
    case U_WMR_SETWINDOWEXT: {
        U_POINT16 p{};
        if (U_WMRSETWINDOWEXT_get(c, &p) != 0)
            d.setWindowExtent(QSizeF(p.x, p.y));
        break;
    }
    case U_WMR_OFFSETWINDOWORG: {
        U_POINT16 p{};
        if (U_WMROFFSETWINDOWORG_get(c, &p) != 0)
            d.offsetWindowOrigin(point(p));
        break;
    }
    case U_WMR_SCALEWINDOWEXT: {
        U_POINT16 denom{};
        U_POINT16 num{};
        if (U_WMRSCALEWINDOWEXT_get(c, &denom, &num) != 0)
            d.scaleWindowExtent(num.x, denom.x, num.y, denom.y);
        break;
    }
    default:
        return false;
    }
    return true;
}

// Clipping and the records that paint a region.
bool WindowsPlayer::playClip(const Record &record, int type)
{
    const char *c = record.data();
    Device &d = m_device;
    switch (type) {
    case U_WMR_EXCLUDECLIPRECT: {
        U_RECT16 r{};
        if (U_WMREXCLUDECLIPRECT_get(c, &r) != 0)
            d.excludeClipRect(box(r));
        break;
    }
    case U_WMR_INTERSECTCLIPRECT: {
        U_RECT16 r{};
        if (U_WMRINTERSECTCLIPRECT_get(c, &r) != 0)
            d.intersectClipRect(box(r));
        break;
    }
    case U_WMR_OFFSETCLIPRGN: {
        U_POINT16 p{};
        if (U_WMROFFSETCLIPRGN_get(c, &p) != 0)
            d.offsetClipRegion(point(p));
        break;
    }
    case U_WMR_SELECTCLIPREGION: {
        uint16_t index = 0;
        if (U_WMRSELECTCLIPREGION_get(c, &index) == 0)
            break;
        const metafile::Object *o = d.object(index);
        // A slot that is empty or holds something other than a region is passed on as null.
        d.selectClipRegion(o ? std::get_if<Region>(o) : nullptr, 5);
        break;
    }
    case U_WMR_FILLREGION:
    case U_WMR_FRAMEREGION: {
        uint16_t regionIndex = 0;
        uint16_t brushIndex = 0;
        int16_t h = 0;
        int16_t w = 0;
        const bool frame = U_WMRTYPE(c) == U_WMR_FRAMEREGION;
        const int got = frame ? U_WMRFRAMEREGION_get(c, &regionIndex, &brushIndex, &h, &w)
                              : U_WMRFILLREGION_get(c, &regionIndex, &brushIndex);
        if (got == 0)
            break;
        const metafile::Object *ro = d.object(regionIndex);
        const metafile::Object *bo = d.object(brushIndex);
        // Both objects must exist and be of the right kind, or nothing is painted. FRAMEREGION
        // also carries the frame's width and height.
        const Region *region = ro ? std::get_if<Region>(ro) : nullptr;
        const Brush *brush = bo ? std::get_if<Brush>(bo) : nullptr;
        if (region == nullptr || brush == nullptr)
            break;
        frame ? d.frameRegion(*region, *brush, QSizeF(w, h)) : d.fillRegion(*region, *brush);
        break;
    }
    case U_WMR_INVERTREGION:
    case U_WMR_PAINTREGION: {
        uint16_t index = 0;
        const bool invert = U_WMRTYPE(c) == U_WMR_INVERTREGION;
        const int got = invert ? U_WMRINVERTREGION_get(c, &index) : U_WMRPAINTREGION_get(c, &index);
        // When the index cannot be read, or names something other than a region, the record draws
        // nothing.
        const metafile::Object *o = got != 0 ? d.object(index) : nullptr;
        const Region *region = o ? std::get_if<Region>(o) : nullptr;
        if (region != nullptr)
            invert ? d.invertRegion(*region) : d.paintRegion(*region);
        break;
    }
    default:
        return false;
    }
    return true;
}

// Patterns and bitmaps.
bool WindowsPlayer::playBitmaps(const Record &record, int type)
{
    const char *c = record.data();
    Device &d = m_device;
    switch (type) {
    case U_WMR_PATBLT: {
        U_POINT16 at{};
        U_POINT16 size{};
        uint32_t rop = 0;
        // A pattern blit has no source bitmap, so the device gets an empty Dib and an empty source
        // rectangle.
        if (U_WMRPATBLT_get(c, &at, &size, &rop) != 0)
            d.blit(QRectF(point(at), QSizeF(size.x, size.y)), Dib(), QRectF(), rop);
        break;
    }
    case U_WMR_BITBLT:
    case U_WMR_STRETCHBLT: {
        U_POINT16 dst{};
        U_POINT16 cDst{};
        U_POINT16 src{};
        U_POINT16 cSrc{};
        uint32_t rop = 0;
        U_BITMAP16 bm{};
        const char *bits = nullptr;
        const bool stretch = U_WMRTYPE(c) == U_WMR_STRETCHBLT;
        const int got = stretch ? U_WMRSTRETCHBLT_get(c, &dst, &cDst, &src, &cSrc, &rop, &bm, &bits)
                                : U_WMRBITBLT_get(c, &dst, &cDst, &src, &rop, &bm, &bits);
        if (got == 0)
            break;
        // BITBLT copies without scaling, so its source is as large as its destination.
        if (!stretch)
            cSrc = cDst;
        const QRectF destination(point(dst), QSizeF(cDst.x, cDst.y));
        const QRectF source(point(src), QSizeF(cSrc.x, cSrc.y));
        // A record without bits blits with no source bitmap.
        if (bits == nullptr) {
            d.blit(destination, Dib(), source, rop);
            break;
        }
        d.blitImage(destination, bitmap16(record, bm, bits, d), source, rop);
        break;
    }
    case U_WMR_DIBBITBLT:
    case U_WMR_DIBSTRETCHBLT:
    case U_WMR_STRETCHDIB: {
        // libuemf's readers are not used here: dibBlitOf reads the fields itself and checks them
        // against the record.
        const std::optional<DibBlit> blit = dibBlitOf(record);
        if (!blit)
            break;
        d.blit(blit->destination,
               blit->dib ? packedDib(record, blit->dib, blit->usage == U_DIB_PAL_COLORS) : Dib(),
               blit->source, blit->rop, U_WMRTYPE(c) == U_WMR_STRETCHDIB);
        break;
    }
    case U_WMR_SETDIBTODEV: {
        U_POINT16 dst{};
        U_POINT16 size{};
        U_POINT16 src{};
        uint16_t usage = 0;
        uint16_t scans = 0;
        uint16_t start = 0;
        const char *dib = nullptr;
        // The record's scan count and start are read but not used. The whole DIB is handed to
        // packedDib.
        if (U_WMRSETDIBTODEV_get(c, &dst, &size, &src, &usage, &scans, &start, &dib) == 0 ||
            dib == nullptr)
            break;
        d.blit(QRectF(point(dst), QSizeF(size.x, size.y)),
               packedDib(record, dib, usage == U_DIB_PAL_COLORS),
               QRectF(point(src), QSizeF(size.x, size.y)), 0xCC0020, true);
        break;
    }
    default:
        return false;
    }
    return true;
}

// Text.
bool WindowsPlayer::playText(const Record &record, int type)
{
    switch (type) {
    case U_WMR_TEXTOUT:
        text(record);
        break;
    case U_WMR_EXTTEXTOUT:
        extText(record);
        break;
    default:
        return false;
    }
    return true;
}

// Modes, colours and the saved states of the device context.
bool WindowsPlayer::playState(const Record &record, int type)
{
    const char *c = record.data();
    Device &d = m_device;
    switch (type) {
    case U_WMR_SETBKCOLOR: {
        U_COLORREF colour{};
        if (U_WMRSETBKCOLOR_get(c, &colour) != 0)
            d.setBackgroundColour(colourRef(colour));
        break;
    }
    case U_WMR_SETTEXTCOLOR: {
        U_COLORREF colour{};
        if (U_WMRSETTEXTCOLOR_get(c, &colour) != 0)
            d.setTextColour(colourRef(colour));
        break;
    }
    case U_WMR_SETBKMODE: {
        uint16_t mode = 0;
        if (U_WMRSETBKMODE_get(c, &mode) != 0)
            d.setBackgroundOpaque(mode == U_OPAQUE);
        break;
    }
    case U_WMR_SETROP2: {
        uint16_t mode = 0;
        if (U_WMRSETROP2_get(c, &mode) != 0)
            d.setRop2(mode);
        break;
    }
    case U_WMR_SETPOLYFILLMODE: {
        uint16_t mode = 0;
        if (U_WMRSETPOLYFILLMODE_get(c, &mode) != 0)
            d.setPolyFillWinding(mode == U_WINDING);
        break;
    }
    case U_WMR_SETTEXTCHAREXTRA: {
        uint16_t extra = 0;
        // Read as signed, so a negative extra spacing keeps its sign.
        if (U_WMRSETTEXTCHAREXTRA_get(c, &extra) != 0)
            d.setTextCharExtra(int16_t(extra));
        break;
    }
    case U_WMR_SETTEXTALIGN: {
        uint16_t align = 0;
        if (U_WMRSETTEXTALIGN_get(c, &align) != 0)
            d.setTextAlign(align);
        break;
    }
    case U_WMR_SAVEDC:
        d.save();
        break;
    case U_WMR_RESTOREDC: {
        int16_t which = 0;
        // The signed index passes to Device::restore exactly as the record gives it.
        if (U_WMRRESTOREDC_get(c, &which) != 0)
            d.restore(which);
        break;
    }
    default:
        return false;
    }
    return true;
}

// Hands the record to each family in turn. The && chain stops at the first family that claims it,
// and a record that no family claims is skipped without ending play. Only the end record returns
// false.
bool WindowsPlayer::play(const Record &record)
{
    const char *c = record.data();
    const int type = U_WMRTYPE(c);
    if (type == U_WMR_EOF)
        return false;
    // Each family's switch says whether the record is one of its own.
    if (!playLines(record, type) && !playShapes(record, type) && !playBitmaps(record, type) &&
        !playText(record, type) && !playState(record, type) && !playMapping(record, type) &&
        !playClip(record, type) && !playPensBrushesFonts(record, type))
        playObjects(record, type);
    return true;
}

} // namespace

void playWindowsMetafile(const QByteArray &bytes, QPainter &painter, QSize pixels,
                         QPoint surfaceOrigin)
{
    // The played copy gets zero padding, while end marks the real bytes. The record walk is
    // bounded by end, and the library's fixed reads may run into the padding.
    QByteArray padded = bytes;
    padded.append(QByteArray(padding, '\0'));
    const char *data = padded.constData();
    const char *end = data + bytes.size();
    U_WMRPLACEABLE placeable{};
    U_WMRHEADER header{};
    const int headerBytes = wmfheader_get(data, end, &placeable, &header);
    // Only a placeable file is played, which is the only kind of Windows metafile the metafile
    // picture accepts.
    if (headerBytes == 0 || placeable.Key != 0x9AC6CDD7)
        return;

    const QRectF bounds = box(placeable.Dst);
    // The frame fills the pixels. The second size is the placeable header's units per inch divided
    // by 25.4, that is units per millimetre. The last argument grows with the file: 2^26 plus 32
    // for each byte, so a 10 000-byte file gives 67 108 864 + 320 000.
    Device device(painter, QRectF(QPointF(0, 0), QSizeF(pixels)), pixels,
                  QSizeF(placeable.Inch / 25.4, placeable.Inch / 25.4),
                  (qint64(1) << 26) + qint64(bytes.size()) * 32);
    // As the system's player is called: the picture's bounds in logical units are the window,
    // the target the viewport; the records' own window settings replace the bounds.
    device.setSurfaceOrigin(surfaceOrigin);
    device.setMapMode(8);
    device.setWindowOrigin(bounds.topLeft());
    device.setWindowExtent(bounds.size());
    device.setViewportExtent(QSizeF(pixels));
    // The table gets the header's object count plus 256 slots, up to 65536. A header announcing 10
    // objects, for example, gives 266 slots.
    device.setTableSize(std::min<quint32>(quint32(header.nObjects) + 256, 65536));

    WindowsPlayer player(device);
    const char *at = data + headerBytes;
    // A record header must fit before the record is read. A size of 0 means the record does not
    // fit within end, and play stops there.
    while (at + U_SIZE_METARECORD <= end) {
        const std::size_t size = U_WMRRECSAFE_get(at, end);
        if (size == 0)
            break;
        // Play ends at the end record. Records that draw nothing are simply stepped over.
        if (!player.play(Record(at, size)))
            break;
        at += size;
    }
}

} // namespace platform
