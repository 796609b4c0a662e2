#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <memory>

class QPainter;

namespace platform {

// One loaded picture of one kind. load() gets the whole file and throws the kind's Error; draw()
// paints into the fitted rectangle and returns the message of an error found while drawing
// (empty when none), so that the caller can report it outside the paint.
class Picture
{
public:
    virtual ~Picture() = default;

    virtual void load(const QByteArray &bytes) = 0;
    // The size the fitting works from.
    virtual QSize size() const = 0;
    virtual QString draw(QPainter &painter, const QRect &target) = 0;
};

// A picture whose pixels alone would need more than 256 MiB is refused.
bool pictureTooLarge(qint64 width, qint64 height);

// An indexed image whose pixels may name entries past its colour table (the decoders do not
// check) gets black for the missing entries, so no later conversion reads past the table.
QImage withFullColourTable(QImage image);

// Draws an image scaled into a rectangle, keeping the scaled copy for the next paint of the same
// size. Only the top `rows` rows of the image are drawn when rows is less than its height.
class ScaledImage
{
public:
    void draw(QPainter &painter, const QImage &image, const QRect &target, int rows = -1);

private:
    QImage m_scaled;
    qint64 m_sourceKey = 0;
};

// A picture decoded whole at loading (bitmap, GIF): drawing scales the kept image.
class DecodedPicture : public Picture
{
public:
    QSize size() const override { return m_image.size(); }
    QString draw(QPainter &painter, const QRect &target) override
    {
        m_scaled.draw(painter, m_image, target);
        return {};
    }

protected:
    QImage m_image;

private:
    ScaledImage m_scaled;
};

// Plays a metafile's records into a painter whose device is `pixels` big, the picture's frame
// filling it. The bytes are a whole file whose header the metafile picture has checked; records
// that cannot be read are skipped.
void playEnhancedMetafile(const QByteArray &bytes, QPainter &painter, QSize pixels);
void playWindowsMetafile(const QByteArray &bytes, QPainter &painter, QSize pixels);

std::unique_ptr<Picture> makeBitmapPicture();
std::unique_ptr<Picture> makeIconPicture();
std::unique_ptr<Picture> makeJpegPicture();
std::unique_ptr<Picture> makeGifPicture();
std::unique_ptr<Picture> makeMetafilePicture();

} // namespace platform
