// The settings dialog's OK: a new output directory, with the data files
// moved along.
//
// Every part of the system builds its file paths from the setting OutputDir
// whenever it opens a file. What holds a file's content in memory, the
// organizer's rule table and profile list and the engine's rule table, must
// load it again: the caller of ChangeOutputDir sees to that (the organizer's
// settings command reloads its own and sends the engine "CACHE_REFRESH").
// Files under the old "smsExport", the log file and the old directories stay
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

// Shown when the output directory is left empty.
inline constexpr char16_t OUTPUT_DIR_EMPTY[] = u"Please give an output directory.";

// The directory that `typed` names: its first LEN_OUTPUT_DIR characters,
// less one trailing backslash.
std::u16string OutputDirFromText(std::u16string_view typed);

// Why `dir` cannot be the output directory, or "" when it can. An empty
// directory would put the data files at the device's root, where the next
// start (which gives an empty setting its default) no longer finds them; a
// directory whose parent is missing cannot be made, and a setting that names
// it would end every later start. Both are refused before anything changes.
std::u16string OutputDirRefusal(std::u16string_view dir);

// Makes `typed` (as OutputDirFromText reads it) the output directory and
// returns "", or returns OutputDirRefusal's message and changes nothing.
// Writes OutputDir, creates the directory with "Settings", "smsBackup" and
// "smsExport" in it (MyCreateDir: an existing one is no error; one that
// cannot be made all the same ends the program with "CreateDirectoryW
// failed." at "MyCreateDir", OutputDir already changed and nothing moved),
// then moves each of MOVED_DATA_FILES from the old directory to the new one.
// A move that fails (no such file, or the new directory has it already)
// leaves the file where it is, silently.
std::u16string ChangeOutputDir(std::u16string_view typed);

// At start, before the data directories are made: an OutputDir that names a
// directory which cannot be made (its parent is missing, as a setting from
// an older version may) is put back to its default, with a line in the log,
// so that the start does not end on a setting only a registry edit repairs.
void RepairOutputDirSetting();
