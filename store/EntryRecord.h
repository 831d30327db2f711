// One entry of an entry-id list (xEntryID): a message entry id with the
// 32-bit offset and mark that the list keeps beside it.
#pragma once

#include <array>
#include <cstddef>

#include "platform/base/WinTypes.h"

// Length of every entry id the lists keep.
inline constexpr DWORD LEN_ENTRYID = 16;

using EntryKey = std::array<BYTE, LEN_ENTRYID>;

struct EntryKeyHash {
    std::size_t operator()(const EntryKey& key) const noexcept;
};

struct EntryRecord {
    EntryKey id{};
    DWORD offset = 0;
    DWORD mark = 0;

    bool operator==(const EntryRecord&) const = default;
};
