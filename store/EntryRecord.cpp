/*
 * Hashes an entry id into well-spread low bits, from which EntryPositions picks the home slot.
 */
#include "store/EntryRecord.h"

#include <cstdint>
#include <cstring>

namespace {

std::uint64_t Mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

}  // namespace

std::size_t EntryKeyHash::operator()(const EntryKey& key) const noexcept {
    std::uint64_t low, high;
    std::memcpy(&low, key.data(), 8);
    std::memcpy(&high, key.data() + 8, 8);
    // Plain low ^ high would give 0 whenever both halves are equal.
    return static_cast<std::size_t>(Mix(low ^ Mix(high)));
}
