// The ratios a benchmark prints after its runs: one benchmark's median time over another's, from
// the same run. A ratio whose two sides were not shown to do the same work prints no figure, only
// why; so does one whose sides did not both run (filtered out, or stopped with an error).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/Interleaved.h"

namespace benchratios {

struct Ratio {
    std::string label;  // what the figure is, e.g. "RsrcFile read speed / plain read speed"
    // Benchmark names with their arguments, without the time, repetition and aggregate parts.
    std::string numerator;
    std::string denominator;
    // Whether both sides did the same work; asked after the runs. Empty: checked before the runs.
    std::function<bool()> sameWork;
};

// Passes everything to the reporter the command line chose and keeps each benchmark's median
// real time (its only time when it ran once).
class MedianKeeper final : public benchmark::BenchmarkReporter {
public:
    MedianKeeper() : inner_(benchmark::CreateDefaultDisplayReporter()) {}
    bool ReportContext(const Context& context) override { return inner_->ReportContext(context); }
    void ReportRuns(const std::vector<Run>& runs) override {
        inner_->ReportRuns(runs);
        for (const Run& r : runs) {
            benchmark::BenchmarkName key = r.run_name;  // by function and arguments alone
            key.time_type.clear();
            key.repetitions.clear();
            key.min_time.clear();
            key.min_warmup_time.clear();
            key.iterations.clear();
            const std::string name = key.str();
            if (r.error_occurred) {
                failed_[name] = true;
                continue;
            }
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            const bool single = r.run_type == Run::RT_Iteration && r.repetitions <= 1;
            if (median || single) medians_[name] = r.GetAdjustedRealTime() * Scale(r.time_unit);
        }
    }
    void Finalize() override { inner_->Finalize(); }

    // Seconds, or a negative value when the benchmark has no figure.
    double Median(const std::string& name) const {
        if (failed_.count(name)) return -1;
        auto it = medians_.find(name);
        return it == medians_.end() ? -1 : it->second;
    }

private:
    static double Scale(benchmark::TimeUnit unit) {
        switch (unit) {
            case benchmark::kNanosecond:
                return 1e-9;
            case benchmark::kMicrosecond:
                return 1e-6;
            case benchmark::kMillisecond:
                return 1e-3;
            case benchmark::kSecond:
                return 1;
        }
        return 1;
    }
    std::unique_ptr<benchmark::BenchmarkReporter> inner_;
    std::map<std::string, double> medians_;
    std::map<std::string, bool> failed_;
};

inline void Print(const MedianKeeper& keeper, const std::vector<Ratio>& ratios) {
    std::printf("\nRatios of median times in this run:\n");
    for (const Ratio& r : ratios) {
        const double a = keeper.Median(r.numerator), b = keeper.Median(r.denominator);
        if (a <= 0 || b <= 0)
            std::printf("  %s: no ratio (a side did not run)\n", r.label.c_str());
        else if (r.sameWork && !r.sameWork())
            std::printf("  %s: no ratio (the two sides did not do the same work)\n", r.label.c_str());
        else
            std::printf("  %s: %.2fx\n", r.label.c_str(), a / b);
    }
    std::fflush(stdout);
}

// RunInterleaved's runs (or, with interleave false, the command line's alone), then the ratios.
inline int RunWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios, bool interleave = true) {
    std::vector<char*> args =
        interleave ? InterleavedArgs(argc, argv) : std::vector<char*>(argv, argv + argc + 1);
    int n = int(args.size()) - 1;
    benchmark::Initialize(&n, args.data());
    MedianKeeper keeper;
    benchmark::RunSpecifiedBenchmarks(&keeper);
    benchmark::Shutdown();
    Print(keeper, ratios);
    return 0;
}

}  // namespace benchratios
