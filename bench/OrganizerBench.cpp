// The organizer's start, as a user sees it: from starting the process until
// its main window is on the screen, with the engine already running and the
// rule client registered (BM_OrganizerStartToWindow). Its floor,
// BM_FloorQtWindowStart, is a bare Qt Widgets program showing one window,
// timed the same way; the counter `ratio` of the first is its time over the
// floor's, measured in the same run.
//
// Both need an X server (the run starts under testsupport/with-xvfb or any
// display); each started program is killed once its window is exposed.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench/BenchDevice.h"
#include "bench/support/BenchSettings.h"
#include "bench/support/ExposureTiming.h"
#include "tools/device/DeviceInstall.h"

namespace {

std::filesystem::path BenchDir() { return devicetools::RunningProgramDir().parent_path() / "bench-support"; }

double floorSeconds = 0;

void TimeStarts(benchmark::State& state, const std::filesystem::path& program, double* mean) {
    double total = 0;
    for (auto _ : state) {
        double seconds = quillbench::SecondsUntilExposed(program);
        if (seconds < 0) {
            state.SkipWithError("the window was never exposed (is there a display?)");
            return;
        }
        state.SetIterationTime(seconds);
        total += seconds;
    }
    if (mean != nullptr && state.iterations() > 0) *mean = total / static_cast<double>(state.iterations());
}

void BM_FloorQtWindowStart(benchmark::State& state) {
    TimeStarts(state, BenchDir() / "bare_qt_window", &floorSeconds);
}
BENCHMARK(BM_FloorQtWindowStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_OrganizerStartToWindow(benchmark::State& state) {
    double mean = 0;
    TimeStarts(state, quillbench::ProgramDir() / "quillmoor", &mean);
    if (floorSeconds > 0) state.counters["ratio"] = mean / floorSeconds;
}
BENCHMARK(BM_OrganizerStartToWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    quillbench::BenchDevice device;
    // The system in service before the first start: the engine runs and the
    // rule client is registered, as when the organizer is started again.
    quillbench::BringIntoService("");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    quillbench::LeaveService();
    return 0;
}
