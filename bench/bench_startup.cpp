// The menu's start-up on the synthetic disc of 100,000 folders: how long after BuildCatalogue
// has ended the main window is on the screen (first painted). The time is taken inside the
// start-up, so it is timed by hand.
#include "discgen.h"
#include "menu/mainwindow.h"
#include "platform/desktop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int kLargeDisc = 100000;

// Answers every box at once: the synthetic pictures are not valid JPEG files.
class SilentDesktop : public platform::Desktop
{
public:
    platform::MessageResult messageBox(QWidget *, const QString &, const QString &,
                                       platform::MessageIcon, platform::MessageButtons) override
    {
        return platform::MessageResult::Ok;
    }
    std::optional<QString> chooseFolder(QWidget *, const QString &) override { return {}; }
    void openWithShell(const QString &) override {}
};

class FirstPaint : public QObject
{
public:
    bool painted = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

// Main window shown after the catalogue: from the last "Name" read of BuildCatalogue to the
// window's first paint.
void WindowShownAfterCatalogue(benchmark::State &state)
{
    const QString disc = bench::benchmarkDisc(kLargeDisc) + QLatin1Char('/');
    SilentDesktop desktop;
    double catalogueMs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        qint64 catalogueEnd = 0;
        bool selecting = false;
        menu::CatalogueReader reader = menu::CatalogueReader::disc();
        reader.readValue = [&, read = reader.readValue](const QString &key, const QString &path) {
            // The first selection reads "Screenshot": BuildCatalogue is over by then.
            selecting = selecting || key == QLatin1String("Screenshot");
            QString value = read(key, path);
            if (!selecting && key == QLatin1String("Name"))
                catalogueEnd = clock.nsecsElapsed();
            return value;
        };
        clock.start();
        TForm1 form(desktop, disc, {}, std::move(reader));
        FirstPaint paint;
        form.installEventFilter(&paint);
        form.showCentred();
        while (!paint.painted)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const qint64 shown = clock.nsecsElapsed();
        state.SetIterationTime(double(shown - catalogueEnd) / 1e9);
        catalogueMs = double(catalogueEnd) / 1e6;
        form.hide();
    }
    state.counters["start_to_catalogue_end_ms"] = catalogueMs;
}

BENCHMARK(WindowShownAfterCatalogue)
    ->Iterations(5)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    bench::benchmarkDisc(kLargeDisc);
    std::printf("Target: the main window shown at most 150 ms after BuildCatalogue ends.\n");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
