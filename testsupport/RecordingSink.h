// An advise sink for tests: records every notification it is given, and the
// thread that called it.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/messaging/MapiAdviseSink.h"
#include "platform/windows/Window.h"

namespace mapitest {

// Holds owned copies of one notification's fields, so a test can inspect it after the
// notification's own memory is gone. An id or tag list that was not supplied stays an empty
// vector.
struct Recorded {
    ULONG type = 0;
    ULONG objectType = 0;
    std::vector<BYTE> eid;
    std::vector<BYTE> parent;
    std::vector<BYTE> oldEid;
    std::vector<BYTE> oldParent;
    std::vector<ULONG> tags;
    std::thread::id thread;
};

class RecordingSink final : public IMAPIAdviseSink {
public:
    // The count starts at 1 for the creator, and Adopt takes over that reference instead of adding
    // another.
    static ComPtr<RecordingSink> Make() { return ComPtr<RecordingSink>::Adopt(new RecordingSink()); }

    HRESULT QueryInterface(REFIID, void** object) override {
        *object = this;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++references_; }
    // Decides on the value the atomic decrement returned, not on a second read, so of two threads
    // releasing together just one sees 0 and deletes.
    ULONG Release() override {
        ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    // Reads the object member of the notification union whatever the event type is, so register
    // this sink for object events.
    ULONG OnNotify(ULONG count, NOTIFICATION* notifications) override {
        for (ULONG i = 0; i < count; ++i) {
            const OBJECT_NOTIFICATION& object = notifications[i].info.obj;
            Recorded event;
            event.type = notifications[i].ulEventType;
            event.objectType = object.ulObjType;
            event.eid.assign(object.lpEntryID, object.lpEntryID + object.cbEntryID);
            event.parent.assign(object.lpParentID, object.lpParentID + object.cbParentID);
            event.oldEid.assign(object.lpOldID, object.lpOldID + object.cbOldID);
            event.oldParent.assign(object.lpOldParentID, object.lpOldParentID + object.cbOldParentID);
            // A null tag array has no count to read, so it must be tested first. The ids need no
            // such test: a null pointer with size 0 is an empty range.
            if (object.lpPropTagArray != nullptr) {
                event.tags.assign(object.lpPropTagArray->aulPropTag,
                                  object.lpPropTagArray->aulPropTag + object.lpPropTagArray->cValues);
            }
            event.thread = std::this_thread::get_id();
            events.push_back(std::move(event));
        }
        return S_OK;
    }

    // Runs the message loop until `count` events have come or 10 s have passed.
    bool WaitFor(std::size_t count) {
        // Notifications delivered through the message loop arrive inside PumpMessages, on the
        // waiting thread. The vector has no lock, so it relies on that.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (events.size() < count && std::chrono::steady_clock::now() < deadline) PumpMessages(20);
        return events.size() >= count;
    }

    std::vector<Recorded> events;

private:
    RecordingSink() = default;
    ~RecordingSink() override = default;
    std::atomic<ULONG> references_{1};
};

}  // namespace mapitest
