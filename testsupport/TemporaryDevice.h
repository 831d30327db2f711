// A device of its own for a test, a benchmark or a fuzz target: a new
// temporary directory made the device ($QUILLMOOR_DEVICE) for as long as the
// object lives, so no program of the build ever touches a user's device.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quilltest {

// The constructor makes the directory (`<parent>/<prefix>-XXXXXX`, the
// temporary directory ($TMPDIR, /tmp) when `parent` is empty), points
// $QUILLMOOR_DEVICE at it and clears injected failures
// (platform/base/FailureInjection.h); it throws std::runtime_error when the
// directory cannot be made. The desktop is kept out of the way: the session
// bus and the sound server ($DBUS_SESSION_BUS_ADDRESS, $PULSE_SERVER,
// $CANBERRA_DRIVER) point at sockets that do not exist, so no bubble or sound
// reaches the desktop of the person who runs the program; a program that
// wants them starts its own.
//
// The destructor removes everything the device made: the directory and the
// device's runtime directory (sockets and locks, which live outside it);
// clears injected failures and gives the environment back as it was.
// Programs started on the device must have ended by then.
//
// The device is watched (DeviceReaper.h): should the program end before the
// destructor runs, what the device's programs left running is killed.
//
// Not thread-safe: it changes the process's environment (Environment.h).
// One at a time.
class TemporaryDevice {
public:
    explicit TemporaryDevice(std::string_view prefix = "quilltest", const std::filesystem::path& parent = {});
    ~TemporaryDevice();
    TemporaryDevice(const TemporaryDevice&) = delete;
    TemporaryDevice& operator=(const TemporaryDevice&) = delete;

    const std::filesystem::path& Root() const { return root_; }

private:
    std::filesystem::path root_;
    std::vector<std::pair<std::string, std::optional<std::string>>> previousEnvironment_;
};

}  // namespace quilltest
