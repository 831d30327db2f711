// EntryPositions: where each entry id first occurs in a list of entries, for
// look-ups that give exactly what a linear search from the start would.
//
// A flat open-addressing table (linear probing, at most half full) of
// positions into the list, which the caller owns and passes to every call;
// the keys are read from the list itself, so the table holds 4 bytes per
// entry and building it allocates once. Only the first position of each id
// is in the table; later positions of the same id are found again by a scan
// when the first one changes its id, which lists without repeated ids never
// need.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "store/EntryRecord.h"

class EntryPositions {
public:
    // Indexes every entry of `entries`.
    void Rebuild(std::span<const EntryRecord> entries);
    // The first position of `key` in `entries`.
    std::optional<DWORD> First(std::span<const EntryRecord> entries, const EntryKey& key) const;
    // Takes in the entry just appended at the end of `entries`.
    void Appended(std::span<const EntryRecord> entries);
    // Takes in that the entry at `position`, the first one of `oldKey`, has
    // now the id it holds in `entries`.
    void Replaced(std::span<const EntryRecord> entries, DWORD position, const EntryKey& oldKey);

private:
    std::size_t Home(const EntryKey& key) const;
    // The slot that holds `key`'s first position, or the empty slot where it
    // would go.
    std::size_t SlotOf(std::span<const EntryRecord> entries, const EntryKey& key) const;
    void Insert(std::span<const EntryRecord> entries, DWORD position);
    void Erase(std::span<const EntryRecord> entries, std::size_t slot);

    // Position + 1 of each indexed entry; 0 marks an empty slot. The size is
    // a power of two.
    std::vector<DWORD> slots_;
    std::size_t used_ = 0;
    // Whether some id may occur at more than one position.
    bool repeats_ = false;
};
