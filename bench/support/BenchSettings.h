// The data files and the service state a benchmark's device starts from.
// Failures abort the program: a benchmark that cannot set up its device has
// nothing to measure.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quillbench {

// Writes `content` as Settings\NAME under the output directory, making the
// directory when it is missing.
void WriteSettingsFile(std::u16string_view name, const std::string& content);

// The default five profiles and the rule file `rules`.
void WriteProfilesAndRules(const std::string& rules);

// The built programs next to the benchmark programs (build/.../bin).
std::filesystem::path ProgramDir();

// The device in service as after an organizer's start: the programs
// installed, the settings prepared, the profiles and `rules` written, the
// engine running and the rule client registered. LeaveService ends both.
void BringIntoService(const std::string& rules);
void LeaveService();

}  // namespace quillbench
