// A temporary device for a benchmark program: made at start, removed with its
// runtime directory at the end, so benchmarks never touch a user's device.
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
// The runtime directory (sockets, locks) stays where the platform puts it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/Device.h"

namespace quillbench {

class BenchDevice {
public:
    BenchDevice() {
        std::string pattern = (Parent() / "quillbench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        ::setenv("QUILLMOOR_DEVICE", root_.c_str(), 1);
        // No bubble or sound of a benchmark reaches the desktop of the person
        // who runs it; a benchmark that measures the desktop path sets up its
        // own session bus.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (root_ / "no-session-bus").string()).c_str(), 1);
        ::setenv("PULSE_SERVER", ("unix:" + (root_ / "no-sound-server").string()).c_str(), 1);
        ::setenv("CANBERRA_DRIVER", "pulse", 1);
    }
    ~BenchDevice() {
        std::error_code ignored;
        std::filesystem::remove_all(platform::RuntimeDir(), ignored);
        std::filesystem::remove_all(root_, ignored);
    }
    BenchDevice(const BenchDevice&) = delete;
    BenchDevice& operator=(const BenchDevice&) = delete;

    const std::filesystem::path& Root() const { return root_; }

private:
    static std::filesystem::path Parent() {
        const char* named = std::getenv("QUILL_BENCH_DEVICE_DIR");
        if (named != nullptr && *named != '\0') return named;
        return std::filesystem::temp_directory_path();
    }

    std::filesystem::path root_;
};

}  // namespace quillbench
