/*
 * One process-wide switch decides whether ReportError writes JSON beside its line on standard
 * error; SetJsonErrorsFrom sets it from the raw words, so it works even for a line that
 * CommandLine refuses.
 */
#include "tools/device/ToolErrors.h"

#include <atomic>
#include <cstdio>

#include "platform/base/Json.h"

namespace devicetools {
namespace {

std::atomic<bool> jsonErrors{false};

}  // namespace

void SetJsonErrors(bool on) { jsonErrors.store(on, std::memory_order_relaxed); }

void SetJsonErrorsFrom(const Arguments& arguments) {
    bool json = false;
    for (const std::string& argument : arguments) {
        if (argument == "--") break;
        json = json || argument == "--json";
    }
    SetJsonErrors(json);
}

int ReportError(const char* program, const std::string& message, int exitCode) {
    std::fprintf(stderr, "%s: %s\n", program, message.c_str());
    if (jsonErrors.load(std::memory_order_relaxed)) {
        platform::Json report = {{"error", message}, {"exit_code", exitCode}};
        std::printf("%s\n", platform::JsonLine(report).c_str());
        std::fflush(stdout);
    }
    // Handed back so that a caller can report and return in one statement.
    return exitCode;
}

}  // namespace devicetools
