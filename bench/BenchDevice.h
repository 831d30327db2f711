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

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/base/FailureInjection.h"
#include "platform/device/Device.h"
#include "testsupport/TemporaryDevice.h"

namespace quillbench {

class BenchDevice : public quilltest::TemporaryDevice {
public:
    // A test's device has every platform call counted for failure
    // injection; a benchmark measures the calls as a user's programs make them.
    BenchDevice() : TemporaryDevice("quillbench", Parent()) {
        platform::DisarmFailures();
        Live() = this;
    }
    ~BenchDevice() { Live() = nullptr; }
    BenchDevice(const BenchDevice&) = delete;
    BenchDevice& operator=(const BenchDevice&) = delete;

    // Removes the files of the device that lives now (one lives at a time),
    // for a program that ends without unwinding to its destructor.
    static void RemoveLive() {
        if (Live() == nullptr) return;
        std::error_code ignored;
        std::filesystem::remove_all(platform::RuntimeDirPath(), ignored);
        std::filesystem::remove_all(Live()->Root(), ignored);
        Live() = nullptr;
    }

private:
    static BenchDevice*& Live() {
        static BenchDevice* live = nullptr;
        return live;
    }

    static std::filesystem::path Parent() {
        const char* named = std::getenv("QUILL_BENCH_DEVICE_DIR");
        return named != nullptr ? std::filesystem::path(named) : std::filesystem::path();
    }
};

// Ends a benchmark program that cannot set up what it measures: prints what
// failed and why to the standard error stream, removes the live device and
// exits with code 1.
[[noreturn]] inline void EndWithFailure(const std::string& what, const std::string& why = "") {
    std::fprintf(stderr, "quillbench: %s failed%s%s\n", what.c_str(), why.empty() ? "" : ": ", why.c_str());
    std::fflush(stderr);
    BenchDevice::RemoveLive();
    std::exit(1);
}

}  // namespace quillbench
