/*
 * Ties a read transaction on a session's database to the scope object's lifetime.
 */
#include "platform/messaging/MapiReadScope.h"

#include "platform/messaging/MapiObjects.h"
#include "platform/messaging/MessageDatabase.h"

namespace platform {

struct MessageReadScope::Held {
    explicit Held(std::shared_ptr<mapi::MessageDatabase> database) : db(std::move(database)), reading(*db) {}
    // Declared before `reading`, so it is destroyed after it: the transaction ends while the
    // database still exists.
    std::shared_ptr<mapi::MessageDatabase> db;
    mapi::MessageDatabase::ReadScope reading;
};

MessageReadScope::MessageReadScope(IMAPISession* session) {
    if (std::shared_ptr<mapi::MessageDatabase> db = mapi::DatabaseOf(session)) held_ = std::make_unique<Held>(std::move(db));
}

MessageReadScope::~MessageReadScope() = default;

}  // namespace platform
