#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <vector>

#include "store/EntryPositions.h"

namespace {

EntryKey Key(std::uint32_t n) {
    EntryKey key{};
    for (int i = 0; i < 4; ++i) key[static_cast<std::size_t>(i)] = static_cast<BYTE>(n >> (8 * i));
    return key;
}

std::optional<DWORD> LinearFirst(const std::vector<EntryRecord>& entries, const EntryKey& key) {
    for (DWORD p = 0; p < entries.size(); ++p) {
        if (entries[p].id == key) return p;
    }
    return std::nullopt;
}

// Appends and id replacements against a linear search, over few ids (many
// repeats) and over many (long probe runs, growth, deletions inside runs).
TEST(EntryPositionsTest, AgreesWithALinearSearch) {
    for (std::uint32_t ids : {30u, 5000u}) {
        SCOPED_TRACE(ids);
        std::mt19937 random(ids);
        std::vector<EntryRecord> entries;
        EntryPositions positions;
        positions.Rebuild(entries);
        for (int step = 0; step < 6000; ++step) {
            if (random() % 3 == 0 && !entries.empty()) {
                EntryKey oldKey = Key(random() % ids);
                if (std::optional<DWORD> first = LinearFirst(entries, oldKey)) {
                    entries[*first].id = Key(random() % ids);
                    if (entries[*first].id != oldKey) positions.Replaced(entries, *first, oldKey);
                }
            } else {
                entries.push_back(EntryRecord{Key(random() % ids), 0, 0});
                positions.Appended(entries);
            }
            EntryKey probe = Key(random() % ids);
            ASSERT_EQ(positions.First(entries, probe), LinearFirst(entries, probe)) << "step " << step;
        }
        EntryPositions rebuilt;
        rebuilt.Rebuild(entries);
        // Every id's answer of the linear search at once, from one pass over
        // the list: the first position an id is met at.
        std::map<EntryKey, DWORD> linearFirsts;
        for (DWORD p = 0; p < entries.size(); ++p) linearFirsts.try_emplace(entries[p].id, p);
        for (std::uint32_t n = 0; n < ids; ++n) {
            auto found = linearFirsts.find(Key(n));
            std::optional<DWORD> expected =
                found == linearFirsts.end() ? std::nullopt : std::optional<DWORD>(found->second);
            ASSERT_EQ(positions.First(entries, Key(n)), expected);
            ASSERT_EQ(rebuilt.First(entries, Key(n)), expected);
        }
    }
}

}  // namespace
