#include "platform/picture/kind.h"
#include "platform/picture/metafile/player.h"
#include "platform/picture/raster.h"
#include "platform/picture/reading.h"
#include "platform/system/error.h"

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

// The fields of a metafile's first bytes, read from the file as far as it goes.
bool isEnhancedMetafile(const QByteArray &head, qint64 size)
{
    return size > 100 && u32(head, 0) == emrHeader && head.mid(40, 4) == QByteArrayLiteral(" EMF");
}

bool isPlaceableMetafile(const QByteArray &head)
{
    if (head.size() < placeableSize || u32(head, 0) != placeableKey)
        return false;
    quint16 sum = 0;
    for (int i = 0; i < 10; ++i)
        sum ^= u16(head, i * 2);
    return sum == u16(head, 20);
}

int clampedPixels(double value)
{
    if (!(value > 0))
        return 0;
    return static_cast<int>(std::lround(qMin(value, 1.0e6)));
}

// A record's fields from the file; cut short where the file ends first. The walk goes forward
// through the file a block at a time, so a file of many small records costs few reads.
QByteArray recordHead(SourceCursor &file, qint64 at, qint64 count)
{
    file.skip(at - file.at());
    QByteArray head = file.take(count);
    if (head.size() < count)
        cutShort();
    return head;
}

struct Checked
{
    QSize size;
    qint64 end = 0; // of the last record the player reads
};

// Checks that every record lies inside the file up to the end record, so that the converter
// never reads past what the header announces. Only the records' headers are read.
Checked checkEnhanced(const PictureSource &file, const QByteArray &head)
{
    const qint64 size = file.size();
    const quint32 headerRecord = u32(head, 4);
    const quint32 announced = u32(head, 48);
    if (headerRecord > size || announced > size)
        cutShort();
    if (headerRecord < 88 || headerRecord % 4 != 0 || announced < headerRecord)
        refuse();
    qint64 at = headerRecord;
    SourceCursor records(file, at);
    for (;;) {
        if (at + 8 > announced)
            cutShort();
        const QByteArray record = recordHead(records, at, 8);
        const quint32 type = u32(record, 0);
        const quint32 length = u32(record, 4);
        if (length < 8 || length % 4 != 0)
            refuse();
        if (length > announced - at)
            cutShort();
        at += length;
        if (type == emrEof)
            break;
    }

    const qint64 frameWidth = qint64(i32(head, 32)) - i32(head, 24);
    const qint64 frameHeight = qint64(i32(head, 36)) - i32(head, 28);
    QSize own(clampedPixels(frameWidth * pixelsPerInch / 2540.0),
              clampedPixels(frameHeight * pixelsPerInch / 2540.0));
    if (own.isEmpty()) {
        own = QSize(clampedPixels(double(qint64(i32(head, 16)) - i32(head, 8) + 1)),
                    clampedPixels(double(qint64(i32(head, 20)) - i32(head, 12) + 1)));
    }
    return {own, at};
}

Checked checkPlaceable(const PictureSource &file, const QByteArray &head)
{
    const qint64 size = file.size();
    const qint64 width = qint64(i16(head, 10)) - i16(head, 6);
    const qint64 height = qint64(i16(head, 12)) - i16(head, 8);
    const quint16 unitsPerInch = u16(head, 14);
    if (unitsPerInch == 0 || size < placeableSize + wmfHeaderSize)
        refuse();
    const qint64 h = placeableSize;
    const quint16 type = u16(head, h);
    const quint16 headerWords = u16(head, h + 2);
    const quint32 totalWords = u32(head, h + 6);
    // Some writers count the placeable header into the size too; the records then end with
    // the file.
    if ((type != 1 && type != 2) || headerWords != 9 || qint64(totalWords) * 2 > size)
        refuse();
    const qint64 end = std::min(h + qint64(totalWords) * 2, size);
    qint64 at = h + wmfHeaderSize;
    SourceCursor records(file, at);
    for (;;) {
        if (at + 6 > end)
            refuse();
        const QByteArray record = recordHead(records, at, 6);
        const quint32 words = u32(record, 0);
        const quint16 function = u16(record, 4);
        if (words < 3 || qint64(words) * 2 > end - at)
            refuse();
        at += qint64(words) * 2;
        if (function == 0)
            break;
    }
    const QSize own(clampedPixels(std::abs(double(width)) * pixelsPerInch / unitsPerInch),
                    clampedPixels(std::abs(double(height)) * pixelsPerInch / unitsPerInch));
    return {own, at};
}

// Enough of the start of a file for either kind's header.
constexpr qint64 headerBytes = 108;

class MetafilePicture final : public Picture
{
public:
    void load(const std::shared_ptr<const PictureSource> &source) override
    {
        const PictureSource &file = *source;
        QByteArray head = file.read(0, headerBytes);
        const qint64 headSize = head.size();
        // Fields past a short file's end read as zero; the checks refuse such a file first.
        head.append(QByteArray(headerBytes - headSize, '\0'));
        // The content decides, whatever the extension says.
        Checked checked;
        if (isEnhancedMetafile(head, file.size())) {
            checked = checkEnhanced(file, head);
            m_play = playEnhancedMetafile;
        } else if (isPlaceableMetafile(head.left(headSize))) {
            checked = checkPlaceable(file, head);
            m_play = playWindowsMetafile;
        } else {
            refuse();
        }
        m_size = checked.size;
        // The player stops at the end record: nothing after it is kept.
        m_bytes = file.read(0, checked.end);
        if (m_bytes.size() < checked.end)
            cutShort();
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
        if (pictureTooLarge(pixels.width(), pixels.height()))
            return {};
        // The records are played once for each size and background; a repaint draws the kept
        // image. They are played over what lies beneath, as the system plays a picture onto the
        // control's own canvas, so that drawing modes which read the destination combine with
        // what the user sees.
        const bool over = beneath.size() == pixels;
        if (m_drawn.size() != pixels || (over ? m_beneath != beneath : !m_beneath.isNull())) {
            QImage drawn = over ? beneath.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                : QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            if (!over)
                drawn.fill(Qt::transparent);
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
