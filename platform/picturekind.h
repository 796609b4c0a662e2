#pragma once

#include <QByteArray>
#include <QRect>
#include <QSize>
#include <QString>
#include <memory>

class QPainter;

namespace platform {

// One loaded picture of one kind. load() gets the whole file and throws the kind's Error; draw()
// paints into the fitted rectangle and returns the message of an error found while drawing
// (empty when none), so the caller can report it outside the paint.
class Picture
{
public:
    virtual ~Picture() = default;

    virtual void load(const QByteArray &bytes) = 0;
    // The size the fitting works from.
    virtual QSize size() const = 0;
    // Icons keep their own size: they are painted at the rectangle's top-left corner.
    virtual bool drawnAtOwnSize() const { return false; }
    virtual QString draw(QPainter &painter, const QRect &target) = 0;
};

// Refuse pictures whose pixels alone would need more than this.
inline constexpr qint64 maxPicturePixelBytes = qint64(256) * 1024 * 1024;
bool pictureTooLarge(qint64 width, qint64 height);

std::unique_ptr<Picture> makeBitmapPicture();
std::unique_ptr<Picture> makeIconPicture();
std::unique_ptr<Picture> makeJpegPicture();
std::unique_ptr<Picture> makeGifPicture();
std::unique_ptr<Picture> makeMetafilePicture();

} // namespace platform
