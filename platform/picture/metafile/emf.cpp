// The enhanced metafile's records, read with libuemf's record structures and checked with its
// U_emf_record_safe, drawn through our device context.
#include "platform/picture/metafile/device.h"
#include "platform/picture/metafile/player.h"
#include "platform/picture/metafile/uemf.h"
#include "platform/picture/raster.h"

#include <QPainter>
#include <QtEndian>

#include <cmath>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <uemf_safe.h>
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

// An object index with this high bit set names a stock object; the select records clear the bit
// and pass the rest to selectStockObject, so 0x80000005 becomes stock object 5.
constexpr quint32 stockFlag = 0x80000000;

// One record, its size already checked against the file.
class Record : public metafile::RecordBytes
{
public:
    using RecordBytes::RecordBytes;

    // The record as its structure; U_emf_record_safe has checked that its fixed part is there
    // (a structure's last array member may hold fewer items than its declaration).
    template <typename T> const T *as() const { return reinterpret_cast<const T *>(data()); }

    // Builds a Dib from two views into the record's own bytes: the bitmap info and the pixel bits,
    // each at an offset counted from the record's start. It returns an empty Dib when the header
    // size is zero or when holdsBytes rejects either range. The views do not own the bytes, so a
    // Dib is usable only while the record's buffer lives. A usage of U_DIB_PAL_COLORS marks the
    // colour table as palette indices rather than colours.
    Dib dib(quint32 offBmi, quint32 cbBmi, quint32 offBits, quint32 cbBits, quint32 usage) const
    {
        if (cbBmi == 0 || !holdsBytes(offBmi, cbBmi) || !holdsBytes(offBits, cbBits))
            return {};
        Dib dib;
        dib.header = QByteArrayView(data() + offBmi, qsizetype(cbBmi));
        dib.bits = QByteArrayView(data() + offBits, qsizetype(cbBits));
        dib.paletteIndices = usage == U_DIB_PAL_COLORS;
        return dib;
    }
};

// Converts count points in order through metafile::point, which is called with both 32-bit and
// 16-bit point types here. It does no bounds check of its own, so every caller first checks the
// array with holds.
template <typename P> QPolygonF points(const P *p, quint32 count)
{
    QPolygonF result;
    result.reserve(qsizetype(count));
    for (quint32 i = 0; i < count; ++i)
        result.append(point(p[i]));
    return result;
}

// Polylines and polygons of either point size: the point array after the count.
template <typename P>
std::optional<QPolygonF> pointsOf(const Record &record, quint32 count, const P *p)
{
    // For example, 3 points of U_POINT16 need 12 bytes from p. When holds rejects them, the caller
    // draws nothing for the record.
    if (!record.holds(p, count, sizeof(P)))
        return std::nullopt;
    return points(p, count);
}

// The record is laid out as nPolys counts right after the fixed part, then total points; polygon i
// takes the next counts[i] points. For total 5 and counts {3, 2}, it yields polygons of 3 and 2
// points. For counts {3, 3}, the second count exceeds the 2 points left, so the whole record is
// dropped. Because used never exceeds total, total - used cannot wrap.
template <typename R, typename P>
std::optional<std::vector<QPolygonF>> polysOf(const Record &record, const R *r, quint32 nPolys,
                                              quint32 total)
{
    const U_POLYCOUNTS *counts = r->aPolyCounts;
    if (!record.holds(counts, nPolys, sizeof(U_POLYCOUNTS)))
        return std::nullopt;
    const P *p = reinterpret_cast<const P *>(counts + nPolys);
    if (!record.holds(p, total, sizeof(P)))
        return std::nullopt;
    std::vector<QPolygonF> result;
    result.reserve(nPolys);
    quint64 used = 0;
    for (quint32 i = 0; i < nPolys; ++i) {
        if (counts[i] > total - used)
            return std::nullopt;
        result.push_back(points(p + used, counts[i]));
        used += counts[i];
    }
    return result;
}

// Reads an RGNDATA header followed by nCount rectangles. Any size failure gives an empty region
// rather than a partial one.
Region regionOf(const Record &record, const U_RGNDATA *data, quint32 cbRgnData)
{
    Region region;
    if (!record.holds(data, cbRgnData, 1) || cbRgnData < sizeof(U_RGNDATAHEADER))
        return region;
    const quint32 count = data->rdh.nCount;
    // The rectangles must fit in the bytes after the header; dividing, rather than multiplying
    // nCount, keeps a huge count from overflowing. For example, room for exactly three rectangles
    // admits a count of at most 3.
    if (count > (cbRgnData - sizeof(U_RGNDATAHEADER)) / sizeof(U_RECTL))
        return region;
    const U_RECTL *rects = data->Buffer;
    for (quint32 i = 0; i < count; ++i) {
        const U_RECTL &r = rects[i];
        // A RECTL's right and bottom are exclusive while a QRect's corners are inclusive, so
        // (0,0,10,5) becomes a 10 by 5 rect. An empty or inverted rectangle is invalid and is
        // skipped.
        const QRect rect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
        if (rect.isValid())
            region.region += rect;
    }
    return region;
}

// A pen of the old kind has a style and no more: GDI drops the type, end cap and join bits
// that some writers add, and draws one wider than a pixel with round ends and joins.
Pen penOf(const U_LOGPEN &logPen)
{
    Pen pen;
    pen.style = logPen.lopnStyle & U_PS_STYLE_MASK;
    // Only the x of lopnWidth is used; its y is ignored.
    pen.width = logPen.lopnWidth.x;
    pen.colour = colourRef(logPen.lopnColor);
    return pen;
}

// Copies the LOGFONT fields one for one into a Font. The face name ends at its first zero or at
// U_LF_FACESIZE units, whichever comes first, so a name that fills the array with no terminator
// still stays in bounds.
Font fontOf(const U_LOGFONT &lf)
{
    Font font;
    font.height = lf.lfHeight;
    font.width = lf.lfWidth;
    font.escapement = lf.lfEscapement;
    font.weight = lf.lfWeight;
    font.italic = lf.lfItalic != 0;
    font.underline = lf.lfUnderline != 0;
    font.strikeOut = lf.lfStrikeOut != 0;
    font.charset = lf.lfCharSet;
    font.pitchAndFamily = lf.lfPitchAndFamily;
    qsizetype length = 0;
    while (length < U_LF_FACESIZE && lf.lfFaceName[length] != 0)
        ++length;
    font.face = QString::fromUtf16(reinterpret_cast<const char16_t *>(lf.lfFaceName), length);
    return font;
}

// QTransform takes its six values in the same order as XFORM, so a point maps to x' = x*eM11 +
// y*eM21 + eDx and y' = x*eM12 + y*eM22 + eDy.
QTransform transformOf(const U_XFORM &x)
{
    return QTransform(x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy);
}

// A bitmap whose fourth byte is its alpha, premultiplied as AlphaBlend takes it.
QImage alphaImage(Device &device, const Dib &dib)
{
    // The header is copied out with memcpy because the view into the record may not be aligned for
    // the structure.
    if (dib.header.size() < qsizetype(sizeof(U_BITMAPINFOHEADER)))
        return {};
    U_BITMAPINFOHEADER info;
    std::memcpy(&info, dib.header.data(), sizeof info);
    const int32_t width = info.biWidth;
    const int32_t height = info.biHeight;
    const uint32_t bitCount = info.biBitCount;
    const uint32_t compression = info.biCompression;
    // Masks that name the usual places of red, green and blue leave the fourth byte to alpha
    // as plain bits do; the system writes its 32-bit bitmaps so.
    const bool usualMasks =
        compression == U_BI_BITFIELDS &&
        dib.header.size() >= qsizetype(sizeof(U_BITMAPINFOHEADER) + 12) &&
        qFromLittleEndian<quint32>(dib.header.data() + sizeof(U_BITMAPINFOHEADER)) == 0xFF0000 &&
        qFromLittleEndian<quint32>(dib.header.data() + sizeof(U_BITMAPINFOHEADER) + 4) == 0xFF00 &&
        qFromLittleEndian<quint32>(dib.header.data() + sizeof(U_BITMAPINFOHEADER) + 8) == 0xFF;
    // Only 32-bit bitmaps are taken, either uncompressed or with the usual masks, with a positive
    // width and a nonzero height. Anything else returns null, and the AlphaBlend record then falls
    // back to decodeDib.
    if (bitCount != 32 || (compression != U_BI_RGB && !usualMasks) || width <= 0 || height == 0 ||
        height == INT32_MIN)
        return {};
    // A negative height means the rows are stored top down; the row count is its magnitude either
    // way.
    const qint64 rows = std::abs(qint64(height));
    // For width 10 and height -4 there are 4 rows, which need at least 160 bytes of bits. The
    // image is also refused when pictureTooLarge says so or when device.chargePixels refuses 40
    // pixels.
    if (pictureTooLarge(width, rows) || qint64(dib.bits.size()) < qint64(width) * rows * 4 ||
        !device.chargePixels(qint64(width) * rows))
        return {};
    char *rgba = nullptr;
    // The last argument is true when the height is positive, because a positive height stores the
    // bottom row first. The buffer DIB_to_RGBA returns is released with std::free on failure and
    // again after copying.
    if (DIB_to_RGBA(dib.bits.data(), nullptr, 0, &rgba, width, int(rows), 32, 0, height > 0) != 0 ||
        rgba == nullptr) {
        std::free(rgba);
        return {};
    }
    // This QImage only wraps the rgba buffer, so copy() gives the returned image its own pixels
    // before the buffer is freed.
    QImage image(reinterpret_cast<const uchar *>(rgba), width, int(rows), width * 4,
                 QImage::Format_RGBA8888_Premultiplied);
    QImage copy = image.copy();
    std::free(rgba);
    return copy;
}

// Turns each checked record into calls on a Device. The player keeps no drawing state of its own:
// the object table, paths, clipping and mapping all live in the device it refers to, which must
// outlive the player.
class EnhancedPlayer
{
public:
    EnhancedPlayer(Device &device) : m_device(device) {}

    // False at the end-of-file record.
    bool play(const Record &record);

private:
    // Each plays the records of one family and says whether the record was one of them.
    bool playLines(const Record &record, quint32 type);
    bool playShapes(const Record &record, quint32 type);
    bool playPensBrushesFonts(const Record &record, quint32 type);
    bool playObjects(const Record &record, quint32 type);
    bool playMapping(const Record &record, quint32 type);
    bool playClipAndPath(const Record &record, quint32 type);
    bool playBitmaps(const Record &record, quint32 type);
    bool playText(const Record &record, quint32 type);
    bool playState(const Record &record, quint32 type);
    void text(const Record &record, bool wide);
    void smallText(const Record &record);

    Device &m_device;
};

// The A and W records share this layout, so both are read through U_EMREXTTEXTOUTW. After the
// fixed U_EMRTEXT comes a rectangle, absent when U_ETO_NO_RECT is set, and then the offset of the
// spacing array. Because the rectangle may be missing, the code walks after by hand instead of
// using fixed fields. offString and offDx are counted from the record's start.
void EnhancedPlayer::text(const Record &record, bool wide)
{
    const auto *r = record.as<U_EMREXTTEXTOUTW>();
    if (r == nullptr)
        return;
    const U_EMRTEXT &t = r->emrtext;
    const quint32 options = t.fOptions;
    const char *after = reinterpret_cast<const char *>(&t) + sizeof(U_EMRTEXT);
    QRectF rect;
    if ((options & U_ETO_NO_RECT) == 0) {
        if (!record.holds(after, 1, sizeof(U_RECTL)))
            return;
        U_RECTL rcl;
        std::memcpy(&rcl, after, sizeof rcl);
        rect = box(rcl);
        after += sizeof(U_RECTL);
    }
    if (!record.holds(after, 1, sizeof(quint32)))
        return;
    quint32 offDx = 0;
    std::memcpy(&offDx, after, sizeof offDx);
    const quint32 chars = t.nChars;
    const quint32 unit = wide ? 2 : 1;
    // A character count larger than the whole record cannot fit, and rejecting it first keeps
    // chars * unit small. A failing check drops the whole record.
    if (chars > record.size() || !record.holdsBytes(t.offString, quint64(chars) * unit))
        return;
    std::vector<qreal> dx;
    // With U_ETO_PDY each spacing entry is an x,y pair, so only every other value is read. For
    // example, 3 characters need 24 bytes, and x values are read at offDx, offDx+8 and offDx+16.
    const quint32 step = (options & U_ETO_PDY) != 0 ? 2 : 1;
    // When the spacing array is absent or does not fit, dx stays empty and the text is still drawn
    // with the font's own advances.
    if (offDx != 0 && record.holdsBytes(offDx, quint64(chars) * 4 * step)) {
        dx.reserve(chars);
        for (quint32 i = 0; i < chars; ++i) {
            qint32 v = 0;
            std::memcpy(&v, record.data() + offDx + quint64(i) * 4 * step, 4);
            dx.push_back(v);
        }
    }
    QString string;
    if (wide) {
        // The UTF-16 text is copied into a vector because offString need not be 2-byte aligned.
        std::vector<char16_t> utf16(chars);
        if (chars != 0)
            std::memcpy(utf16.data(), record.data() + t.offString, std::size_t(chars) * 2);
        string = QString::fromUtf16(utf16.data(), qsizetype(chars));
    } else {
        // Narrow text is turned into characters by the device, which also receives the spacing
        // list.
        string =
            m_device.decode(QByteArrayView(record.data() + t.offString, qsizetype(chars)), &dx);
    }
    // A text of 16-bit glyph indices has no characters to show with our fonts.
    if ((options & U_ETO_GLYPH_INDEX) != 0)
        string.clear();
    // The rectangle is empty when the record carried none.
    m_device.text(point(t.ptlReference), string, dx, options, rect);
}

// SMALLTEXTOUT has no offsets: the optional rectangle and then the characters follow the fixed
// structure directly. With U_ETO_SMALL_CHARS each character is one byte decoded by the device;
// otherwise each is a UTF-16 unit. The record carries no spacing array, so an empty one is passed.
void EnhancedPlayer::smallText(const Record &record)
{
    const auto *r = record.as<U_EMRSMALLTEXTOUT>();
    if (r == nullptr)
        return;
    const quint32 options = r->fuOptions;
    quint64 offset = sizeof(U_EMRSMALLTEXTOUT);
    QRectF rect;
    if ((options & U_ETO_NO_RECT) == 0) {
        if (!record.holdsBytes(offset, sizeof(U_RECTL)))
            return;
        U_RECTL rcl;
        std::memcpy(&rcl, record.data() + offset, sizeof rcl);
        rect = box(rcl);
        offset += sizeof(U_RECTL);
    }
    const quint32 chars = r->cChars;
    const bool small = (options & U_ETO_SMALL_CHARS) != 0;
    if (chars > record.size() || !record.holdsBytes(offset, quint64(chars) * (small ? 1 : 2)))
        return;
    QString string;
    if (small) {
        string = m_device.decode(QByteArrayView(record.data() + offset, qsizetype(chars)));
    } else {
        std::vector<char16_t> utf16(chars);
        if (chars != 0)
            std::memcpy(utf16.data(), record.data() + offset, std::size_t(chars) * 2);
        string = QString::fromUtf16(utf16.data(), qsizetype(chars));
    }
    m_device.text(point(r->Dest), string, {}, options, rect);
}

// Lines, polylines, polygons and Bézier curves, from the current position or not.
bool EnhancedPlayer::playLines(const Record &record, quint32 type)
{
    Device &d = m_device;
    switch (type) {
    case U_EMR_POLYBEZIER:
    case U_EMR_POLYGON:
    case U_EMR_POLYLINE:
    case U_EMR_POLYBEZIERTO:
    case U_EMR_POLYLINETO: {
        // The five 32-bit point records share the U_EMRPOLYLINE layout, a count followed by
        // points, and differ only in which device call draws them.
        const auto *r = record.as<U_EMRPOLYLINE>();
        const auto p = r ? pointsOf(record, r->cptl, r->aptl) : std::nullopt;
        if (!p)
            break;
        if (type == U_EMR_POLYBEZIER)
            d.polyBezier(*p);
        else if (type == U_EMR_POLYGON)
            d.polygon(*p);
        else if (type == U_EMR_POLYLINE)
            d.polyline(*p);
        else if (type == U_EMR_POLYBEZIERTO)
            d.polyBezierTo(*p);
        else
            d.polylineTo(*p);
        break;
    }
    case U_EMR_POLYBEZIER16:
    case U_EMR_POLYGON16:
    case U_EMR_POLYLINE16:
    case U_EMR_POLYBEZIERTO16:
    case U_EMR_POLYLINETO16: {
        // The 16-bit variants share U_EMRPOLYLINE16 and go to the same device calls, so the device
        // sees one kind of polygon.
        const auto *r = record.as<U_EMRPOLYLINE16>();
        const auto p = r ? pointsOf(record, r->cpts, r->apts) : std::nullopt;
        if (!p)
            break;
        if (type == U_EMR_POLYBEZIER16)
            d.polyBezier(*p);
        else if (type == U_EMR_POLYGON16)
            d.polygon(*p);
        else if (type == U_EMR_POLYLINE16)
            d.polyline(*p);
        else if (type == U_EMR_POLYBEZIERTO16)
            d.polyBezierTo(*p);
        else
            d.polylineTo(*p);
        break;
    }
    case U_EMR_POLYPOLYLINE:
    case U_EMR_POLYPOLYGON: {
        // Only the point type differs between this case and the next; polysOf validates the counts
        // and the points together.
        const auto *r = record.as<U_EMRPOLYPOLYLINE>();
        const auto polys =
            r ? polysOf<U_EMRPOLYPOLYLINE, U_POINTL>(record, r, r->nPolys, r->cptl) : std::nullopt;
        if (polys)
            type == U_EMR_POLYPOLYGON ? d.polyPolygon(*polys) : d.polyPolyline(*polys);
        break;
    }
    case U_EMR_POLYPOLYLINE16:
    case U_EMR_POLYPOLYGON16: {
        const auto *r = record.as<U_EMRPOLYPOLYLINE16>();
        const auto polys =
            r ? polysOf<U_EMRPOLYPOLYLINE16, U_POINT16>(record, r, r->nPolys, r->cpts)
              : std::nullopt;
        if (polys)
            type == U_EMR_POLYPOLYGON16 ? d.polyPolygon(*polys) : d.polyPolyline(*polys);
        break;
    }
    // In a PolyDraw record, one type byte per point follows the point array, so the types pointer
    // is found only after count is known.
    case U_EMR_POLYDRAW:
    case U_EMR_POLYDRAW16: {
        QPolygonF p;
        const quint8 *types = nullptr;
        quint32 count = 0;
        if (type == U_EMR_POLYDRAW) {
            const auto *r = record.as<U_EMRPOLYDRAW>();
            if (r == nullptr || !record.holds(r->aptl, r->cptl, sizeof(U_POINTL)))
                break;
            count = r->cptl;
            p = points(r->aptl, count);
            types = reinterpret_cast<const quint8 *>(r->aptl + count);
        } else {
            const auto *r = record.as<U_EMRPOLYDRAW16>();
            if (r == nullptr || !record.holds(r->apts, r->cpts, sizeof(U_POINT16)))
                break;
            count = r->cpts;
            p = points(r->apts, count);
            types = reinterpret_cast<const quint8 *>(r->apts + count);
        }
        // A record whose type bytes do not fit is dropped even though its points did.
        if (!record.holds(types, count, 1))
            break;
        // The type bytes are copied into a vector, so the device holds no pointer into the record.
        d.polyDraw(p, std::vector<quint8>(types, types + count));
        break;
    }
    case U_EMR_MOVETOEX:
        // MoveToEx and LineTo have only fixed fields, so the check by U_emf_record_safe in play is
        // all they need.
        d.moveTo(point(record.as<U_EMRMOVETOEX>()->ptl));
        break;
    case U_EMR_LINETO:
        d.lineTo(point(record.as<U_EMRLINETO>()->ptl));
        break;
    default:
        // Returning false lets play offer the record to the next family.
        return false;
    }
    return true;
}

// Rectangles, ellipses, arcs and single pixels.
bool EnhancedPlayer::playShapes(const Record &record, quint32 type)
{
    Device &d = m_device;
    switch (type) {
    // Each shape record has only fixed fields, so its structure is read directly after the check
    // in play.
    case U_EMR_SETPIXELV: {
        const auto *r = record.as<U_EMRSETPIXELV>();
        d.setPixel(point(r->ptlPixel), colourRef(r->crColor));
        break;
    }
    case U_EMR_ANGLEARC: {
        const auto *r = record.as<U_EMRANGLEARC>();
        d.angleArc(point(r->ptlCenter), r->nRadius, r->eStartAngle, r->eSweepAngle);
        break;
    }
    case U_EMR_ELLIPSE:
        d.ellipse(box(record.as<U_EMRELLIPSE>()->rclBox));
        break;
    case U_EMR_RECTANGLE:
        d.rectangle(box(record.as<U_EMRRECTANGLE>()->rclBox));
        break;
    case U_EMR_ROUNDRECT: {
        const auto *r = record.as<U_EMRROUNDRECT>();
        d.roundRectangle(box(r->rclBox), QSizeF(r->szlCorner.cx, r->szlCorner.cy));
        break;
    }
    case U_EMR_ARC:
    case U_EMR_CHORD:
    case U_EMR_PIE:
    // These four records share U_EMRARC's layout: a bounding box and the start and end points that
    // set the arc's angles.
    case U_EMR_ARCTO: {
        const auto *r = record.as<U_EMRARC>();
        const QRectF b = box(r->rclBox);
        if (type == U_EMR_ARC)
            d.arc(b, point(r->ptlStart), point(r->ptlEnd));
        else if (type == U_EMR_CHORD)
            d.chord(b, point(r->ptlStart), point(r->ptlEnd));
        else if (type == U_EMR_PIE)
            d.pie(b, point(r->ptlStart), point(r->ptlEnd));
        else
            d.arcTo(b, point(r->ptlStart), point(r->ptlEnd));
        break;
    }
    default:
        return false;
    }
    return true;
}

// The objects that draw: pens, brushes and fonts, created into the object table.
bool EnhancedPlayer::playPensBrushesFonts(const Record &record, quint32 type)
{
    Device &d = m_device;
    switch (type) {
    case U_EMR_CREATEPEN: {
        const auto *r = record.as<U_EMRCREATEPEN>();
        d.createObject(r->ihPen, penOf(r->lopn));
        break;
    }
    // A cosmetic pen has width 0 here whatever elpWidth says; only a pen with U_PS_GEOMETRIC takes
    // its width from the record.
    case U_EMR_EXTCREATEPEN: {
        const auto *r = record.as<U_EMREXTCREATEPEN>();
        const U_EXTLOGPEN &elp = r->elp;
        Pen pen;
        pen.style = elp.elpPenStyle;
        pen.width = (elp.elpPenStyle & U_PS_GEOMETRIC) != 0 ? double(elp.elpWidth) : 0.0;
        pen.colour = colourRef(elp.elpColor);
        // A null brush makes the pen draw nothing; only the style bits are replaced with
        // U_PS_NULL, so the type, cap and join bits stay.
        if (elp.elpBrushStyle == U_BS_NULL)
            pen.style = (pen.style & ~quint32(U_PS_STYLE_MASK)) | U_PS_NULL;
        const quint32 entries = elp.elpNumEntries;
        // The user dash lengths are kept only when holds accepts the whole array, and at most 64
        // are used. Otherwise the pen is created without dashes.
        if (record.holds(elp.elpStyleEntry, entries, sizeof(U_STYLEENTRY))) {
            for (quint32 i = 0; i < std::min<quint32>(entries, 64); ++i)
                pen.dashes.append(elp.elpStyleEntry[i]);
        }
        d.createObject(r->ihPen, pen);
        break;
    }
    case U_EMR_CREATEBRUSHINDIRECT: {
        const auto *r = record.as<U_EMRCREATEBRUSHINDIRECT>();
        Brush brush;
        brush.colour = colourRef(r->lb.lbColor);
        // Styles other than null and hatched leave brush.style as Brush sets it by default.
        switch (r->lb.lbStyle) {
        case U_BS_NULL:
            brush.style = Brush::Null;
            break;
        case U_BS_HATCHED:
            brush.style = Brush::Hatched;
            // Hatch values above 6 are clamped to 6.
            brush.hatch = int(std::min<quint32>(r->lb.lbHatch, 6));
            break;
        default:
            break;
        }
        d.createObject(r->ihBrush, brush);
        break;
    }
    case U_EMR_CREATEMONOBRUSH:
    // The mono and DIB pattern brushes share this layout; the only difference is the monochrome
    // flag.
    case U_EMR_CREATEDIBPATTERNBRUSHPT: {
        const auto *r = record.as<U_EMRCREATEDIBPATTERNBRUSHPT>();
        Brush brush;
        brush.style = Brush::Pattern;
        brush.pattern =
            d.decodeDib(record.dib(r->offBmi, r->cbBmi, r->offBits, r->cbBits, r->iUsage));
        brush.monochrome = type == U_EMR_CREATEMONOBRUSH;
        // A pattern that fails to decode leaves a solid brush in the record's slot, so later
        // selects of that index still find a brush.
        if (brush.pattern.isNull())
            brush.style = Brush::Solid;
        d.createObject(r->ihBrush, brush);
        break;
    }
    case U_EMR_EXTCREATEFONTINDIRECTW: {
        // The structure is cast without as because only its LOGFONT part is required: holdsBytes
        // checks just the LOGFONT at elfw, not the larger structure that may follow it.
        const auto *r = reinterpret_cast<const U_EMREXTCREATEFONTINDIRECTW *>(record.data());
        if (!record.holdsBytes(offsetof(U_EMREXTCREATEFONTINDIRECTW, elfw), sizeof(U_LOGFONT)))
            break;
        d.createObject(r->ihFont, fontOf(r->elfw.elfLogFont));
        break;
    }
    default:
        return false;
    }
    return true;
}

// Selecting and deleting objects, and palettes.
bool EnhancedPlayer::playObjects(const Record &record, quint32 type)
{
    Device &d = m_device;
    switch (type) {
    case U_EMR_SELECTOBJECT: {
        // A stock index goes to selectStockObject with its flag cleared; any other index selects
        // from the object table.
        const quint32 object = record.as<U_EMRSELECTOBJECT>()->ihObject;
        (object & stockFlag) != 0 ? d.selectStockObject(object & ~stockFlag)
                                  : d.selectObject(object);
        break;
    }
    case U_EMR_DELETEOBJECT:
        d.deleteObject(record.as<U_EMRDELETEOBJECT>()->ihObject);
        break;
    case U_EMR_CREATEPALETTE: {
        // Each palette entry is four bytes, red, green, blue and a flag byte; the flag byte is not
        // used.
        const auto *r = reinterpret_cast<const U_EMRCREATEPALETTE *>(record.data());
        const quint32 count = r->lgpl.palNumEntries;
        if (!record.holds(r->lgpl.palPalEntry, count, sizeof(U_LOGPLTNTRY)))
            break;
        Palette palette;
        const auto *bytes = reinterpret_cast<const quint8 *>(r->lgpl.palPalEntry);
        for (quint32 i = 0; i < count; ++i)
            palette.entries.append(qRgb(bytes[i * 4], bytes[i * 4 + 1], bytes[i * 4 + 2]));
        d.createObject(r->ihPal, palette);
        break;
    }
    case U_EMR_SETPALETTEENTRIES: {
        const auto *r = record.as<U_EMRSETPALETTEENTRIES>();
        // The new colours are handed to the device with iStart, the index of the first entry they
        // replace in palette ihPal.
        if (r == nullptr || !record.holds(r->aPalEntries, r->cEntries, sizeof(U_LOGPLTNTRY)))
            break;
        QList<QRgb> entries;
        const auto *bytes = reinterpret_cast<const quint8 *>(r->aPalEntries);
        for (quint32 i = 0; i < r->cEntries; ++i)
            entries.append(qRgb(bytes[i * 4], bytes[i * 4 + 1], bytes[i * 4 + 2]));
        d.setPaletteEntries(r->ihPal, r->iStart, entries);
        break;
    }
    case U_EMR_SELECTPALETTE: {
        // A palette index with the stock bit selects a stock object, as SELECTOBJECT does.
        const quint32 index = record.as<U_EMRSELECTPALETTE>()->ihPal;
        (index & stockFlag) != 0 ? d.selectStockObject(index & ~stockFlag) : d.selectPalette(index);
        break;
    }
    default:
        return false;
    }
    return true;
}

// The mapping from logical units to the frame: map mode, window, viewport, world transform.
bool EnhancedPlayer::playMapping(const Record &record, quint32 type)
{
    Device &d = m_device;
    switch (type) {
    case U_EMR_SETWINDOWEXTEX:
    case U_EMR_SETVIEWPORTEXTEX: {
        // The window and viewport extent records share one layout, so a single cast serves both;
        // only the target differs.
        const auto *r = record.as<U_EMRSETWINDOWEXTEX>();
        const QSizeF extent(r->szlExtent.cx, r->szlExtent.cy);
        type == U_EMR_SETWINDOWEXTEX ? d.setWindowExtent(extent) : d.setViewportExtent(extent);
        break;
    }
    case U_EMR_SETWINDOWORGEX:
    case U_EMR_SETVIEWPORTORGEX: {
        const auto *r = record.as<U_EMRSETWINDOWORGEX>();
        type == U_EMR_SETWINDOWORGEX ? d.setWindowOrigin(point(r->ptlOrigin))
                                     : d.setViewportOrigin(point(r->ptlOrigin));
        break;
    }
    case U_EMR_SCALEVIEWPORTEXTEX:
    case U_EMR_SCALEWINDOWEXTEX: {
        // The numerators and denominators are passed as they stand, and any zero denominator is
        // left to the device.
        const auto *r = record.as<U_EMRSCALEVIEWPORTEXTEX>();
        if (type == U_EMR_SCALEWINDOWEXTEX)
            d.scaleWindowExtent(r->xNum, r->xDenom, r->yNum, r->yDenom);
        else
            d.scaleViewportExtent(r->xNum, r->xDenom, r->yNum, r->yDenom);
        break;
    }
    case U_EMR_SETMAPMODE:
        d.setMapMode(int(record.as<U_EMRSETMAPMODE>()->iMode));
        break;
    case U_EMR_SETWORLDTRANSFORM:
        d.setWorldTransform(transformOf(record.as<U_EMRSETWORLDTRANSFORM>()->xform));
        break;
    case U_EMR_MODIFYWORLDTRANSFORM: {
        const auto *r = record.as<U_EMRMODIFYWORLDTRANSFORM>();
        // iMode tells the device how the given transform combines with the current world
        // transform.
        d.modifyWorldTransform(transformOf(r->xform), int(r->iMode));
        break;
    }
    default:
        return false;
    }
    return true;
}

// Clipping, paths and the records that paint a region.
bool EnhancedPlayer::playClipAndPath(const Record &record, quint32 type)
{
    Device &d = m_device;
    switch (type) {
    case U_EMR_OFFSETCLIPRGN:
        d.offsetClipRegion(point(record.as<U_EMROFFSETCLIPRGN>()->ptlOffset));
        break;
    case U_EMR_EXCLUDECLIPRECT:
        d.excludeClipRect(box(record.as<U_EMREXCLUDECLIPRECT>()->rclClip));
        break;
    case U_EMR_INTERSECTCLIPRECT:
        d.intersectClipRect(box(record.as<U_EMRINTERSECTCLIPRECT>()->rclClip));
        break;
    // The path records carry no data beyond their type, and each maps to a single device call.
    case U_EMR_BEGINPATH:
        d.beginPath();
        break;
    case U_EMR_ENDPATH:
        d.endPath();
        break;
    case U_EMR_CLOSEFIGURE:
        d.closeFigure();
        break;
    case U_EMR_FILLPATH:
        d.fillPath();
        break;
    case U_EMR_STROKEANDFILLPATH:
        d.strokeAndFillPath();
        break;
    case U_EMR_STROKEPATH:
        d.strokePath();
        break;
    case U_EMR_FLATTENPATH:
        d.flattenPath();
        break;
    case U_EMR_WIDENPATH:
        d.widenPath();
        break;
    case U_EMR_ABORTPATH:
        d.abortPath();
        break;
    case U_EMR_SELECTCLIPPATH:
        d.selectClipPath(int(record.as<U_EMRSELECTCLIPPATH>()->iMode));
        break;
    case U_EMR_FILLRGN: {
        const auto *r = record.as<U_EMRFILLRGN>();
        // The brush is looked up by its index in the device's object table. If the slot is empty
        // or holds something other than a Brush, the record draws nothing.
        const metafile::Object *o = d.object(r->ihBrush);
        const Brush *brush = o ? std::get_if<Brush>(o) : nullptr;
        if (brush != nullptr)
            d.fillRegion(regionOf(record, r->RgnData, r->cbRgnData), *brush);
        break;
    }
    case U_EMR_FRAMERGN: {
        const auto *r = record.as<U_EMRFRAMERGN>();
        const metafile::Object *o = d.object(r->ihBrush);
        const Brush *brush = o ? std::get_if<Brush>(o) : nullptr;
        if (brush != nullptr)
            d.frameRegion(regionOf(record, r->RgnData, r->cbRgnData), *brush,
                          QSizeF(r->szlStroke.cx, r->szlStroke.cy));
        break;
    }
    case U_EMR_INVERTRGN:
    case U_EMR_PAINTRGN: {
        // The invert and paint records share one layout and differ only in the device call.
        const auto *r = record.as<U_EMRINVERTRGN>();
        const Region region = regionOf(record, r->RgnData, r->cbRgnData);
        type == U_EMR_INVERTRGN ? d.invertRegion(region) : d.paintRegion(region);
        break;
    }
    case U_EMR_EXTSELECTCLIPRGN: {
        const auto *r = record.as<U_EMREXTSELECTCLIPRGN>();
        // A zero size passes a null region, which is distinct from an empty one. The device
        // receives only the mode to apply.
        if (r->cbRgnData == 0) {
            d.selectClipRegion(nullptr, int(r->iMode));
            break;
        }
        const Region region = regionOf(record, r->RgnData, r->cbRgnData);
        d.selectClipRegion(&region, int(r->iMode));
        break;
    }
    default:
        return false;
    }
    return true;
}

// Bitmaps, blits and gradients.
bool EnhancedPlayer::playBitmaps(const Record &record, quint32 type)
{
    Device &d = m_device;
    switch (type) {
    case U_EMR_BITBLT: {
        const auto *r = record.as<U_EMRBITBLT>();
        // BitBlt has no source size, so the source rectangle takes the destination's size.
        const QRectF destination(r->Dest.x, r->Dest.y, r->cDest.x, r->cDest.y);
        d.blit(destination,
               record.dib(r->offBmiSrc, r->cbBmiSrc, r->offBitsSrc, r->cbBitsSrc, r->iUsageSrc),
               QRectF(r->Src.x, r->Src.y, r->cDest.x, r->cDest.y), r->dwRop);
        break;
    }
    case U_EMR_STRETCHBLT:
    case U_EMR_MASKBLT: {
        // A mask blit is drawn as its source alone.
        const auto *r = record.as<U_EMRSTRETCHBLT>();
        const QRectF destination(r->Dest.x, r->Dest.y, r->cDest.x, r->cDest.y);
        const QRectF source = type == U_EMR_STRETCHBLT
                                  ? QRectF(r->Src.x, r->Src.y, r->cSrc.x, r->cSrc.y)
                                  : QRectF(r->Src.x, r->Src.y, r->cDest.x, r->cDest.y);
        const quint32 rop = type == U_EMR_STRETCHBLT ? r->dwRop : (r->dwRop & 0xFFFFFF);
        d.blit(destination,
               record.dib(r->offBmiSrc, r->cbBmiSrc, r->offBitsSrc, r->cbBitsSrc, r->iUsageSrc),
               source, rop);
        break;
    }
    case U_EMR_STRETCHDIBITS: {
        const auto *r = record.as<U_EMRSTRETCHDIBITS>();
        // The DIB records pass true as the last argument to blit, which the plain blits do not.
        d.blit(QRectF(r->Dest.x, r->Dest.y, r->cDest.x, r->cDest.y),
               record.dib(r->offBmiSrc, r->cbBmiSrc, r->offBitsSrc, r->cbBitsSrc, r->iUsageSrc),
               QRectF(r->Src.x, r->Src.y, r->cSrc.x, r->cSrc.y), r->dwRop, true);
        break;
    }
    case U_EMR_SETDIBITSTODEVICE: {
        const auto *r = record.as<U_EMRSETDIBITSTODEVICE>();
        // SetDIBitsToDevice never stretches, so the destination takes the source's size, and it
        // uses a fixed raster operation because the record carries none.
        d.blit(QRectF(r->Dest.x, r->Dest.y, r->cSrc.x, r->cSrc.y),
               record.dib(r->offBmiSrc, r->cbBmiSrc, r->offBitsSrc, r->cbBitsSrc, r->iUsageSrc),
               QRectF(r->Src.x, r->Src.y, r->cSrc.x, r->cSrc.y), 0xCC0020, true);
        break;
    }
    case U_EMR_ALPHABLEND: {
        const auto *r = record.as<U_EMRALPHABLEND>();
        const Dib dib =
            record.dib(r->offBmiSrc, r->cbBmiSrc, r->offBitsSrc, r->cbBitsSrc, r->iUsageSrc);
        QImage image;
        // Only a blend with per-pixel source alpha tries alphaImage. If that fails, or the blend
        // has no per-pixel alpha, the bitmap is decoded as usual. Global is the constant alpha
        // applied on top.
        if (r->Blend.Op == U_AC_SRC_ALPHA)
            image = alphaImage(d, dib);
        if (image.isNull())
            image = d.decodeDib(dib);
        d.alphaBlend(QRectF(r->Dest.x, r->Dest.y, r->cDest.x, r->cDest.y), image,
                     QRectF(r->Src.x, r->Src.y, r->cSrc.x, r->cSrc.y), r->Blend.Global);
        break;
    }
    case U_EMR_TRANSPARENTBLT: {
        const auto *r = record.as<U_EMRTRANSPARENTBLT>();
        d.transparentBlit(
            QRectF(r->Dest.x, r->Dest.y, r->cDest.x, r->cDest.y),
            record.dib(r->offBmiSrc, r->cbBmiSrc, r->offBitsSrc, r->cbBitsSrc, r->iUsageSrc),
            QRectF(r->Src.x, r->Src.y, r->cSrc.x, r->cSrc.y), r->TColor);
        break;
    }
    case U_EMR_GRADIENTFILL: {
        const auto *r = record.as<U_EMRGRADIENTFILL>();
        // The vertices follow the fixed part, then the index groups: 3 per triangle, 2 per
        // rectangle. ulMode must be 0 to 2 once converted to int, so large values that turn
        // negative are refused too.
        const auto *vertex = reinterpret_cast<const U_TRIVERTEX *>(r + 1);
        const quint32 nv = r->nTriVert;
        const quint32 ng = r->nGradObj;
        const int mode = int(r->ulMode);
        if (mode < 0 || mode > 2 || !record.holds(vertex, nv, sizeof(U_TRIVERTEX)))
            break;
        const auto *indices = reinterpret_cast<const quint32 *>(vertex + nv);
        const quint32 perShape = mode == U_GRADIENT_FILL_TRIANGLE ? 3 : 2;
        // For example, 2 rectangles need 4 indices, or 16 bytes; the count is widened to 64 bits
        // first so it cannot overflow.
        if (!record.holds(indices, quint64(ng) * perShape, sizeof(quint32)))
            break;
        std::vector<Device::Vertex> vertices;
        vertices.reserve(nv);
        for (quint32 i = 0; i < nv; ++i) {
            const U_TRIVERTEX &v = vertex[i];
            // Vertex colours are 16 bits per channel, and shifting right by 8 keeps the high byte,
            // so 0xFF00 becomes 255.
            vertices.push_back({QPointF(v.x, v.y), QColor(v.Red >> 8, v.Green >> 8, v.Blue >> 8)});
        }
        std::vector<std::array<quint32, 3>> shapes;
        shapes.reserve(ng);
        for (quint32 i = 0; i < ng; ++i) {
            const quint32 *s = indices + quint64(i) * perShape;
            // Every shape is stored as three indices; a rectangle's unused third index is 0.
            shapes.push_back({s[0], s[1], perShape == 3 ? s[2] : 0});
        }
        d.gradientFill(vertices, shapes, mode);
        break;
    }
    default:
        return false;
    }
    return true;
}

// Text.
bool EnhancedPlayer::playText(const Record &record, quint32 type)
{
    switch (type) {
    case U_EMR_EXTTEXTOUTA:
    case U_EMR_EXTTEXTOUTW:
        // Only the wide record carries UTF-16; the ANSI one goes through the device's decoding.
        text(record, type == U_EMR_EXTTEXTOUTW);
        break;
    case U_EMR_SMALLTEXTOUT:
        smallText(record);
        break;
    default:
        return false;
    }
    return true;
}

// Modes, colours and the saved states of the device context.
bool EnhancedPlayer::playState(const Record &record, quint32 type)
{
    Device &d = m_device;
    switch (type) {
    case U_EMR_SETBKMODE:
        // These records carry a single 32-bit value laid out like SETMAPMODE's, so they are read
        // through U_EMRSETMAPMODE.
        d.setBackgroundOpaque(record.as<U_EMRSETMAPMODE>()->iMode == U_OPAQUE);
        break;
    case U_EMR_SETPOLYFILLMODE:
        d.setPolyFillWinding(record.as<U_EMRSETMAPMODE>()->iMode == U_WINDING);
        break;
    case U_EMR_SETBRUSHORGEX: {
        const U_POINTL &at = record.as<U_EMRSETBRUSHORGEX>()->ptlOrigin;
        d.setBrushOrigin(QPoint(at.x, at.y));
        break;
    }
    case U_EMR_SETROP2:
        d.setRop2(int(record.as<U_EMRSETMAPMODE>()->iMode));
        break;
    case U_EMR_SETTEXTALIGN:
        d.setTextAlign(record.as<U_EMRSETMAPMODE>()->iMode);
        break;
    case U_EMR_SETARCDIRECTION:
        // Any direction other than clockwise is taken as counterclockwise.
        d.setArcDirection(record.as<U_EMRSETARCDIRECTION>()->iArcDirection == U_AD_CLOCKWISE
                              ? metafile::Direction::Clockwise
                              : metafile::Direction::CounterClockwise);
        break;
    case U_EMR_SETMITERLIMIT:
        // The limit is clamped to the range 1 to 100, so 0.5 becomes 1 and 500 becomes 100.
        d.setMiterLimit(std::clamp<double>(record.as<U_EMRSETMITERLIMIT>()->eMiterLimit, 1, 100));
        break;
    case U_EMR_SETTEXTCOLOR:
        d.setTextColour(colourRef(record.as<U_EMRSETTEXTCOLOR>()->crColor));
        break;
    case U_EMR_SETBKCOLOR:
        d.setBackgroundColour(colourRef(record.as<U_EMRSETTEXTCOLOR>()->crColor));
        break;
    case U_EMR_SAVEDC:
        d.save();
        break;
    case U_EMR_RESTOREDC:
        // iRelative is passed unchanged, and the device decides which saved state it names.
        d.restore(record.as<U_EMRRESTOREDC>()->iRelative);
        break;
    default:
        return false;
    }
    return true;
}

bool EnhancedPlayer::play(const Record &record)
{
    // Reading iType before any check is possible because the loop in playEnhancedMetafile only
    // passes records of at least 8 bytes.
    const quint32 type = reinterpret_cast<const U_EMR *>(record.data())->iType;
    switch (type) {
    // Only the end-of-file record stops playback; the header and comments are skipped without
    // drawing.
    case U_EMR_EOF:
        return false;
    case U_EMR_HEADER:
    case U_EMR_COMMENT: // EMF+ and other comments: the plain records draw the picture
        return true;
    default:
        break;
    }
    // libuemf warns on standard error about the types it cannot check; those are not drawn.
    switch (type) {
    case U_EMR_UNDEF69:
    case U_EMR_POLYTEXTOUTA:
    case U_EMR_POLYTEXTOUTW:
    case U_EMR_GLSRECORD:
    case U_EMR_GLSBOUNDEDRECORD:
    case U_EMR_DRAWESCAPE:
    case U_EMR_EXTESCAPE:
    case U_EMR_UNDEF107:
    case U_EMR_FORCEUFIMAPPING:
    case U_EMR_NAMEDESCAPE:
    case U_EMR_COLORCORRECTPALETTE:
    case U_EMR_SETICMPROFILEA:
    case U_EMR_SETICMPROFILEW:
    case U_EMR_UNDEF117:
    case U_EMR_SETLINKEDUFIS:
    case U_EMR_SETTEXTJUSTIFICATION:
    case U_EMR_COLORMATCHTOTARGETW:
        return true;
    default:
        // Types outside libuemf's known range are skipped rather than checked.
        if (type < U_EMR_MIN || type > U_EMR_MAX)
            return true;
        break;
    }
    // A record that fails libuemf's check is skipped, and playback continues with the next one.
    if (U_emf_record_safe(record.data()) == 0)
        return true;

    // Each family's switch says whether the record is one of its own.
    if (!playLines(record, type) && !playShapes(record, type) && !playBitmaps(record, type) &&
        !playText(record, type) && !playState(record, type) && !playMapping(record, type) &&
        !playClipAndPath(record, type) && !playPensBrushesFonts(record, type))
        playObjects(record, type);
    return true;
}

} // namespace

// Reads the header, works out the frame and scale, and plays each record in file order through one
// Device until the data ends, a record has a bad size, or the end-of-file record is reached.
void playEnhancedMetafile(const QByteArray &bytes, QPainter &painter, QSize pixels,
                          QPoint surfaceOrigin)
{
    if (bytes.size() < qsizetype(U_SIZE_EMRHEADER_MIN))
        return;
    const char *data = bytes.constData();
    const auto *header = reinterpret_cast<const U_EMRHEADER *>(data);
    const quint32 headerSize = header->emr.nSize;
    // nSize must cover the minimum header and fit in the data, because playback starts right after
    // it.
    if (headerSize < U_SIZE_EMRHEADER_MIN || headerSize > quint64(bytes.size()))
        return;

    const double devicePixels[2] = {double(header->szlDevice.cx), double(header->szlDevice.cy)};
    const double millimetres[2] = {double(header->szlMillimeters.cx),
                                   double(header->szlMillimeters.cy)};
    // For example, 1920 device pixels over 508 millimetres gives about 3.78 pixels per millimetre.
    // A zero or negative size yields an infinite, NaN or non-positive ratio, which falls back to
    // 96 dpi, about 3.78 per millimetre.
    QSizeF perMm(devicePixels[0] / millimetres[0], devicePixels[1] / millimetres[1]);
    if (!(perMm.width() > 0) || !(perMm.height() > 0) || !std::isfinite(perMm.width()) ||
        !std::isfinite(perMm.height()))
        perMm = QSizeF(96 / 25.4, 96 / 25.4);
    // The frame, in hundredths of a millimetre, is what the picture shows; the bounds in
    // device units stand in when it is empty.
    const U_RECTL &f = header->rclFrame;
    // With 3.78 pixels per millimetre, a frame right edge of 2540 hundredths of a millimetre lands
    // at about 96 pixels.
    QRectF frame(QPointF(f.left * perMm.width() / 100, f.top * perMm.height() / 100),
                 QPointF(f.right * perMm.width() / 100, f.bottom * perMm.height() / 100));
    if (!(frame.width() > 0) || !(frame.height() > 0)) {
        const U_RECTL &b = header->rclBounds;
        // The bounds are inclusive, so 1 is added to the right and bottom edges: bounds of 0 to 99
        // give a width of 100.
        frame = QRectF(QPointF(b.left, b.top), QPointF(double(b.right) + 1, double(b.bottom) + 1));
    }

    // The budget grows with the file: 2^26 plus 32 per byte, so a file of 1,048,576 bytes gives
    // 100,663,296. It is handed to Device along with the frame and scale.
    const qint64 budget = (qint64(1) << 26) + qint64(bytes.size()) * 32;
    Device device(painter, frame, pixels, perMm, budget);
    device.setSurfaceOrigin(surfaceOrigin);
    EnhancedPlayer player(device);
    const qint64 end = bytes.size();
    qint64 at = headerSize;
    // Each record needs at least 8 bytes for its type and size before either is read.
    while (at + 8 <= end) {
        const auto *emr = reinterpret_cast<const U_EMR *>(data + at);
        const quint32 size = emr->nSize;
        // A size below 8, not a multiple of 4, or running past the data ends playback, since the
        // next record's position cannot be trusted.
        if (size < 8 || size % 4 != 0 || size > end - at)
            break;
        // play returns false only for the end-of-file record.
        if (!player.play(Record(data + at, size)))
            break;
        at += size;
    }
}

} // namespace platform
