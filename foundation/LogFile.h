// The log file: "Quillmoor.log" in the output directory (Settings.h), where
// the system writes what a user needs to see after the fact, such as the path
// that a failed directory creation was given.
#pragma once

#include <string_view>

// Appends `text` and a line feed to "Quillmoor.log" in the output directory.
// Written without any check: if the file cannot be opened, the entry is lost.
void LogText(std::u16string_view text);
