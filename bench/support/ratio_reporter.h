// A console reporter that also keeps each benchmark's real time per
// iteration, so that a benchmark program can print its ratios at the end.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    // The real time of a benchmark that ran, in its own time unit.
    const double* timeOf(const std::string& name) const {
        auto found = times.find(name);
        return found == times.end() ? nullptr : &found->second;
    }

    std::map<std::string, double> times;
};

}  // namespace bench
