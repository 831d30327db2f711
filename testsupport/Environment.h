// The one way test support changes the environment of a test program.
//
// The C library's setenv races with every getenv of another thread. Qt reads
// the environment on its own threads (its test watchdog, its platform
// plugin), under a lock of its own that qputenv takes too: a Qt test program
// installs a writer that goes through qputenv (organizer/ui/tests/support),
// so that its environment changes never meet Qt's reads. Beyond that, tests
// change the environment only while no thread of theirs that reads it runs
// (before the programs under test start threads, after they ended them).
#pragma once

#include <optional>
#include <string>

namespace quilltest {

// Sets the variable `name` to `value`, or removes it when there is none.
void SetEnvironment(const std::string& name, const std::optional<std::string>& value);

// The variable's value, when it is set.
std::optional<std::string> EnvironmentValue(const std::string& name);

// How SetEnvironment writes: `value` nullptr removes the variable.
using EnvironmentWriter = void (*)(const char* name, const char* value);

// Makes `writer` the one SetEnvironment uses from now on (nullptr: setenv
// and unsetenv). Call it before any thread that reads the environment runs.
void UseEnvironmentWriter(EnvironmentWriter writer);

}  // namespace quilltest
