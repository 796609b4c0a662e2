#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>

namespace bench {

// Shows every run as usual and keeps the best wall-clock time per iteration of each benchmark,
// keyed by its function name, followed by "/" and its arguments when it has any, so that a
// benchmark can print its ratio against the standard tool at the end of the same run.
class BestRunReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &reports) override
    {
        for (const Run &run : reports) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0)
                continue;
            std::string key = run.run_name.function_name;
            if (!run.run_name.args.empty())
                key += "/" + run.run_name.args;
            const double time = run.GetAdjustedRealTime();
            const auto found = m_times.find(key);
            if (found == m_times.end() || time < found->second)
                m_times[key] = time;
        }
        ConsoleReporter::ReportRuns(reports);
    }

    std::optional<double> best(const std::string &key) const
    {
        const auto found = m_times.find(key);
        if (found == m_times.end())
            return std::nullopt;
        return found->second;
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace bench
