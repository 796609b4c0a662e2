#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <memory>

class QPainter;

namespace platform {

class PictureSource;

// One loaded picture of one kind. load() reads what it needs of the file and throws the kind's
// Error; draw() paints into the fitted rectangle and returns the message of an error found while
// drawing (empty when none), so that the caller can report it outside the paint.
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

std::unique_ptr<Picture> makeBitmapPicture();
std::unique_ptr<Picture> makeIconPicture();
std::unique_ptr<Picture> makeJpegPicture();
std::unique_ptr<Picture> makeGifPicture();
std::unique_ptr<Picture> makeMetafilePicture();

} // namespace platform
