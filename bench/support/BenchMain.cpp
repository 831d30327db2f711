#include "bench/support/BenchMain.h"

#include <benchmark/benchmark.h>

#include "testsupport/TemporaryDevice.h"

namespace quillbench {

int RunBenchmarksOnDevice(int argc, char** argv) {
    quilltest::TemporaryDevice device{"quillbench"};
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace quillbench
