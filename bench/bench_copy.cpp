// The menu's copy with progress on a 1 GiB file, beside `cp` on the same file in the same run
// (warm cache), so the ratio is read at the end.
#include "comparison.h"
#include "menu/copy.h"
#include "menu/progressbar.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr qint64 kFileSize = qint64(1) << 30;

QString benchFolder()
{
    const QByteArray configured = qgetenv("VELLIX_BENCH_DISCS");
    const QString folder = configured.isEmpty() ? QDir::tempPath() + QStringLiteral("/vellix-bench")
                                                : QFile::decodeName(configured);
    QDir().mkpath(folder);
    return folder;
}

QString source()
{
    return benchFolder() + QStringLiteral("/copy-source.bin");
}

QString destination()
{
    return benchFolder() + QStringLiteral("/copy-destination.bin");
}

// Random bytes, so that no file system can store the file as holes.
void makeSource()
{
    QFile file(source());
    if (file.size() == kFileSize)
        return;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(source()));
        std::exit(1);
    }
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 written = 0; written < kFileSize; written += block.size()) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(block.data()),
                                              block.size() / 4);
        file.write(block);
    }
}

void warmCache()
{
    QFile file(source());
    file.open(QIODevice::ReadOnly);
    QByteArray block(1 << 20, Qt::Uninitialized);
    while (file.read(block.data(), block.size()) > 0) {
    }
}

void runCp()
{
    const QByteArray from = QFile::encodeName(source());
    const QByteArray to = QFile::encodeName(destination());
    char cp[] = "cp";
    char *const argv[] = {cp, const_cast<char *>(from.constData()),
                          const_cast<char *>(to.constData()), nullptr};
    pid_t child = 0;
    int status = 0;
    if (posix_spawnp(&child, "cp", nullptr, nullptr, argv, environ) != 0 ||
        waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "cp failed\n");
        std::exit(1);
    }
}

class NoProgress : public menu::ProgressIndicator
{
public:
    void setMaximum(int) override {}
    void setMinimum(int) override {}
    void setPosition(int) override {}
};

void Cp(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(destination());
        state.ResumeTiming();
        runCp();
    }
}

// The copy as the window runs it: a visible progress bar set after every block.
void CopyFileWithProgress(benchmark::State &state)
{
    QProgressBar bar;
    bar.setTextVisible(false);
    bar.resize(101, 21);
    bar.show();
    menu::ProgressBarIndicator progress(bar);
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(destination());
        state.ResumeTiming();
        menu::CopyFileWithProgress(source(), destination(), progress);
    }
}

// The same copy with an indicator that does nothing: the share of the progress bar.
void CopyFileWithoutBar(benchmark::State &state)
{
    NoProgress progress;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(destination());
        state.ResumeTiming();
        menu::CopyFileWithProgress(source(), destination(), progress);
    }
}

BENCHMARK(Cp)->Iterations(5)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(CopyFileWithProgress)
    ->Iterations(5)
    ->Repetitions(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(CopyFileWithoutBar)
    ->Iterations(5)
    ->Repetitions(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The ratio of each copy against cp on the same file, from the best runs.
void printRatios(const bench::RatioReporter &reporter)
{
    const std::optional<double> cp = reporter.best("Cp");
    if (!cp)
        return;
    std::printf("\nAgainst cp on the same 1 GiB file (wall clock, warm cache, best run):\n");
    for (const char *name : {"CopyFileWithProgress", "CopyFileWithoutBar"}) {
        const std::optional<double> own = reporter.best(name);
        if (!own)
            continue;
        std::printf("  %-21s %8.1f ms, cp %8.1f ms, ratio %.2f (target at most 1.25)\n", name, *own,
                    *cp, *own / *cp);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    makeSource();
    warmCache();
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter);
    benchmark::Shutdown();
    QFile::remove(destination());
    return 0;
}
