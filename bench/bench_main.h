#pragma once

#include <benchmark/benchmark.h>

namespace meridale::bench {

// Runs the registered benchmarks with Google Benchmark's own flags, for a program whose main
// owns its Qt application (a static one would outlive Qt's globals at exit).
inline int runBenchmarks(int& argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace meridale::bench
