#include "store/EntryPositions.h"

namespace {

constexpr DWORD kEmpty = 0;

std::size_t CapacityFor(std::size_t entries) {
    std::size_t capacity = 16;
    while (capacity < entries * 2 + 2) capacity *= 2;
    return capacity;
}

}  // namespace

void EntryPositions::Rebuild(std::span<const EntryRecord> entries) {
    slots_.assign(CapacityFor(entries.size()), kEmpty);
    used_ = 0;
    repeats_ = false;
    for (DWORD position = 0; position < entries.size(); ++position) Insert(entries, position);
}

std::size_t EntryPositions::Home(const EntryKey& key) const {
    return EntryKeyHash{}(key) & (slots_.size() - 1);
}

std::size_t EntryPositions::SlotOf(std::span<const EntryRecord> entries, const EntryKey& key) const {
    std::size_t slot = Home(key);
    while (slots_[slot] != kEmpty && entries[slots_[slot] - 1].id != key) slot = (slot + 1) & (slots_.size() - 1);
    return slot;
}

std::optional<DWORD> EntryPositions::First(std::span<const EntryRecord> entries, const EntryKey& key) const {
    if (slots_.empty()) return std::nullopt;
    DWORD held = slots_[SlotOf(entries, key)];
    if (held == kEmpty) return std::nullopt;
    return held - 1;
}

void EntryPositions::Insert(std::span<const EntryRecord> entries, DWORD position) {
    std::size_t slot = SlotOf(entries, entries[position].id);
    if (slots_[slot] == kEmpty) {
        slots_[slot] = position + 1;
        ++used_;
    } else if (slots_[slot] - 1 > position) {
        slots_[slot] = position + 1;
        repeats_ = true;
    } else {
        repeats_ = true;
    }
}

void EntryPositions::Appended(std::span<const EntryRecord> entries) {
    if ((used_ + 1) * 2 > slots_.size()) {
        Rebuild(entries);
        return;
    }
    Insert(entries, static_cast<DWORD>(entries.size() - 1));
}

void EntryPositions::Erase(std::span<const EntryRecord> entries, std::size_t slot) {
    // Backward-shift deletion: every later entry of the probe run that may
    // move into the hole does, so no probe run is broken.
    const std::size_t mask = slots_.size() - 1;
    std::size_t hole = slot;
    for (std::size_t next = (hole + 1) & mask; slots_[next] != kEmpty; next = (next + 1) & mask) {
        std::size_t home = Home(entries[slots_[next] - 1].id);
        // The entry at `next` stays when its home lies after the hole, up to `next`.
        bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
        if (stays) continue;
        slots_[hole] = slots_[next];
        hole = next;
    }
    slots_[hole] = kEmpty;
    --used_;
}

void EntryPositions::Replaced(std::span<const EntryRecord> entries, DWORD position, const EntryKey& oldKey) {
    // Up to two positions go in below for the one that goes out.
    if ((used_ + 1) * 2 > slots_.size()) {
        Rebuild(entries);
        return;
    }
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = Home(oldKey);
    while (slots_[slot] != kEmpty && slots_[slot] != position + 1) slot = (slot + 1) & mask;
    if (slots_[slot] == kEmpty) return;
    Erase(entries, slot);
    if (repeats_) {
        // A later entry of the old id is its first one now.
        for (DWORD later = position + 1; later < entries.size(); ++later) {
            if (entries[later].id == oldKey) {
                Insert(entries, later);
                break;
            }
        }
    }
    Insert(entries, position);
}
