// A fresh device in a temporary directory for each test, and FatalError
// turned into an exception the test can catch and inspect.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "testsupport/TemporaryDevice.h"

namespace quilltest {

// What FatalError reported, in UTF-8 for readable test output.
struct FatalErrorRaised : std::runtime_error {
    FatalErrorRaised(std::string text, std::string place);
    std::string text;
    std::string place;
};

// A temporary device (testsupport/TemporaryDevice.h) with a FatalError
// handler that throws FatalErrorRaised, so a test can catch and inspect a
// failure report; the handler is removed when the object is destroyed.
class ScopedDevice {
public:
    ScopedDevice();
    ~ScopedDevice();
    ScopedDevice(const ScopedDevice&) = delete;
    ScopedDevice& operator=(const ScopedDevice&) = delete;

    const std::filesystem::path& Root() const { return device_.Root(); }

private:
    TemporaryDevice device_;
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
