#include "engine/CMAPIAdviseSink.h"

#include <algorithm>
#include <span>
#include <vector>

#include "engine/BulkCommands.h"
#include "engine/OpenMessage.h"
#include "foundation/FatalError.h"
#include "foundation/RuleVocabulary.h"
#include "operations/Moves.h"
#include "store/Session.h"
#include "store/qMsg.h"

namespace {

constexpr char16_t kPlace[] = u"CMAPIAdviseSink::OnNotify";
constexpr char16_t kSmsStore[] = u"SMS";

std::span<const BYTE> Bytes(const ENTRYID* id, ULONG size) { return {id, size}; }

// Puts the id on the stack. A stack about to fill first forgets the ids of
// messages that no longer exist: their change event will never come, and
// keeping them would end the engine in ordinary use.
void AddWatchID(xStack& stack, IMAPISession* session, std::span<const BYTE> id) {
    if (stack.Count() + 1 >= MAX_STACK) {
        stack.DropIf([&](std::span<const BYTE> held) { return !OpenMessage(session, held); });
    }
    stack.AddID(id);
}

// One binary property of an object, read with MAPI_UNICODE; a failed read
// ends the engine. Empty when the object lacks the property.
std::vector<BYTE> ReadBinary(IMAPIProp* object, ULONG tag) {
    const ULONG tags[] = {tag};
    SPropTagArray columns{1, tags};
    ULONG count = 0;
    SPropValue* raw = nullptr;
    if (FAILED(object->GetProps(&columns, MAPI_UNICODE, &count, &raw))) FatalError(u"GetProps failed.", kPlace);
    MapiBuffer<SPropValue> values(raw);
    if (count < 1 || values[0].ulPropTag != tag) return {};
    const SBinary& bin = values[0].Value.bin;
    return std::vector<BYTE>(bin.lpb, bin.lpb + bin.cb);
}

bool OnlyMessageFlagsChanged(const OBJECT_NOTIFICATION& object) {
    const SPropTagArray* tags = object.lpPropTagArray;
    return tags != nullptr && tags->cValues == 1 && tags->aulPropTag[0] == PR_MESSAGE_FLAGS;
}

// Whether the message now lies in the sent-items folder of the store "SMS".
bool LiesInSmsSentItems(EngineObjects& objects, IMAPISession* session, IMessage* message) {
    ComPtr<IMsgStore> sms = ComPtr<IMsgStore>::Adopt(objects.store->OpenStore(session, kSmsStore));
    std::vector<BYTE> sentItems = ReadBinary(sms.Get(), PR_IPM_SENTMAIL_ENTRYID);
    std::vector<BYTE> parent = ReadBinary(message, PR_PARENT_ENTRYID);
    return !sentItems.empty() && sentItems == parent;
}

// Moves the message for the Store rule with `method`, when the current
// profile has one that applies to it.
void StoreForMethod(EngineObjects& objects, IMAPISession* session, qMsg& copy, std::u16string_view method,
                    std::span<const BYTE> parent) {
    DWORD rule = FindMessageRule(*objects.cache, copy, ACTION_STORE, method);
    if (rule == NO_RULE) return;
    // The move's own event must find the id and be ignored.
    AddWatchID(*objects.stack, session, copy.EntryID());
    StoreMessage1(copy, *objects.rules, rule, parent);
}

void HandleChange(EngineObjects& objects, const NOTIFICATION& notification) {
    const OBJECT_NOTIFICATION& object = notification.info.obj;
    std::span<const BYTE> id = Bytes(object.lpEntryID, object.cbEntryID);
    ScopedSession held;
    IMAPISession* session = held.Get();
    ComPtr<IMessage> message = OpenMessage(session, id);
    if (message) {
        qMsg copy(session, id);
        copy.GetMAPI();
        std::vector<BYTE> parent(object.lpParentID, object.lpParentID + object.cbParentID);
        // Only a change that leaves the message read is a read: submitting an
        // outgoing message or marking one unread changes the flags alone too.
        bool nowRead = (copy.MessageFlags() & MSGFLAG_READ) != 0;
        if (notification.ulEventType == fnevObjectModified && OnlyMessageFlagsChanged(object) && nowRead) {
            StoreForMethod(objects, session, copy, STORE_AFTER_READ, parent);
        }
        if (notification.ulEventType == fnevObjectMoved && LiesInSmsSentItems(objects, session, message.Get())) {
            StoreForMethod(objects, session, copy, STORE_AFTER_SEND, parent);
        }
    }
    message.Reset();
    held.Logoff();
}

}  // namespace

void HandleStoreEvent(EngineObjects& objects, const NOTIFICATION& notification) {
    if (objects.barrier.OnEvent(objects.stack.get(), notification)) return;
    if (objects.pending) EndTonesOnStoreEvent(*objects.pending, notification);
    xStack* stack = objects.stack.get();
    if (stack == nullptr || !objects.cache || !objects.rules || !objects.store) return;
    const OBJECT_NOTIFICATION& object = notification.info.obj;
    if (object.ulObjType != MAPI_MESSAGE) return;
    std::span<const BYTE> id = Bytes(object.lpEntryID, object.cbEntryID);
    // A message that is gone will have no further event: its id would stay on
    // the stack for good. Forgetting it changes nothing else, on or off.
    if (notification.ulEventType == fnevObjectDeleted) {
        stack->TakeID(id);
        return;
    }
    if (!stack->IsOn()) return;
    if (notification.ulEventType == fnevObjectCreated) {
        if (stack->Count() + 1 >= MAX_STACK) {
            ScopedSession session;
            AddWatchID(*stack, session.Get(), id);
            session.Logoff();
        } else {
            stack->AddID(id);
        }
        return;
    }
    if (notification.ulEventType != fnevObjectModified && notification.ulEventType != fnevObjectMoved) return;
    if (stack->TakeID(id) == 1) return;
    HandleChange(objects, notification);
}

CMAPIAdviseSink::CMAPIAdviseSink(IMAPISession* session, EngineObjects* objects)
    : session_(session), objects_(objects) {
    if (session_ != nullptr) session_->AddRef();
}

CMAPIAdviseSink::~CMAPIAdviseSink() {
    if (session_ != nullptr) session_->Release();
}

ULONG CMAPIAdviseSink::OnNotify(ULONG count, NOTIFICATION* notifications) {
    if (count == 0 || notifications == nullptr || objects_ == nullptr) return S_OK;
    HandleStoreEvent(*objects_, notifications[0]);
    return S_OK;
}
