// Reading and replacing the text data files under the output directory
// (`Settings\Rules.dat`, `Settings\Profiles.dat`).
//
// The files are UTF-8 with line feeds. Every delimiter the readers look for
// ("|", line feed) is a single ASCII byte, which never occurs inside the
// encoding of another character, so a field can be cut out at byte level and
// decoded afterwards. Malformed UTF-8 decodes to U+FFFD; nothing is lost that
// a user can type.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// Whether the next read of `file` would meet the end of the file. Reads one
// byte and puts it back, which is exact for a byte stream in any encoding.
bool AtEndOfFile(std::FILE* file);

// Reads up to and including the next `delimiter` byte (an ASCII character) or
// the end of the file into `text`, without the delimiter. A `capacity` counts
// the terminator of the original fixed buffer, so `text` keeps at most
// capacity - 1 UTF-16 units; the rest of an over-long field is read and
// dropped, and a surrogate pair is never split. Returns true when the
// delimiter ended the field, false when the end of the file did. When
// `lineFeeds` is given, the line feeds read (dropped ones included) are added
// to it; when `cut` is given, it is set to whether the field was cut.
bool ReadDelimited(std::FILE* file, std::u16string& text, char delimiter, std::size_t capacity,
                   std::size_t* lineFeeds = nullptr, bool* cut = nullptr);

// Skips the UTF-8 byte-order mark that many editors put at the start of a
// text file (and any that repeat it). Call it right after opening; any other
// start is left unread.
void SkipByteOrderMark(std::FILE* file);

// How a replacement of a data file ended.
enum class ReplaceResult {
    Replaced,          // the new content is in place
    CannotCreate,      // the temporary file could not be opened; nothing changed
    CannotWrite,       // writing the temporary file failed; nothing changed
    CannotReplace,     // the rename failed; nothing changed
};

// Writes `content` to "<name>.tmp" in the directory `OutputDir()\<directory>`
// (opened with MyCreateFile, so a busy file is retried for about 3 seconds),
// then puts it in the place of `<directory>\<name>` in one step: after a crash
// the file holds either its old or its new content, never a mix. On failure
// the temporary file is removed and the old file is left as it was.
ReplaceResult ReplaceDataFile(std::u16string_view directory, std::u16string_view name,
                              std::string_view content);
