// Draws one picture file as a picture area shows it and writes the area to a PNG, with the time
// of the load and of a first and a second paint. Used to compare our drawing of real files with
// what other programs draw for them, and to time the drawing of large files.
//
//   render_picture FILE OUT.png [menu|editor [BACKGROUND]]
//
// menu (the default): 237 x 162, fitted with stretching, on the menu frame's desktop colour.
// editor: 271 x 186, only shrunk, on the window's own background.
// BACKGROUND (a colour name such as white or #rrggbb) replaces the area's background, for
// comparing with drawings made on that colour.
#include "platform/picture/picture.h"
#include "platform/system/error.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPalette>
#include <QStringList>
#include <QWidget>

#include <cstdio>

namespace {

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1.0e6;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.size() > 3 ? args.at(3) : QStringLiteral("menu");
    const bool menu = mode == QLatin1String("menu");
    const QColor background = args.size() > 4 ? QColor::fromString(args.at(4)) : QColor();
    if (args.size() < 3 || args.size() > 5 || (!menu && mode != QLatin1String("editor")) ||
        (args.size() > 4 && !background.isValid())) {
        std::fprintf(stderr, "usage: render_picture FILE OUT.png [menu|editor [BACKGROUND]]\n");
        return 2;
    }

    // The area as the windows build it: the control over a frame whose background shows
    // wherever the control paints nothing.
    const QSize size = menu ? QSize(237, 162) : QSize(271, 186);
    QWidget frame;
    frame.setAutoFillBackground(true);
    if (menu || background.isValid()) {
        QPalette palette = frame.palette();
        palette.setColor(QPalette::Window, background.isValid() ? background : QColor(0, 128, 128));
        frame.setPalette(palette);
    }
    frame.resize(size);
    platform::PictureControl control(&frame);
    control.setGeometry(QRect(QPoint(0, 0), size));
    control.setStretch(menu);
    QStringList drawErrors;
    control.setDrawErrorHandler([&drawErrors](const QString &error) { drawErrors << error; });

    QElapsedTimer timer;
    timer.start();
    try {
        control.loadFromFile(args.at(1));
    } catch (const platform::Error &error) {
        std::printf("error: %s\n", qPrintable(error.message()));
        return 1;
    }
    const double load = msSince(timer);

    QImage image(size, QImage::Format_RGB32);
    double paints[2] = {};
    for (double &paint : paints) {
        timer.restart();
        frame.render(&image);
        paint = msSince(timer);
    }
    QCoreApplication::processEvents();
    for (const QString &error : drawErrors)
        std::printf("draw error: %s\n", qPrintable(error));

    if (!image.save(args.at(2), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(args.at(2)));
        return 2;
    }
    std::printf("load %.1f ms, first paint %.1f ms, second paint %.1f ms\n", load, paints[0],
                paints[1]);
    return 0;
}
