// The index reader of Messages.ndx over any bytes: whole records come back
// unchanged when written again.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "store/xEntryID.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const BYTE> bytes(data, size);
    bool complete = false;
    std::vector<EntryRecord> entries = ParseEntryIndex(bytes, MAX_ENTRYID, &complete);
    if (entries.size() > MAX_ENTRYID) std::abort();
    std::vector<BYTE> written = FormatEntryIndex(entries);
    std::size_t whole = (size / 24) * 24;
    if (complete && whole > 0 && std::memcmp(written.data(), data, std::min(whole, written.size())) != 0)
        std::abort();
    return 0;
}
