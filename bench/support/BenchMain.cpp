/*
 * Declares the device ahead of the benchmark calls, so it outlives every benchmark and the early
 * return removes it too.
 */
#include "bench/support/BenchMain.h"

#include <benchmark/benchmark.h>

#include "bench/BenchDevice.h"

namespace quillbench {

int RunBenchmarksOnDevice(int argc, char** argv) {
    BenchDevice device;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace quillbench
