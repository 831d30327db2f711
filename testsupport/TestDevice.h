// A fresh device in a temporary directory for each test, and FatalError
// turned into an exception the test can catch and inspect.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quilltest {

// What FatalError reported, in UTF-8 for readable test output.
struct FatalErrorRaised : std::runtime_error {
    FatalErrorRaised(std::string text, std::string place);
    std::string text;
    std::string place;
};

// Makes the device a new temporary directory ($QUILLMOOR_DEVICE), installs a
// FatalError handler that throws FatalErrorRaised, clears injected failures;
// removes the directory and restores the environment when destroyed.
// The desktop is kept out of the way: the session bus and the sound server
// ($DBUS_SESSION_BUS_ADDRESS, $PULSE_SERVER, $CANBERRA_DRIVER) point at
// sockets that do not exist, so no test shows a bubble or plays a sound on the
// desktop of the person who runs it; a test that wants them starts its own.
class ScopedDevice {
public:
    ScopedDevice();
    ~ScopedDevice();
    ScopedDevice(const ScopedDevice&) = delete;
    ScopedDevice& operator=(const ScopedDevice&) = delete;

    const std::filesystem::path& Root() const { return root_; }

private:
    std::filesystem::path root_;
    std::vector<std::pair<std::string, std::optional<std::string>>> previousEnvironment_;
};

// A fixture for tests that need a device.
class DeviceTest : public ::testing::Test {
protected:
    ScopedDevice device_;
};

// Directory of the running test program (to find sibling programs).
std::filesystem::path TestProgramDir();

}  // namespace quilltest

// Runs `statement` and expects it to end in FatalError with `text` at `place`.
#define EXPECT_FATAL_ERROR(statement, expectedText, expectedPlace)                 \
    do {                                                                           \
        try {                                                                      \
            statement;                                                             \
            ADD_FAILURE() << "expected FatalError \"" << (expectedText) << "\"";   \
        } catch (const ::quilltest::FatalErrorRaised& raised) {                    \
            EXPECT_EQ(raised.text, expectedText);                                  \
            EXPECT_EQ(raised.place, expectedPlace);                                \
        }                                                                          \
    } while (false)
