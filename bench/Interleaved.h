// Google Benchmark's main for the benchmarks that measure ours against a peer: every benchmark
// repeated, the repetitions in random order across all of them (so ours and the peer share the
// machine's load), and the aggregates (median among them) reported. Flags on the command line
// come after these and override them.
#pragma once

#include <benchmark/benchmark.h>

#include <vector>

// The command line with the interleaving flags put first, ending in a null pointer.
inline std::vector<char*> InterleavedArgs(int argc, char** argv) {
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    static char repeat[] = "--benchmark_repetitions=9";
    static char aggregates[] = "--benchmark_report_aggregates_only=true";
    std::vector<char*> args(argv, argv + argc);
    args.insert(args.begin() + (argc > 0 ? 1 : 0), {interleave, repeat, aggregates});
    args.push_back(nullptr);
    return args;
}

inline int RunInterleaved(int argc, char** argv) {
    std::vector<char*> args = InterleavedArgs(argc, argv);
    int n = int(args.size()) - 1;
    benchmark::Initialize(&n, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
