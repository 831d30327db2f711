// xFolder: the list of the folder paths that backed-up messages came from,
// kept in the text file "SMSBackup\Folders.dat" under the output directory
// (the same directory as the archive's "smsBackup": names compare without
// regard to case). A backup record stores its folder's position in this list.
//
// File format: UTF-8, one path per line, each ended by a line feed; the line
// number counted from 0 is the index that records store. Characters after
// the last line feed are no line. A line feed inside a path would split it
// into two lines and shift every later index, so AddFolder stores such a
// path with each line feed replaced by U+2424 (SYMBOL FOR NEWLINE).
//
// Paths are only appended and keep their index. Since records written at
// once carry the index, a new path is written to the file at once as well:
// AddFolder takes the backup directory's ReentrantLockOrFatal, reads the file again
// (another program may have added paths meanwhile), appends the path unless
// it is there by now and replaces the file atomically. Paths already in the
// list cost a hash look-up and no file access. Used by one thread.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/base/WinTypes.h"

inline constexpr DWORD MAX_FOLDER = 1000;

// The lines of the bytes of a folder list (UTF-8; malformed sequences become
// U+FFFD); characters after the last line feed are dropped.
std::vector<std::u16string> ParseFolderList(std::span<const BYTE> bytes);

// The bytes of a folder list holding `paths`.
std::string FormatFolderList(std::span<const std::u16string> paths);

class xFolder {
public:
    // Count 0, then Load.
    xFolder();
    // Save, unless the list was saved since it last changed or the program
    // is unwinding from a FatalError.
    ~xFolder();
    xFolder(const xFolder&) = delete;
    xFolder& operator=(const xFolder&) = delete;

    // The index of the first entry equal to `path` (exact comparison);
    // appends `path` when there is none. Ends the program at
    // "xFolder::AddFolder" with "MAX_FOLDER exeed." when a new path would
    // pass MAX_FOLDER, and with the texts of Load and Save.
    DWORD AddFolder(std::u16string_view path);

    DWORD Count() const { return static_cast<DWORD>(paths_.size()); }
    // The path at `index`; "" for an index outside the list.
    const std::u16string& Folder(DWORD index) const;

    // Reads "Folders.dat" afresh, creating an empty file when there is none.
    // "MyCreateFile failed." at "xFolder::Load".
    void Load();
    // Writes the list atomically unless the file (which other programs may
    // have extended) holds every path of it already, as it does after every
    // AddFolder.
    // "MyCreateFile failed.", "fwrite failed." or "ReplaceFileAtomically
    // failed." at "xFolder::Save" (the old file then stands).
    void Save();

private:
    std::vector<std::u16string> ReadFile(std::u16string_view place) const;
    // Takes `current` (the file's list) as the list unless it is shorter.
    bool Adopt(std::vector<std::u16string> current);
    void Write(std::u16string_view place) const;

    std::vector<std::u16string> paths_;
    std::unordered_map<std::u16string, DWORD> index_;
    bool saved_ = false;
};
