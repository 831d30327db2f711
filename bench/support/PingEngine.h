// The floor of every request to the engine: a bare engine window in another
// process that answers the command "PING" with "PONG" and does nothing else,
// and the timed round trip to it. The mailbox and engine benchmarks both
// measure it, so both use this one.
#pragma once

#include <benchmark/benchmark.h>

namespace quillbench {

// The argument that makes a benchmark program serve as the bare engine
// (ServePingEngine) in place of running its benchmarks.
constexpr char kServePingEngine[] = "--serve-engine";

// Makes the engine window and runs its message loop until the window is
// closed. Returns the program's exit code: 1 if the window cannot be made.
int ServePingEngine();

// Whether an engine window (the bare one or the real engine) is there.
bool EngineWindowExists();

// The timed loop of one "PING" command with its answer, against the bare
// engine started from this same program (/proc/self/exe kServePingEngine),
// which is ended when the loop is done. Needs a device set up.
void RunPingRoundTrips(benchmark::State& state);

}  // namespace quillbench
