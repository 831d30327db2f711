// Whether a test of the desktop edge may skip when the session bus or the
// sound server it starts for itself (PrivateSessionBus.h,
// PrivateSoundServer.h) cannot be had. On a machine without them such a test
// skips, so that the rest still runs; `./quill test` installs both and sets
// QUILLMOOR_REQUIRE_DESKTOP=1, and there a missing service is a failure: a
// skip would pass unseen where the test is meant to run.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace quilltest {

inline constexpr char REQUIRE_DESKTOP_VARIABLE[] = "QUILLMOOR_REQUIRE_DESKTOP";

// Whether the environment forbids skipping for a missing desktop service.
inline bool DesktopServicesRequired() {
    const char* value = std::getenv(REQUIRE_DESKTOP_VARIABLE);
    return value != nullptr && std::string_view(value) == "1";
}

}  // namespace quilltest

// Unless `available`, ends the test (or its SetUp) with `why`: skipped, or
// failed where QUILLMOOR_REQUIRE_DESKTOP=1. `why` may be a chain of `<<`
// operands.
#define SKIP_WITHOUT_DESKTOP_SERVICE(available, why)                                                   \
    do {                                                                                              \
        if (!(available)) {                                                                           \
            if (::quilltest::DesktopServicesRequired()) {                                             \
                GTEST_FAIL() << why << " (" << ::quilltest::REQUIRE_DESKTOP_VARIABLE << "=1: no skip)"; \
            }                                                                                         \
            GTEST_SKIP() << why;                                                                      \
        }                                                                                             \
    } while (false)
