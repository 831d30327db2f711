// The paths of the data files under the output directory and how they are
// made and opened: joining path parts, creating directories, opening a file
// with retries, counting text files and cleaning a text into a file name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "foundation/OwnedFile.h"
#include "platform/base/WinTypes.h"

// Longest path, terminator included, that the path helpers build.
inline constexpr std::size_t LEN_PATH = 250;

// The path base[\part1][\part2]: an empty part is left out with its separator.
// A path that would reach LEN_PATH characters ends the program with
// "Path too long." at `place`.
std::u16string JoinPath(std::u16string_view base, std::u16string_view part1,
                        std::u16string_view part2, std::u16string_view place);

// Creates the last directory of base[\part1][\part2]; an existing directory is
// no error. On failure logs the path (LogFile.h) and ends with
// "CreateDirectoryW failed." at "MyCreateDir".
void MyCreateDir(std::u16string_view base, std::u16string_view part1, std::u16string_view part2);

// Opens base[\part1][\part2]\name with the runtime's `mode` ("r", "w", "a",
// "wb", "ab+", …), trying 6 more times at 500 ms intervals while it fails;
// a reading mode ("r", "rb", "r+", …) gives up at once when the file or its
// directory does not exist. Returns the open file, closed with its handle,
// or an empty handle when every try failed; a failed open reports nothing
// itself. A path that would reach LEN_PATH characters ends the program with
// "Path too long." at "MyCreateFile".
OwnedFile MyCreateFile(std::u16string_view base, std::u16string_view part1,
                       std::u16string_view part2, std::u16string_view name,
                       std::u16string_view mode);

// Number of entries matching "*.txt" in base[\part1][\part2].
DWORD CountTxtFiles(std::u16string_view base, std::u16string_view part1, std::u16string_view part2);

// The directory base[\part1][\part2] with its host path resolved once, for a
// writer that creates many files in it (MyCreateFile and CountTxtFiles of a
// DataDirectory behave as those of its parts). A directory removed or
// renamed afterwards is not found again. "Path too long." at "MyCreateDir"
// as JoinPath reports it.
struct DataDirectory {
    std::u16string path;
    std::string hostPath;
};
DataDirectory ResolveDataDirectory(std::u16string_view base, std::u16string_view part1,
                                   std::u16string_view part2);
OwnedFile MyCreateFile(const DataDirectory& dir, std::u16string_view name, std::u16string_view mode);
// The same for a writer that has looked the name up in the directory
// already (platform::HostNameIn gave `hostPath`): the name is not matched
// again.
OwnedFile MyCreateFile(const DataDirectory& dir, std::u16string_view name, const std::string& hostPath,
                       std::u16string_view mode);
DWORD CountTxtFiles(const DataDirectory& dir);

// Replaces every character outside the file-name alphabet (a-z, A-Z, the
// Hungarian accented letters, 0-9, "@") by "_" and collapses runs of "_".
void CleanFileName(std::u16string& text);
