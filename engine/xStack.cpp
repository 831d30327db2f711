#include "engine/xStack.h"

#include <algorithm>
#include <utility>

#include "foundation/FatalError.h"

void xStack::AddID(std::span<const BYTE> id) {
    // The id that would make the count MAX_STACK is the one that ends the
    // engine; it is not stored, so no place beyond the table is ever written.
    if (count_ + 1 >= MAX_STACK) FatalError(u"MAX_STACK exeed.", u"xStack::AddID");
    ids_[count_].assign(id.begin(), id.end());
    ++count_;
}

int xStack::TakeID(std::span<const BYTE> id) {
    for (DWORD position = 0; position < count_; ++position) {
        if (std::ranges::equal(ids_[position], id)) {
            RemoveAt(position);
            return 1;
        }
    }
    return 0;
}

DWORD xStack::DropIf(const std::function<bool(std::span<const BYTE>)>& gone) {
    DWORD dropped = 0;
    DWORD position = 0;
    while (position < count_) {
        if (gone(ids_[position])) {
            RemoveAt(position);
            ++dropped;
        } else {
            ++position;
        }
    }
    return dropped;
}

void xStack::RemoveAt(DWORD position) {
    for (DWORD later = position + 1; later < count_; ++later) ids_[later - 1] = std::move(ids_[later]);
    --count_;
    ids_[count_].clear();
}
