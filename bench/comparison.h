#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// One run of a piece of work, returning the wall-clock seconds that count. Setup and teardown
// around the measured part (removing a file, ending a window) are left out of the result.
using TimedRun = std::function<double()>;

// The wall-clock seconds that work takes.
double timed(const std::function<void()> &work);

// Registers a benchmark `name` that measures own beside peer, interleaved: one untimed run of
// each first, then in every round `runsPerRound` runs of each, own and peer taking turns (A B,
// then B A, ...). One round is one repetition: its time is own's, and its counters are peer_ms
// and ratio (own's time over peer's in that round). peerName says in the summary what peer is.
void compare(const std::string &name, const std::string &peerName, TimedRun own, TimedRun peer,
             int runsPerRound = 1);

// Shows every round as the console reporter does, and keeps each comparison's rounds for the
// summary: own's and peer's median time and the min / median / max of the ratio.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &reports) override;
    void printSummary() const;

    // The lowest time per iteration of any benchmark run, in its unit, keyed by its function
    // name, followed by "/" and its arguments when it has any.
    std::optional<double> best(const std::string &key) const;

private:
    struct Rounds
    {
        std::vector<double> own, peer, ratio; // milliseconds, milliseconds, own / peer
    };
    std::map<std::string, Rounds> m_rounds;
    std::vector<std::string> m_order;
    std::map<std::string, double> m_best;
};

// Initialises Google Benchmark (9 rounds unless --benchmark_repetitions says otherwise), runs
// the registered comparisons with a RatioReporter and prints its summary. Returns main's result.
int runComparisons(int argc, char **argv);

} // namespace bench
