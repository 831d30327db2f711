// The main of a benchmark program whose benchmarks all share one temporary
// device (BenchDevice) for the life of the program.
#pragma once

namespace quillbench {

// Makes the device, runs the benchmarks the command line selects and removes
// the device. Returns the program's exit code: 1 for an argument it does not
// know.
int RunBenchmarksOnDevice(int argc, char** argv);

}  // namespace quillbench
