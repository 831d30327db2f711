/*
 * Sends each environment change through one atomic function pointer, which starts out as the C
 * library's setenv and unsetenv and can be replaced while the program runs.
 */
#include "testsupport/Environment.h"

#include <stdlib.h>

#include <atomic>
#include <cstdlib>

namespace quilltest {
namespace {

void WriteWithTheCLibrary(const char* name, const char* value) {
    if (value != nullptr) {
        ::setenv(name, value, 1);
    } else {
        ::unsetenv(name);
    }
}

std::atomic<EnvironmentWriter> writer{&WriteWithTheCLibrary};

}  // namespace

void SetEnvironment(const std::string& name, const std::optional<std::string>& value) {
    writer.load()(name.c_str(), value ? value->c_str() : nullptr);
}

std::optional<std::string> EnvironmentValue(const std::string& name) {
    // Reads do not go through the writer. A variable set to empty text gives an empty string, not
    // nullopt.
    const char* value = std::getenv(name.c_str());
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

void UseEnvironmentWriter(EnvironmentWriter replacement) {
    writer.store(replacement != nullptr ? replacement : &WriteWithTheCLibrary);
}

}  // namespace quilltest
