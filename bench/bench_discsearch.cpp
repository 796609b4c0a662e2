// The disc search and the catalogue on synthetic discs, each beside `find DISC -name
// program.tolm` on the same tree, so the ratio is read in one run (warm cache).
#include "bestrunreporter.h"
#include "discgen.h"
#include "menu/catalogue.h"
#include "menu/discsearch.h"

#include <QCoreApplication>
#include <QFile>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr int kSmallDisc = 10000;
constexpr int kLargeDisc = 100000;

// Runs find on the disc with its output thrown away, as a shell would.
void runFind(const QString &disc)
{
    const QByteArray path = QFile::encodeName(disc);
    char find[] = "find";
    char name[] = "-name";
    char pattern[] = "program.tolm";
    char *const argv[] = {find, const_cast<char *>(path.constData()), name, pattern, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int failed = posix_spawnp(&child, "find", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (failed != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "find failed\n");
        std::exit(1);
    }
}

void Find(benchmark::State &state)
{
    const QString disc = bench::benchmarkDisc(static_cast<int>(state.range(0)));
    for (auto _ : state)
        runFind(disc);
}

void FindDescriptionFiles(benchmark::State &state)
{
    const QString disc = bench::benchmarkDisc(static_cast<int>(state.range(0)));
    qsizetype found = 0;
    for (auto _ : state) {
        const QStringList files = menu::FindDescriptionFiles(disc, QStringLiteral("program.tolm"));
        found = files.size();
        benchmark::DoNotOptimize(files);
    }
    state.counters["descriptions"] = static_cast<double>(found);
}

void BuildCatalogue(benchmark::State &state)
{
    const QString disc = bench::benchmarkDisc(static_cast<int>(state.range(0)));
    qsizetype categories = 0;
    for (auto _ : state) {
        menu::Catalogue catalogue;
        catalogue.BuildCatalogue(disc);
        categories = catalogue.CategoryList().size();
        benchmark::DoNotOptimize(catalogue.ProgramNames);
    }
    state.counters["categories"] = static_cast<double>(categories);
}

// Every benchmark is timed on the wall clock: find runs in a child process, whose time the
// process clock would not see.
BENCHMARK(Find)->Arg(kSmallDisc)->Arg(kLargeDisc)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FindDescriptionFiles)
    ->Arg(kSmallDisc)
    ->Arg(kLargeDisc)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BuildCatalogue)
    ->Arg(kSmallDisc)
    ->Arg(kLargeDisc)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The ratios of the search and the catalogue against find on the same discs, from the best runs.
void printRatios(const bench::BestRunReporter &reporter)
{
    std::printf("\nAgainst find DISC -name program.tolm (wall clock, warm cache):\n");
    for (const int folders : {kSmallDisc, kLargeDisc}) {
        const std::string size = std::to_string(folders);
        const std::optional<double> find = reporter.best("Find/" + size);
        if (!find)
            continue;
        for (const auto &[name, target] :
             {std::pair<std::string, double>{"FindDescriptionFiles", 1.2},
              std::pair<std::string, double>{"BuildCatalogue", 2.0}}) {
            const std::optional<double> own = reporter.best(name + "/" + size);
            if (!own)
                continue;
            std::printf("  %-21s %6d folders: %8.1f ms, find %8.1f ms, ratio %.2f "
                        "(target at most %.1f)\n",
                        name.c_str(), folders, *own, *find, *own / *find, target);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Generate both discs and read them once, so every figure is taken with a warm cache.
    for (const int folders : {kSmallDisc, kLargeDisc})
        runFind(bench::benchmarkDisc(folders));
    bench::BestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
