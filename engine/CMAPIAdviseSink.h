// The store watch: the advise sink that the engine registers for the object
// events of every message store, and what it does with them.
//
// "Move after read": a message whose only changed property is its message
// flags (the user read it) is moved into the folder of the current profile's
// Store rule with that method. "Move after send": a message moved into the
// sent-items folder of the store "SMS" is moved into the folder of the Store
// rule with that method. The id stack keeps the watch from reacting to
// arrivals and to its own moves, and its off state keeps it from reacting to
// the moves of bulk commands and of the organizer's own operations.
//
// The platform calls the sink on the engine window's thread (between two
// window messages), so the sink and the command handling never use the
// engine's objects at the same time. The sink reads them through
// EngineObjects and does nothing while the id stack does not exist.
#pragma once

#include "engine/EngineObjects.h"
#include "platform/base/Com.h"
#include "platform/messaging/MapiAdviseSink.h"
#include "platform/messaging/MapiSession.h"

// The event mask the engine registers for: created, deleted, modified,
// moved and copied objects (124).
inline constexpr ULONG ENGINE_EVENT_MASK =
    fnevObjectCreated | fnevObjectDeleted | fnevObjectModified | fnevObjectMoved | fnevObjectCopied;

// Answers IUnknown and IMAPIAdviseSink only (ComObject); at the last
// reference the sink destroys itself.
class CMAPIAdviseSink : public ComObject<IMAPIAdviseSink> {
public:
    // A sink with one reference (the caller's), holding a reference to
    // `session`. `objects` must outlive the sink's registration.
    CMAPIAdviseSink(IMAPISession* session, EngineObjects* objects);

    // Handles the first notification of the array; always S_OK (0).
    ULONG OnNotify(ULONG count, NOTIFICATION* notifications) override;

private:
    ~CMAPIAdviseSink() override;

    IMAPISession* session_;
    EngineObjects* objects_;
};

// What the sink does with one notification, given the engine's objects.
void HandleStoreEvent(EngineObjects& objects, const NOTIFICATION& notification);
