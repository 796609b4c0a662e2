// The menu's picture area showing a 6000 x 4000 JPEG, from the load to the end of the first
// draw, beside djpeg decoding the same file in full. The ratio is printed at the end.
#include "bestrunreporter.h"
#include "platform/picture/picture.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

QString &jpegPath()
{
    static QString path;
    return path;
}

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

void menuAreaFirstDraw(benchmark::State &state)
{
    for (auto _ : state) {
        platform::PictureControl control;
        control.resize(237, 162);
        control.setStretch(true);
        control.loadFromFile(jpegPath());
        QImage canvas(237, 162, QImage::Format_ARGB32_Premultiplied);
        control.render(&canvas);
        benchmark::DoNotOptimize(canvas.bits());
    }
}

void djpegFullDecode(benchmark::State &state)
{
    const QString djpeg = QStandardPaths::findExecutable(QStringLiteral("djpeg"));
    if (djpeg.isEmpty()) {
        state.SkipWithError("djpeg not found");
        return;
    }
    for (auto _ : state) {
        QProcess process;
        process.start(djpeg, {QStringLiteral("-outfile"), QStringLiteral("/dev/null"), jpegPath()});
        if (!process.waitForFinished(-1) || process.exitCode() != 0) {
            state.SkipWithError("djpeg failed");
            return;
        }
    }
}

BENCHMARK(menuAreaFirstDraw)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(djpegFullDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir folder;
    jpegPath() = folder.filePath(QStringLiteral("large.jpg"));
    writeLargeJpeg(jpegPath());
    std::printf("6000 x 4000 JPEG of %lld bytes\n",
                static_cast<long long>(QFile(jpegPath()).size()));

    bench::BestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::optional<double> ours = reporter.best("menuAreaFirstDraw");
    const std::optional<double> theirs = reporter.best("djpegFullDecode");
    if (ours && theirs && *theirs > 0)
        std::printf("menu area / djpeg: %.3f (target at most 0.5)\n", *ours / *theirs);
    benchmark::Shutdown();
    return 0;
}
