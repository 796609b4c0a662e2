/*
 * Recognises a metafile by its bytes, either an enhanced metafile or a placeable Windows one,
 * checks that its records chain up inside the file to the end record, and derives its own size in
 * 96-dpi pixels. load() keeps the bytes and the matching player function; drawOver() plays them
 * once for each target size and background into an image of device pixels and keeps that image for
 * later repaints. A truncated file is reported through cutShort(), a malformed one through
 * refuse(), which throws Error; draw() is drawOver() over nothing.
 */
#include "kind.h"
#include "platform/error.h"

#include <QPainter>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

const QString invalidMetafile = QStringLiteral("Metafile is not valid");

[[noreturn]] void refuse()
{
    throw Error(invalidMetafile);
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
    // Recognised by the header record's type at offset 0 and the signature at offset 40; more than
    // 100 bytes also keeps the sizes read at offsets 4 and 48 inside the bytes.
    return bytes.size() > 100 && u32(bytes, 0) == emrHeader &&
           bytes.mid(40, 4) == QByteArrayLiteral(" EMF");
}

bool isPlaceableMetafile(const QByteArray &bytes)
{
    if (bytes.size() < placeableSize || u32(bytes, 0) != placeableKey)
        return false;
    // The ten 16-bit words before offset 20, XORed together, must equal the checksum stored there.
    quint16 sum = 0;
    for (int i = 0; i < 10; ++i)
        sum ^= u16(bytes, i * 2);
    return sum == u16(bytes, 20);
}

int clampedPixels(double value)
{
    // Written as !(value > 0) so NaN comes to 0 as well as negatives; the cap of a million keeps
    // lround's result within int.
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
    // A record size or total past the file's end means the file was cut short, a different error
    // from the malformed sizes refused below.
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
        // Compared as a remainder so at + length cannot overflow; the check above keeps at at
        // least 8 below announced here.
        if (length > announced - at)
            cutShort();
        at += length;
        if (type == emrEof)
            break;
    }

    // The frame is in hundredths of a millimetre, 2540 to the inch: a frame 25400 wide is 960
    // pixels at 96 per inch.
    const qint64 frameWidth = qint64(i32(bytes, 32)) - i32(bytes, 24);
    const qint64 frameHeight = qint64(i32(bytes, 36)) - i32(bytes, 28);
    QSize own(clampedPixels(frameWidth * pixelsPerInch / 2540.0),
              clampedPixels(frameHeight * pixelsPerInch / 2540.0));
    // With no usable frame, the inclusive bounds in device units give the size: 0 to 99 is 100
    // pixels.
    if (own.isEmpty()) {
        own = QSize(clampedPixels(double(qint64(i32(bytes, 16)) - i32(bytes, 8) + 1)),
                    clampedPixels(double(qint64(i32(bytes, 20)) - i32(bytes, 12) + 1)));
    }
    return own;
}

struct Placeable
{
    QSize size;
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
    // Some writers count the placeable header into the size too; the records then end with
    // the file.
    if ((type != 1 && type != 2) || headerWords != 9 || qint64(totalWords) * 2 > size)
        refuse();
    const qint64 end = std::min(h + qint64(totalWords) * 2, size);
    qint64 at = h + wmfHeaderSize;
    Placeable placeable;
    for (;;) {
        if (at + 6 > end)
            refuse();
        const quint32 words = u32(bytes, at);
        const quint16 function = u16(bytes, at + 4);
        // A record holds at least its 4-byte size and 2-byte function, 3 words, and must end
        // inside the records; function 0 is the end record.
        if (words < 3 || qint64(words) * 2 > end - at)
            refuse();
        at += qint64(words) * 2;
        if (function == 0)
            break;
    }
    // Box sides in the file's units per inch become 96-dpi pixels, whichever way round the box is
    // given: 2880 units at 1440 per inch are 192 pixels.
    placeable.size = QSize(clampedPixels(std::abs(double(width)) * pixelsPerInch / unitsPerInch),
                           clampedPixels(std::abs(double(height)) * pixelsPerInch / unitsPerInch));
    return placeable;
}

class MetafilePicture final : public Picture
{
public:
    void load(const QByteArray &bytes) override
    {
        // The content decides, whatever the extension says.
        if (isEnhancedMetafile(bytes)) {
            m_size = checkEnhanced(bytes);
            m_play = playEnhancedMetafile;
        } else if (isPlaceableMetafile(bytes)) {
            m_size = checkPlaceable(bytes).size;
            m_play = playWindowsMetafile;
        } else {
            refuse();
        }
        m_bytes = bytes;
        m_drawn = QImage();
        m_beneath = QImage();
    }

    QSize size() const override { return m_size; }

    QString draw(QPainter &painter, const QRect &target) override
    {
        return drawOver(painter, target, QImage());
    }

    bool drawsOverBeneath() const override { return true; }

    QString drawOver(QPainter &painter, const QRect &target, const QImage &beneath) override
    {
        if (target.isEmpty() || m_play == nullptr)
            return {};
        const qreal ratio =
            painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
        const QSize pixels(qMax(1, qRound(target.width() * ratio)),
                           qMax(1, qRound(target.height() * ratio)));
        // A target whose pixels would pass the memory limit draws nothing and reports no error.
        if (pictureTooLarge(pixels.width(), pixels.height()))
            return {};
        // The records are played once for each size and background; a repaint draws the kept
        // image. They are played over what lies beneath, as the system plays a picture onto the
        // control's own canvas, so that drawing modes which read the destination combine with
        // what the user sees.
        const bool over = beneath.size() == pixels;
        // Played again when the target size changes, when drawn over a different background, or
        // when the last play was over one and this one is over none; a beneath image of another
        // size counts as none.
        if (m_drawn.size() != pixels || (over ? m_beneath != beneath : !m_beneath.isNull())) {
            QImage drawn = over ? beneath.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                : QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            if (!over)
                drawn.fill(Qt::transparent);
            // Played at ratio 1 so the player works in device pixels; the ratio set afterwards
            // lets drawImage at target.topLeft() cover exactly target in logical units.
            drawn.setDevicePixelRatio(1);
            {
                QPainter player(&drawn);
                m_play(m_bytes, player, pixels,
                       QPoint(-qRound(target.left() * ratio), -qRound(target.top() * ratio)));
            }
            drawn.setDevicePixelRatio(ratio);
            m_drawn = std::move(drawn);
            m_beneath = over ? beneath : QImage();
        }
        painter.drawImage(target.topLeft(), m_drawn);
        return {};
    }

private:
    QByteArray m_bytes;
    void (*m_play)(const QByteArray &, QPainter &, QSize, QPoint) = nullptr;
    QSize m_size;
    QImage m_drawn;
    QImage m_beneath; // what m_drawn was played over; null when over nothing
};

} // namespace

std::unique_ptr<Picture> makeMetafilePicture()
{
    return std::make_unique<MetafilePicture>();
}

} // namespace platform
