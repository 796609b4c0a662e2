// The menu's picture area on a 6000 x 4000 JPEG beside djpeg, interleaved (warm cache). The area
// is 237 x 162 pixels, so the menu decodes at libjpeg's 1/8 scale (750 x 500) and scales that into
// the area; the peer is djpeg -scale 1/8, which decodes the same file at the same scale and writes
// the pixels out. Our side runs inside the benchmark, from reading the file to the end of the
// first draw, as it runs inside the started menu; djpeg's process start is counted against it.
#include "comparison.h"
#include "platform/picture/picture.h"
#include "process.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A photograph-like picture: smooth gradients with fine noise, so the file carries as much image
// data as a camera's would.
void writeLargeJpeg(const QString &path)
{
    QImage image(6000, 4000, QImage::Format_RGB32);
    quint32 seed = 1;
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 28) - 8;
            row[x] =
                qRgb(qBound(0, x * 255 / 6000 + noise, 255), qBound(0, y * 255 / 4000 + noise, 255),
                     qBound(0, (x + y) * 255 / 10000 + noise, 255));
        }
    }
    QImageWriter writer(path, "jpeg");
    writer.setQuality(90);
    if (!writer.write(image)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

void drawInMenuArea(const QString &path)
{
    platform::PictureControl control;
    control.resize(237, 162);
    control.setStretch(true);
    control.loadFromFile(path);
    QImage canvas(237, 162, QImage::Format_ARGB32_Premultiplied);
    control.render(&canvas);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("large.jpg"));
    writeLargeJpeg(path);
    std::printf("6000 x 4000 JPEG of %lld bytes\n", static_cast<long long>(QFile(path).size()));

    const std::string file = QFile::encodeName(path).toStdString();
    const bench::Child djpeg{{"djpeg", "-scale", "1/8", "-outfile", "/dev/null", file}};
    bench::compare(
        "MenuPictureArea", "djpeg", [path] { return bench::timed([&] { drawInMenuArea(path); }); },
        [djpeg] { return bench::timed([&] { bench::run(djpeg); }); }, 5);
    return bench::runComparisons(argc, argv);
}
