#include "platform/error.h"
#include "kind.h"

#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>

#include <cmath>

namespace platform {

namespace {

const QString invalidMetafile = QStringLiteral("Metafile is not valid");

[[noreturn]] void refuse()
{
    throw Error(invalidMetafile);
}

[[noreturn]] void cutShort()
{
    throw Error(QStringLiteral("Stream read error"));
}

quint16 u16(const QByteArray &bytes, qint64 at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

qint16 i16(const QByteArray &bytes, qint64 at)
{
    return qFromLittleEndian<qint16>(bytes.constData() + at);
}

quint32 u32(const QByteArray &bytes, qint64 at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

qint32 i32(const QByteArray &bytes, qint64 at)
{
    return qFromLittleEndian<qint32>(bytes.constData() + at);
}

constexpr quint32 emrHeader = 1;
constexpr quint32 emrEof = 14;
constexpr quint32 placeableKey = 0x9AC6CDD7;
constexpr qint64 placeableSize = 22;
constexpr qint64 wmfHeaderSize = 18;

// Screen pixels per inch the metafile's own size is given for.
constexpr double pixelsPerInch = 96.0;

bool isEnhancedMetafile(const QByteArray &bytes)
{
    return bytes.size() > 100 && u32(bytes, 0) == emrHeader &&
           bytes.mid(40, 4) == QByteArrayLiteral(" EMF");
}

bool isPlaceableMetafile(const QByteArray &bytes)
{
    if (bytes.size() < placeableSize || u32(bytes, 0) != placeableKey)
        return false;
    quint16 sum = 0;
    for (int i = 0; i < 10; ++i)
        sum ^= u16(bytes, i * 2);
    return sum == u16(bytes, 20);
}

int clampedPixels(double value)
{
    if (!(value > 0))
        return 0;
    return static_cast<int>(std::lround(qMin(value, 1.0e6)));
}

// Checks that every record lies inside the file up to the end record, so that the converter
// never reads past what the header announces.
QSize checkEnhanced(const QByteArray &bytes)
{
    const qint64 size = bytes.size();
    const quint32 headerRecord = u32(bytes, 4);
    const quint32 announced = u32(bytes, 48);
    if (headerRecord > size || announced > size)
        cutShort();
    if (headerRecord < 88 || headerRecord % 4 != 0 || announced < headerRecord)
        refuse();
    qint64 at = headerRecord;
    for (;;) {
        if (at + 8 > announced)
            cutShort();
        const quint32 type = u32(bytes, at);
        const quint32 length = u32(bytes, at + 4);
        if (length < 8 || length % 4 != 0)
            refuse();
        if (length > announced - at)
            cutShort();
        at += length;
        if (type == emrEof)
            break;
    }

    const qint64 frameWidth = qint64(i32(bytes, 32)) - i32(bytes, 24);
    const qint64 frameHeight = qint64(i32(bytes, 36)) - i32(bytes, 28);
    QSize own(clampedPixels(frameWidth * pixelsPerInch / 2540.0),
              clampedPixels(frameHeight * pixelsPerInch / 2540.0));
    if (own.isEmpty()) {
        own = QSize(clampedPixels(double(qint64(i32(bytes, 16)) - i32(bytes, 8) + 1)),
                    clampedPixels(double(qint64(i32(bytes, 20)) - i32(bytes, 12) + 1)));
    }
    return own;
}

struct Placeable
{
    QSize size;
    quint32 largestRecord = 0; // in 16-bit words
};

Placeable checkPlaceable(const QByteArray &bytes)
{
    const qint64 size = bytes.size();
    const qint64 width = qint64(i16(bytes, 10)) - i16(bytes, 6);
    const qint64 height = qint64(i16(bytes, 12)) - i16(bytes, 8);
    const quint16 unitsPerInch = u16(bytes, 14);
    if (unitsPerInch == 0 || size < placeableSize + wmfHeaderSize)
        refuse();
    const qint64 h = placeableSize;
    const quint16 type = u16(bytes, h);
    const quint16 headerWords = u16(bytes, h + 2);
    const quint32 totalWords = u32(bytes, h + 6);
    if ((type != 1 && type != 2) || headerWords != 9 || qint64(totalWords) * 2 > size - h)
        refuse();
    const qint64 end = h + qint64(totalWords) * 2;
    qint64 at = h + wmfHeaderSize;
    Placeable placeable;
    for (;;) {
        if (at + 6 > end)
            refuse();
        const quint32 words = u32(bytes, at);
        const quint16 function = u16(bytes, at + 4);
        if (words < 3 || qint64(words) * 2 > end - at)
            refuse();
        placeable.largestRecord = qMax(placeable.largestRecord, words);
        at += qint64(words) * 2;
        if (function == 0)
            break;
    }
    placeable.size = QSize(clampedPixels(std::abs(double(width)) * pixelsPerInch / unitsPerInch),
                           clampedPixels(std::abs(double(height)) * pixelsPerInch / unitsPerInch));
    return placeable;
}

class MetafilePicture final : public Picture
{
public:
    void load(const QByteArray &bytes) override
    {
        QSize own;
        QByteArray svg;
        // The content decides, whatever the extension says.
        if (isEnhancedMetafile(bytes)) {
            own = checkEnhanced(bytes);
            svg = enhancedMetafileToSvg(bytes);
        } else if (isPlaceableMetafile(bytes)) {
            const Placeable placeable = checkPlaceable(bytes);
            own = placeable.size;
            // The player reserves room for the largest record the header announces; it gets
            // the largest record there is.
            QByteArray announced = bytes;
            qToLittleEndian<quint32>(placeable.largestRecord,
                                     announced.data() + placeableSize + 12);
            svg = windowsMetafileToSvg(announced);
        } else {
            refuse();
        }
        if (svg.isEmpty())
            refuse();
        auto renderer = std::make_unique<QSvgRenderer>(svg);
        if (!renderer->isValid())
            refuse();
        m_renderer = std::move(renderer);
        m_size = own;
    }

    QSize size() const override { return m_size; }

    QString draw(QPainter &painter, const QRect &target) override
    {
        if (target.isEmpty())
            return {};
        // Records may draw beyond the bounds the header gives; nothing shows outside them.
        painter.save();
        painter.setClipRect(target, Qt::IntersectClip);
        m_renderer->render(&painter, QRectF(target));
        painter.restore();
        return {};
    }

private:
    std::unique_ptr<QSvgRenderer> m_renderer;
    QSize m_size;
};

} // namespace

std::unique_ptr<Picture> makeMetafilePicture()
{
    return std::make_unique<MetafilePicture>();
}

} // namespace platform
