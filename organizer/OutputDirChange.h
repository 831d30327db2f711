// The settings dialog's OK: a new output directory, with the data files
// moved along.
//
// Every part of the system builds its file paths from the setting OutputDir
// whenever it opens a file, so nothing else is told of the change. Files
// under the old "smsExport", the log file and the old directories stay
// where they are.
#pragma once

#include <array>
#include <string>
#include <string_view>

// The data files that move with the output directory, in the order they are
// moved, relative to it.
inline constexpr std::array<std::u16string_view, 5> MOVED_DATA_FILES = {
    u"Settings\\Profiles.dat", u"Settings\\Rules.dat", u"smsBackup\\Folders.dat", u"smsBackup\\Messages.dat",
    u"smsBackup\\Messages.ndx"};

// How many characters of the typed directory count.
inline constexpr std::size_t LEN_OUTPUT_DIR = 499;

// The directory that `typed` names: its first LEN_OUTPUT_DIR characters,
// less one trailing backslash.
std::u16string OutputDirFromText(std::u16string_view typed);

// Makes `typed` (as OutputDirFromText reads it) the output directory: writes
// OutputDir, creates the directory with "Settings", "smsBackup" and
// "smsExport" in it (MyCreateDir: an existing one is no error; one that
// cannot be made ends the program with "CreateDirectoryW failed." at
// "MyCreateDir", OutputDir already changed and nothing moved), then moves
// each of MOVED_DATA_FILES from the old directory to the new one. A move
// that fails (no such file, or the new directory has it already) leaves the
// file where it is, silently.
void ChangeOutputDir(std::u16string_view typed);
