/*
 * Every answer here is negative: no file counts as a picture, both picture decisions hide, and
 * both fits give an empty rectangle. The control keeps its stretch flag and its draw-error
 * handler, and it reports a picture only while m_picture is set; loading a file and painting leave
 * it unchanged.
 */
#include "picture.h"

#include "picturekind.h"

#include <QPaintEvent>
#include <QPainter>

namespace platform {

bool IsPictureFile(const QString &)
{
    return false;
}

PictureDecision menuPictureDecision(const QString &, bool)
{
    return PictureDecision::Hide;
}

PictureDecision editorPictureDecision(const QString &, const QString &, QString *)
{
    return PictureDecision::Hide;
}

QRect fitStretched(QSize, QSize)
{
    return {};
}

QRect fitShrinkOnly(QSize, QSize)
{
    return {};
}

PictureControl::PictureControl(QWidget *parent) : QWidget(parent) {}

PictureControl::~PictureControl() = default;

void PictureControl::setStretch(bool stretch)
{
    m_stretch = stretch;
    // A new stretch setting takes effect at the next paint, so a repaint is asked for.
    update();
}

void PictureControl::loadFromFile(const QString &) {}

bool PictureControl::hasPicture() const
{
    return m_picture != nullptr;
}

QRect PictureControl::pictureRect() const
{
    return {};
}

void PictureControl::setDrawErrorHandler(std::function<void(const QString &)> handler)
{
    m_drawErrorHandler = std::move(handler);
}

void PictureControl::paintEvent(QPaintEvent *) {}

} // namespace platform
