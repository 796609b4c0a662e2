#pragma once

#include "platform/picture/kind.h"

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>

class QPainter;

namespace platform {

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

} // namespace platform
