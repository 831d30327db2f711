// Live updates: an advise sink for the object events of every message store,
// as the engine's store watch registers one, that hands each change of a
// message or folder to the application. The platform calls it on the
// thread that runs the program's message loop (PumpMessages), within a
// fraction of a second of the change, whichever program made it.
#pragma once

#include <functional>

#include "tools/messages/MessageSummary.h"

namespace messages {

struct StoreChange {
    ULONG event = 0;      // fnevObjectCreated, ...Deleted, ...Modified, ...Moved, ...Copied
    ULONG objectType = 0; // MAPI_MESSAGE, MAPI_FOLDER
    EntryId object;
    EntryId folder;       // where the object is (was, for a deletion)
    EntryId oldFolder;    // where a moved or copied object came from
};

class StoreWatch {
public:
    using Listener = std::function<void(const StoreChange&)>;

    // Registers for every store of `session`; `listener` is called for each
    // change until the watch is destroyed. Active() says whether it worked.
    StoreWatch(IMAPISession* session, Listener listener);
    ~StoreWatch();
    StoreWatch(const StoreWatch&) = delete;
    StoreWatch& operator=(const StoreWatch&) = delete;

    bool Active() const { return connection_ != 0; }

private:
    ComPtr<IMAPISession> session_;
    ULONG connection_ = 0;
};

}  // namespace messages
