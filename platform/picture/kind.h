#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QtEndian>
#include <memory>

class QPainter;

namespace platform {

// Every kind's message for a file that ends before the data its header announces.
[[noreturn]] void cutShort();

// Little-endian fields of a file held whole; the caller has checked that they lie inside it.
inline quint16 u16(const QByteArray &bytes, qint64 at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}
inline qint16 i16(const QByteArray &bytes, qint64 at)
{
    return qFromLittleEndian<qint16>(bytes.constData() + at);
}
inline quint32 u32(const QByteArray &bytes, qint64 at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}
inline qint32 i32(const QByteArray &bytes, qint64 at)
{
    return qFromLittleEndian<qint32>(bytes.constData() + at);
}

// The bytes of a picture file, read where a kind asks for them: a file of any size costs only
// what its kind reads of it to show it or to refuse it.
class PictureSource
{
public:
    virtual ~PictureSource() = default;
    // The file's size when it was opened.
    virtual qint64 size() const = 0;
    // Up to count bytes from offset, fewer only where the file ends; throws "Stream read error"
    // when the file cannot be read.
    virtual QByteArray read(qint64 offset, qint64 count) const = 0;
};

// A source over bytes already in memory.
std::shared_ptr<const PictureSource> bytesSource(QByteArray bytes);

// Reads a source from front to back a block at a time, so that a walk over a file's structure
// reads only as far as the walk goes, and a skip reads nothing.
class SourceCursor
{
public:
    explicit SourceCursor(const PictureSource &source, qint64 at = 0) : m_source(source), m_at(at)
    {
    }

    qint64 at() const { return m_at; }
    qint64 left() const { return m_source.size() - m_at; }
    // The next byte, or -1 where the file ends.
    int next();
    // Up to count bytes from here, fewer where the file ends.
    QByteArray take(qint64 count);
    void skip(qint64 count) { m_at += count; }

private:
    const PictureSource &m_source;
    qint64 m_at;
    QByteArray m_block;
    qint64 m_blockAt = 0;
};

// One loaded picture of one kind. load() reads what it needs of the file and throws the kind's
// Error; draw()
// paints into the fitted rectangle and returns the message of an error found while drawing
// (empty when none), so that the caller can report it outside the paint.
class Picture
{
public:
    virtual ~Picture() = default;

    virtual void load(const std::shared_ptr<const PictureSource> &source) = 0;
    // The size the fitting works from.
    virtual QSize size() const = 0;
    virtual QString draw(QPainter &painter, const QRect &target) = 0;
    // A kind whose drawing combines with what lies beneath it (a metafile's drawing modes and
    // raster operations) says so; the control then calls drawOver with `beneath`, the target
    // rectangle as the area shows it without the picture, in the painter's device pixels.
    virtual bool drawsOverBeneath() const { return false; }
    virtual QString drawOver(QPainter &painter, const QRect &target, const QImage &beneath)
    {
        Q_UNUSED(beneath);
        return draw(painter, target);
    }
};

// A picture whose pixels alone would need more than 256 MiB is refused.
bool pictureTooLarge(qint64 width, qint64 height);

// The most pixels a picture keeps along either side once loaded. Both areas are under 300
// pixels across, so a larger picture is sampled down to this while it is decoded: that still
// leaves four source pixels for each one drawn at twice the usual pixel density, and bounds the
// memory a picture holds whatever size it announces.
constexpr int maxKeptSide = 2048;

// Keeping every step-th pixel of a side of that length brings it within maxKeptSide.
int samplingStep(qint64 side);
// How many pixels of a side of that length are kept with the step.
int sampledLength(qint64 side, int step);

// An indexed image whose pixels may name entries past its colour table (the decoders do not
// check) gets black for the missing entries, so no later conversion reads past the table.
QImage withFullColourTable(QImage image);

// Draws the pixels of a picture scaled as the whole picture is scaled into a rectangle, keeping
// the scaled copy for the next paint of the same size. The image stands for the part `covers`
// of a picture whose own size is `whole`; it may hold fewer pixels than that part when the
// picture was sampled down. Nothing is drawn outside that part.
class ScaledImage
{
public:
    void draw(QPainter &painter, const QImage &image, const QRectF &covers, QSize whole,
              const QRect &target);

private:
    QImage m_scaled;
    qint64 m_sourceKey = 0;
};

// A picture decoded at loading (bitmap, GIF): drawing scales the kept image.
class DecodedPicture : public Picture
{
public:
    QSize size() const override { return m_size; }
    QString draw(QPainter &painter, const QRect &target) override
    {
        m_scaled.draw(painter, m_image, m_covers, m_size, target);
        return {};
    }

protected:
    // The picture's own size, and the image that stands for the part `covers` of it.
    void keep(QSize size, QImage image, const QRectF &covers)
    {
        m_size = size;
        m_image = std::move(image);
        m_covers = covers;
    }

private:
    QSize m_size;
    QImage m_image;
    QRectF m_covers;
    ScaledImage m_scaled;
};

// Plays a metafile's records into a painter whose device is `pixels` big, the picture's frame
// filling it. `surfaceOrigin` is where the top-left of the surface the picture is played on (the
// control) lies in the painter's device: brush patterns are anchored there. The bytes are a
// whole file whose header the metafile picture has checked; records that cannot be read are
// skipped.
void playEnhancedMetafile(const QByteArray &bytes, QPainter &painter, QSize pixels,
                          QPoint surfaceOrigin);
void playWindowsMetafile(const QByteArray &bytes, QPainter &painter, QSize pixels,
                         QPoint surfaceOrigin);

std::unique_ptr<Picture> makeBitmapPicture();
std::unique_ptr<Picture> makeIconPicture();
std::unique_ptr<Picture> makeJpegPicture();
std::unique_ptr<Picture> makeGifPicture();
std::unique_ptr<Picture> makeMetafilePicture();

} // namespace platform
