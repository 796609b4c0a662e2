#pragma once

// A picture area as the windows build it: the control inside a frame whose own background
// shows wherever the control paints nothing.

#include "platform/picture/picture.h"

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QWidget>
#include <memory>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace picturefixtures {

inline const QColor frameColour(255, 0, 255);

struct PictureArea
{
    PictureArea(QSize size, bool stretch)
    {
        frame->setAutoFillBackground(true);
        QPalette palette = frame->palette();
        palette.setColor(QPalette::Window, frameColour);
        frame->setPalette(palette);
        frame->resize(size);
        control = new platform::PictureControl(frame.get());
        control->setGeometry(0, 0, size.width(), size.height());
        control->setStretch(stretch);
        control->setDrawErrorHandler([this](const QString &error) { errors.push_back(error); });
    }

    static PictureArea menu() { return PictureArea(QSize(237, 162), true); }
    static PictureArea editor() { return PictureArea(QSize(271, 186), false); }

    QImage shot() const { return frame->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    std::unique_ptr<QWidget> frame = std::make_unique<QWidget>();
    platform::PictureControl *control = nullptr; // owned by frame
    std::vector<QString> errors;
};

inline bool near(QColor a, QColor b, int tolerance = 12)
{
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace picturefixtures
