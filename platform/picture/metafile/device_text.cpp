// The device context's fonts and text.
#include "platform/picture/metafile/device.h"
#include "platform/picture/metafile/device_shared.h"

#include "platform/system/text.h"

#include <QFontMetricsF>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>

namespace platform::metafile {

namespace {

// Text alignment bits.
constexpr quint32 alignUpdateCp = 0x01;
constexpr quint32 alignHorizontalMask = 0x06;
constexpr quint32 alignRight = 0x02;
constexpr quint32 alignCenter = 0x06;
constexpr quint32 alignVerticalMask = 0x18;
constexpr quint32 alignBottom = 0x08;
constexpr quint32 alignBaseline = 0x18;

constexpr quint32 textOpaque = 0x02;
constexpr quint32 textClipped = 0x04;

// The largest text drawn, in target pixels.
constexpr double maxTextPixels = 4096;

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
    for (const auto &k : known) {
        if (trimmed.compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0)
            return {faces[k.generic]};
    }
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
    return {trimmed, faces[generic]};
}

// GDI's average character width of the faces above (tmAveCharWidth, what a logical font's
// width asks for) is the old weighted average of the lower-case letters and the space, not the
// average over all glyphs that newer fonts, ours among them, store in their tables.
double averageCharWidth(const QFontMetricsF &metrics)
{
    static const int weights[27] = {64, 14, 27, 35, 100, 20, 14, 42, 63, 3, 6,  35, 20, 56,
                                    56, 17, 4,  49, 56,  71, 31, 10, 18, 3, 18, 2,  166};
    double sum = 0;
    for (int i = 0; i < 26; ++i)
        sum += weights[i] * metrics.horizontalAdvance(QChar(u'a' + i));
    sum += weights[26] * metrics.horizontalAdvance(QChar(u' '));
    return sum / 1000;
}

// Decodes with the code page; the advances, one for each byte, become one for each character:
// a character of several bytes advances by all of theirs.
QString decodeWith(const char *codec, QByteArrayView bytes, std::vector<qreal> *advances)
{
    QStringDecoder decoder(codec);
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    QString text = decoder.decode(bytes);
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

} // namespace

// ---- text

QString Device::decode(QByteArrayView bytes, std::vector<qreal> *advances) const
{
    const char *codec = nullptr;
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
    font.setWeight(QFont::Weight(std::clamp(f.weight == 0 ? 400 : f.weight, 1, 1000)));
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikeOut);
    return font;
}

std::optional<Device::TextLayout> Device::layOutText(const QTransform &t, QPointF origin,
                                                     const QString &string,
                                                     const std::vector<qreal> &dx)
{
    const QPointF at = t.map(origin);
    const double xUnit = unitLength(t, QPointF(1, 0));
    const double yUnit = unitLength(t, QPointF(0, 1));
    if (!std::isfinite(at.x()) || !std::isfinite(at.y()) || !(xUnit > 0) || !(yUnit > 0))
        return std::nullopt;

    const Font &f = m_state.font;
    double pixels = (f.height == 0 ? 12.0 : std::abs(double(f.height))) * yUnit;
    if (f.height > 0) {
        // A positive height is the cell's, internal leading included.
        QFont probe = qtFont(100);
        const double cell = QFontMetricsF(probe).height();
        if (cell > 0)
            pixels *= 100 / cell;
    }
    if (!(pixels >= 0.5) || pixels > maxTextPixels)
        return std::nullopt;
    TextLayout layout;
    layout.font = qtFont(pixels);
    const QFontMetricsF metrics(layout.font);
    const double k = yUnit;
    layout.unit = k;
    // A logical font's width asks for that average character width: the glyphs are stretched
    // across to it.
    double stretch = 1;
    if (f.width != 0) {
        const double natural = averageCharWidth(metrics);
        if (natural > 0)
            stretch = std::clamp(std::abs(double(f.width)) * k / natural, 1.0 / 64, 64.0);
    }
    layout.stretch = stretch;

    // The text is laid out in logical units scaled to the font's pixels, then mapped like the
    // shapes (a world transform scales or shears the glyphs too), upright whichever way the
    // mapping turns the y axis, and turned by the escapement.
    const double flip = t.determinant() < 0 ? -1.0 : 1.0;
    QTransform place;
    place.rotate(-double(f.escapement) / 10.0);
    place *= QTransform::fromScale(1 / k, flip / k);
    place *= QTransform(t.m11(), t.m12(), t.m21(), t.m22(), 0, 0);
    place *= QTransform::fromTranslate(at.x(), at.y());
    // Qt's glyph cache fails on glyphs that a mapping stretches to thousands of pixels one way
    // and a pixel the other, also where a shear does the stretching; nothing so distorted is
    // readable in a picture area anyway. The glyphs' longest and shortest stretch are the
    // singular values of the mapping the painter gets.
    const double a = stretch * place.m11(), b = stretch * place.m12();
    const double c = place.m21(), d = place.m22();
    const double across = std::hypot(a, b);
    const double up = std::hypot(c, d);
    const double squares = a * a + b * b + c * c + d * d;
    const double det = a * d - b * c;
    const double spread = std::sqrt(std::max(0.0, squares * squares - 4 * det * det));
    const double longest = std::sqrt((squares + spread) / 2);
    const double shortest = longest > 0 ? std::abs(det) / longest : 0;
    const double drawn = std::max(1.0, std::round(pixels));
    if (!finite(place) || !(drawn * (across + up) <= maxTextPixels) || !(longest <= 64 * shortest))
        return std::nullopt;
    layout.place = place;

    std::vector<qreal> &advances = layout.advances;
    double width = 0;
    if (!dx.empty()) {
        advances.reserve(std::size_t(string.size()));
        for (qsizetype i = 0; i < string.size(); ++i) {
            const qreal a = std::size_t(i) < dx.size() ? dx[std::size_t(i)] * k : 0;
            advances.push_back(std::clamp(a, -1.0e5, 1.0e5));
            width += advances.back();
        }
    } else {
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
    layout.width = width;
    layout.x = x;
    layout.y = y;
    layout.ascent = metrics.ascent();
    layout.descent = metrics.descent();

    const QRectF cell(std::min(x, x + width), y - metrics.ascent(), std::abs(width),
                      metrics.ascent() + metrics.descent());
    // Each character costs a call of its own, wherever it falls.
    if (!chargeArea(place.mapRect(cell), pixels) || !chargePixels(string.size() * 16))
        return std::nullopt;
    return layout;
}

void Device::drawText(const TextLayout &layout, const QTransform &t, const QString &string,
                      quint32 options, const QRectF &box)
{
    const double x = layout.x;
    const double y = layout.y;
    const double width = layout.width;
    const double stretch = layout.stretch;
    const QTransform &place = layout.place;
    const std::vector<qreal> &advances = layout.advances;
    m_painter.save();
    m_painter.setTransform(place);
    if ((options & textClipped) != 0 && !box.isNull()) {
        QPainterPath clip;
        clip.addPolygon(t.map(QPolygonF(box.normalized())));
        m_painter.setClipPath(place.inverted().map(clip), Qt::IntersectClip);
    }
    if (m_state.backgroundOpaque)
        m_painter.fillRect(QRectF(std::min(x, x + width), y - layout.ascent, std::abs(width),
                                  layout.ascent + layout.descent),
                           colour(m_state.backgroundColour));
    m_painter.setFont(layout.font);
    m_painter.setPen(colour(m_state.textColour));
    m_painter.setTransform(QTransform::fromScale(stretch, 1) * place);
    if (advances.empty()) {
        m_painter.drawText(QPointF(x / stretch, y), string);
    } else {
        double pos = x;
        for (qsizetype i = 0; i < string.size(); ++i) {
            qsizetype n = 1;
            if (string[i].isHighSurrogate() && i + 1 < string.size())
                n = 2;
            m_painter.drawText(QPointF(pos / stretch, y), string.mid(i, n));
            for (qsizetype k = 0; k < n; ++k)
                pos += advances[std::size_t(i + k)];
            i += n - 1;
        }
    }
    m_painter.restore();
}

void Device::text(QPointF reference, const QString &string, const std::vector<qreal> &dx,
                  quint32 options, const QRectF &box)
{
    const QTransform &t = transform();
    if (t.determinant() == 0 || m_inPath)
        return;
    applyClip();
    m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if ((options & textOpaque) != 0 && !box.isNull()) {
        QPainterPath back;
        back.addPolygon(t.map(QPolygonF(box.normalized())));
        m_painter.fillPath(back, colour(m_state.backgroundColour));
    }
    if (string.isEmpty())
        return;
    const bool updateCp = (m_state.textAlign & alignUpdateCp) != 0;
    const QPointF origin = updateCp ? m_state.position : reference;
    const std::optional<TextLayout> layout = layOutText(t, origin, string, dx);
    if (!layout)
        return;
    drawText(*layout, t, string, options, box);
    m_clipDirty = true;
    if (updateCp)
        m_state.position = origin + QPointF(layout->width / layout->unit, 0);
}

} // namespace platform::metafile
