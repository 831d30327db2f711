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
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/BenchDevice.h"
#include "bench/support/BenchSettings.h"
#include "foundation/Mailbox.h"
#include "foundation/Settings.h"
#include "platform/windows/Window.h"
#include "service/RuleClientService.h"
#include "testsupport/ChildProcess.h"
#include "tools/device/DeviceInstall.h"

namespace {

std::filesystem::path BenchDir() { return devicetools::RunningProgramDir().parent_path() / "bench-support"; }

// Starts `program` with a pipe for its exposure line, waits for the line and
// kills the program. Returns the seconds from start to exposure.
double StartUntilExposed(const std::filesystem::path& program) {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) quillbench::EndWithFailure("pipe2", std::strerror(errno));
    // The write end must reach the child: only it loses its close-on-exec flag.
    int childEnd = ::fcntl(pipe[1], F_DUPFD, 10);
    ::setenv("QUILLMOOR_EXPOSED_FD", std::to_string(childEnd).c_str(), 1);
    auto started = std::chrono::steady_clock::now();
    double seconds = -1;
    {
        quilltest::ChildProcess child(program, {});
        ::close(childEnd);
        ::close(pipe[1]);
        pollfd waiting{pipe[0], POLLIN, 0};
        char line[16];
        if (::poll(&waiting, 1, 30000) == 1 && ::read(pipe[0], line, sizeof line) > 0) {
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        }
    }
    ::close(pipe[0]);
    ::unsetenv("QUILLMOOR_EXPOSED_FD");
    return seconds;
}

double floorSeconds = 0;

void TimeStarts(benchmark::State& state, const std::filesystem::path& program, double* mean) {
    double total = 0;
    for (auto _ : state) {
        double seconds = StartUntilExposed(program);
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
