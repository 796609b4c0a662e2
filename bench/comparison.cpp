/*
 * Registers interleaved own-versus-peer benchmarks with Google Benchmark and runs them with a
 * reporter that gathers every repetition. compare stores the peer's display name in a shared map
 * and registers a callable that times own and peer in alternating order, reporting own's time as
 * manual iteration time plus peer_ms and ratio counters. RatioReporter::ReportRuns records each
 * run's best time and, for runs carrying both counters, appends them per function name in
 * first-seen order. printSummary reads those rounds after RunSpecifiedBenchmarks returns, so
 * runComparisons must be called after every compare.
 */
#include "comparison.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

namespace bench {

namespace {

// Inserted by runComparisons when the command line names no repetitions; each repetition becomes
// one round of the summary.
constexpr int kDefaultRounds = 9;

// The peer's name of every registered comparison, for the summary.
std::map<std::string, std::string> &peerNames()
{
    // Filled by compare and read by printSummary, keyed by the registered benchmark name.
    static std::map<std::string, std::string> names;
    return names;
}

// Takes the values by copy so sorting leaves the caller's rounds untouched; needs at least one
// value. Example: {3, 1, 2} gives 2; {4, 1, 3, 2} sorts to 1 2 3 4, middle is 2, giving (2 + 3) /
// 2 = 2.5.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace

double timed(const std::function<void()> &work)
{
    // steady_clock is monotonic, so a change of the system clock cannot distort the measured
    // seconds.
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void compare(const std::string &name, const std::string &peerName, TimedRun own, TimedRun peer,
             int runsPerRound)
{
    peerNames()[name] = peerName;
    // Held by shared pointer so every repetition of this benchmark sees the same flag and the
    // warm-up happens only before the first round.
    auto warmed = std::make_shared<bool>(false);
    benchmark::RegisterBenchmark(
        name.c_str(),
        [own = std::move(own), peer = std::move(peer), warmed](benchmark::State &state) {
            // One untimed run of each, so one-time costs of a first run fall outside every round.
            if (!*warmed) {
                own();
                peer();
                *warmed = true;
            }
            double ownTotal = 0;
            double peerTotal = 0;
            // Reset in each round, so every round starts with own; with 3 runs the order is own
            // peer, peer own, own peer.
            bool ownFirst = true;
            for (auto _ : state) {
                double ownTime = 0;
                if (ownFirst) {
                    ownTime = own();
                    peerTotal += peer();
                } else {
                    peerTotal += peer();
                    ownTime = own();
                }
                ownFirst = !ownFirst;
                ownTotal += ownTime;
                // Only own's time goes to the library, so the reported time per iteration, and the
                // best kept by the reporter, is own's; peer's time appears only in the counters.
                state.SetIterationTime(ownTime);
            }
            // Equals runsPerRound, as fixed by Iterations. Example: 3 runs with peerTotal 0.06 s
            // give peer_ms 20.
            const double runs = static_cast<double>(state.iterations());
            state.counters["peer_ms"] = peerTotal / runs * 1e3;
            // A ratio of totals, not a mean of per-run ratios; a zero peer total yields 0.
            // Example: own 0.03 s over peer 0.06 s gives 0.5.
            state.counters["ratio"] = peerTotal > 0 ? ownTotal / peerTotal : 0;
        })
        ->Iterations(runsPerRound)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

void RatioReporter::ReportRuns(const std::vector<Run> &reports)
{
    for (const Run &run : reports) {
        // Skips the aggregate rows the library adds with repetitions, failed runs and runs without
        // iterations.
        if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0)
            continue;
        std::string key = run.run_name.function_name;
        if (!run.run_name.args.empty())
            key += "/" + run.run_name.args;
        // Time per iteration in the run's unit, milliseconds for the comparisons.
        const double time = run.GetAdjustedRealTime();
        const auto found = m_best.find(key);
        if (found == m_best.end() || time < found->second)
            m_best[key] = time;
        const auto peer = run.counters.find("peer_ms");
        const auto ratio = run.counters.find("ratio");
        // Benchmarks not registered by compare keep their best time but get no rounds.
        if (peer == run.counters.end() || ratio == run.counters.end())
            continue;
        const std::string name = run.run_name.function_name;
        // m_order records names in the order first reported, which is the order of the summary.
        if (m_rounds.find(name) == m_rounds.end())
            m_order.push_back(name);
        Rounds &rounds = m_rounds[name];
        // own, peer and ratio are pushed together, so the three vectors of a name always have the
        // same length.
        rounds.own.push_back(time);
        rounds.peer.push_back(peer->second.value);
        rounds.ratio.push_back(ratio->second.value);
    }
    ConsoleReporter::ReportRuns(reports);
}

std::optional<double> RatioReporter::best(const std::string &key) const
{
    const auto found = m_best.find(key);
    if (found == m_best.end())
        return std::nullopt;
    return found->second;
}

void RatioReporter::printSummary() const
{
    std::printf("\nOwn beside peer, interleaved; ratio = own / peer, min / median / max of the "
                "rounds:\n");
    for (const std::string &name : m_order) {
        const Rounds &rounds = m_rounds.at(name);
        // Safe to dereference because every name in m_order got at least one ratio when it was
        // added.
        const auto [low, high] = std::minmax_element(rounds.ratio.begin(), rounds.ratio.end());
        const auto peer = peerNames().find(name);
        std::printf("  %-28s %9.2f ms  %-10s %9.2f ms  ratio %.2f / %.2f / %.2f (%zu rounds)\n",
                    name.c_str(), median(rounds.own),
                    peer != peerNames().end() ? peer->second.c_str() : "peer", median(rounds.peer),
                    *low, median(rounds.ratio), *high, rounds.ratio.size());
    }
}

int runComparisons(int argc, char **argv)
{
    std::vector<char *> arguments(argv, argv + argc);
    const bool roundsGiven = std::any_of(arguments.begin(), arguments.end(), [](const char *a) {
        // Compares the first 23 characters, the length of "--benchmark_repetitions", so both that
        // flag with "=N" and the bare flag count as given.
        return std::strncmp(a, "--benchmark_repetitions", 23) == 0;
    });
    // Declared outside the if so the string, which arguments points into, stays alive through
    // Initialize and the runs.
    std::string rounds = "--benchmark_repetitions=" + std::to_string(kDefaultRounds);
    if (!roundsGiven)
        arguments.insert(arguments.begin() + 1, rounds.data());
    int count = static_cast<int>(arguments.size());
    // The terminating null pointer argv needs, left out of count.
    arguments.push_back(nullptr);
    benchmark::Initialize(&count, arguments.data());
    // Initialize removes the flags it recognises; anything left besides the program name makes the
    // program fail with 1.
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
