#pragma once

// One picture kind under the fuzzer: load the bytes, then draw twice into the menu's area and
// once into the editor's, as the windows would. A refused file must give the kind's message.

#include "platform/picture/kind.h"
#include "platform/picture/picture.h"
#include "platform/picture/reading.h"
#include "platform/system/error.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace fuzzpicture {

inline int initialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

inline void drawInto(platform::Picture &picture, QSize area, bool stretch)
{
    QImage canvas(area, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    const QSize own = picture.size();
    const QRect target =
        stretch ? platform::fitStretched(own, area) : platform::fitShrinkOnly(own, area);
    if (!picture.drawsOverBeneath() || target.isEmpty()) {
        (void)picture.draw(painter, target);
        return;
    }
    QImage beneath(target.size(), QImage::Format_ARGB32_Premultiplied);
    beneath.fill(QColor(0, 128, 128));
    (void)picture.drawOver(painter, target, beneath);
}

template <typename Make>
int run(Make make, const std::uint8_t *data, std::size_t size, bool (*known)(const QString &))
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    std::unique_ptr<platform::Picture> picture = make();
    try {
        picture->load(platform::bytesSource(bytes));
    } catch (const platform::Error &error) {
        if (!known(error.message()))
            std::abort();
        return 0;
    }
    drawInto(*picture, QSize(237, 162), true);
    drawInto(*picture, QSize(237, 162), true);
    drawInto(*picture, QSize(271, 186), false);
    return 0;
}

} // namespace fuzzpicture
