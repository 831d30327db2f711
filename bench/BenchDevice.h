// A temporary device for a benchmark program (testsupport/TemporaryDevice.h):
// made at start, removed with its runtime directory at the end, so
// benchmarks never touch a user's device.
//
// The device is made in the directory that QUILL_BENCH_DEVICE_DIR names, else
// in the temporary directory ($TMPDIR, /tmp). Naming a directory on a slower
// file system measures the figures there, for example a loop-mounted image
// whose writes are synchronous:
//
//   truncate -s 3G /tmp/slow.img && mkfs.ext4 -q /tmp/slow.img
//   mkdir /tmp/slow && sudo mount -o loop,sync /tmp/slow.img /tmp/slow
//   QUILL_BENCH_DEVICE_DIR=/tmp/slow build/bench/bench/engine_bench
//   sudo umount /tmp/slow
//
// The runtime directory (sockets, locks) is where the platform puts it, wherever
// the device is.
#pragma once

#include <cstdlib>
#include <filesystem>

#include "platform/base/FailureInjection.h"
#include "testsupport/TemporaryDevice.h"

namespace quillbench {

class BenchDevice : public quilltest::TemporaryDevice {
public:
    // A test's device has every platform call counted for failure
    // injection; a benchmark measures the calls as a user's programs make them.
    BenchDevice() : TemporaryDevice("quillbench", Parent()) { platform::DisarmFailures(); }

private:
    static std::filesystem::path Parent() {
        const char* named = std::getenv("QUILL_BENCH_DEVICE_DIR");
        return named != nullptr ? std::filesystem::path(named) : std::filesystem::path();
    }
};

}  // namespace quillbench
