// The profile list: the profile names in position order, kept in the file
// `Settings\Profiles.dat` under the output directory (one name per line,
// UTF-8, each line ended by a line feed).
//
// A profile is only a name and a position: bit n of a rule's Profiles and
// the registry value CurrentProfile refer to the profile at position n.
// One list per program, used from one thread; no lock.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/base/WinTypes.h"

// Capacity of the list: profile positions 0 to 15 are bits 0 to 15 of a
// rule's Profiles. Position 16 stands for "All Profiles" in the organizer.
inline constexpr DWORD MAX_PROFILE = 16;

// Characters of the read buffer of one name, terminator included: a name read
// from the file keeps at most 499 characters.
inline constexpr std::size_t LEN_PROFILE = 500;

class xProfile {
public:
    // Empties the list, then Load.
    xProfile();
    ~xProfile() = default;
    xProfile(const xProfile&) = delete;
    xProfile& operator=(const xProfile&) = delete;

    // Appends the names of `Settings\Profiles.dat`. When the file cannot be
    // opened (after MyCreateFile's retries) it is created with the default
    // names first (CreateFile) and opened again; if that still fails the list
    // stays unchanged. An empty file gives no names. A last line without a
    // line feed is kept; a longer name keeps its first 499 characters. A
    // seventeenth name ends the program with "MAX_PROFILE exeed!" at
    // "xProfile::Load". Returns 0.
    int Load();

    // Writes every name followed by a line feed, replacing the file in one
    // step. Fails with "MyCreateFile failed." at "xProfile::Save" when the file
    // cannot be created ("fwrite failed." or "ReplaceFileAtomically failed."
    // when it cannot be written or put in place; the old file then stays).
    // Nothing is sent to the engine. Returns 0.
    int Save();

    // Save's writing of a text that FileText gave, touching no list: for a
    // program that writes the file on another thread than the list's (the
    // organizer, behind its busy indicator). Failures as Save's.
    static void SaveFileText(const std::string& text);

    // Writes the five default names "General", "Home", "Meeting", "Outdoor"
    // and "Sleep" into a new file; failures end the program as Save's do, at
    // "xProfile::CreateFile". Returns 0.
    int CreateFile();

    // Appends a copy of `name` and returns its position. A seventeenth profile
    // ends the program with "MAX_PROFILE exeed!" at "xProfile::AddProfile".
    DWORD AddProfile(std::u16string_view name);

    // Removes every name. Returns 0.
    int Clear();

    DWORD Count() const { return count_; }
    // The name at `position` (0 to Count() - 1).
    const std::u16string& Name(DWORD position) const { return names_[position]; }

    // The file content that Save writes.
    std::string FileText() const;

private:
    DWORD count_ = 0;
    std::array<std::u16string, MAX_PROFILE> names_;
};
