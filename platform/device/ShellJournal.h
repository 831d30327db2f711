// What the phone's shell showed and played, kept as JSON lines under
// <device>/shell/, so people, scripts and tests can see it. Lines are
// appended with one write each, so several programs can add at once.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

namespace platform {

// <device>/shell/<name>, the directory created on first use.
std::filesystem::path ShellJournalPath(const char* name);

// Appends one JSON object (without its line feed) as a line of the journal.
bool AppendJournalLine(const char* name, const std::string& jsonObject);

// Every line of the journal, in order ("" lines skipped).
std::vector<std::string> ReadJournalLines(const char* name);

}  // namespace platform

#pragma GCC visibility pop
