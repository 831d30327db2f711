/*
 * Holds back turning the id stack on until a marker, written as a folder property, returns as a
 * store event. TurnOn counts each marker it writes and OnEvent counts it off. TurnOff only
 * withdraws the wish, because markers already written still arrive. After TurnOn, TurnOff, TurnOn
 * two markers are under way: the first event lowers the count to 1, the second to 0, and only then
 * does the stack go on.
 */
#include "engine/WatchBarrier.h"

#include <algorithm>
#include <span>

#include "engine/xStack.h"
#include "store/xStore.h"

namespace {

// The SMS store always exists on a device; its top folder carries the marker.
constexpr char16_t kMarkerFolder[] = u"SMS";

std::vector<BYTE> EntryIdOf(IMAPIFolder* folder) {
    const ULONG tags[] = {PR_ENTRYID};
    SPropTagArray columns{1, tags};
    ULONG count = 0;
    SPropValue* raw = nullptr;
    if (FAILED(folder->GetProps(&columns, 0, &count, &raw))) return {};
    MapiBuffer<SPropValue> values(raw);
    if (count < 1 || values[0].ulPropTag != PR_ENTRYID) return {};
    const SBinary& bin = values[0].Value.bin;
    // The bytes are copied out because they lie in the buffer that values owns.
    return std::vector<BYTE>(bin.lpb, bin.lpb + bin.cb);
}

}  // namespace

void WatchBarrier::TurnOff(xStack& stack) {
    wantOn_ = false;
    stack.TurnOff();
}

void WatchBarrier::TurnOn(xStack& stack, xStore& store, IMAPISession* session) {
    ComPtr<IMAPIFolder> folder = ComPtr<IMAPIFolder>::Adopt(store.OpenFolder(session, kMarkerFolder));
    // Read once and kept, since OnEvent knows the marker's folder by this id.
    if (folderId_.empty()) folderId_ = EntryIdOf(folder.Get());
    SPropValue mark;
    mark.ulPropTag = PR_QUILLMOOR_WATCH_MARK;
    mark.Value.l = ++written_;
    if (folderId_.empty() || FAILED(folder->SetProps(1, &mark, nullptr))) {
        // Without a marker no event would come to turn the stack on.
        wantOn_ = false;
        outstanding_ = 0;
        stack.TurnOn();
        return;
    }
    ++outstanding_;
    wantOn_ = true;
}

bool WatchBarrier::OnEvent(xStack* stack, const NOTIFICATION& notification) {
    const OBJECT_NOTIFICATION& object = notification.info.obj;
    if (notification.ulEventType != fnevObjectModified || object.ulObjType == MAPI_MESSAGE) return false;
    if (folderId_.empty() || object.lpPropTagArray == nullptr) return false;
    if (!std::ranges::equal(folderId_, std::span<const BYTE>(object.lpEntryID, object.cbEntryID))) return false;
    const ULONG* tags = object.lpPropTagArray->aulPropTag;
    if (std::find(tags, tags + object.lpPropTagArray->cValues, PR_QUILLMOOR_WATCH_MARK) ==
        tags + object.lpPropTagArray->cValues) {
        return false;
    }
    // The check keeps the unsigned count from wrapping below 0.
    if (outstanding_ > 0) --outstanding_;
    if (outstanding_ == 0 && wantOn_ && stack != nullptr) {
        wantOn_ = false;
        stack->TurnOn();
    }
    return true;
}
