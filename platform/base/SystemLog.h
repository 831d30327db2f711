// The system log (syslog(3), the user facility): where a program's error
// report outlives its standard error stream, which nobody may be reading. An
// entry carries the program's name and process id.
//
// Tests see and replace what is written: SetSystemLogWriter puts a writer in
// the system log's place for the whole process, so a test reads the entries
// and the machine's log receives none. Thread-safe.
#pragma once

#include <functional>
#include <string_view>

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

namespace platform {

// Writes `text` as one error entry under `programName` (such as "quillmoor").
// The system log reports no failure, so neither does this call: an entry the
// log cannot take is lost.
void WriteSystemLogError(std::string_view programName, std::u16string_view text);

// Receives the entries in place of the system log: the program name and the
// text as WriteSystemLogError was given them. Called on the writing thread,
// one entry at a time.
using SystemLogWriter = std::function<void(std::string_view programName, std::u16string_view text)>;

// Puts `writer` in the system log's place and returns the writer it replaces
// (empty when it was the system log). An empty writer restores the system log.
SystemLogWriter SetSystemLogWriter(SystemLogWriter writer);

}  // namespace platform

#pragma GCC visibility pop
