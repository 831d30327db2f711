/*
 * Checks that a store watch reports what a second session does to the messages. One session
 * registers the watch, the other creates, moves and deletes, and the test pumps its message loop
 * until the expected change arrives. The second test makes the registration fail and expects the
 * watch to say that it is not active.
 */
#include "tools/messages/StoreWatch.h"

#include "platform/windows/Window.h"
#include "testsupport/ChildProcess.h"
#include "tools/messages/tests/MessagesFixture.h"

namespace messagestest {
namespace {

// Changes that another program makes reach the watch through the program's
// message loop.
TEST_F(MessagesTest, TheWatchHearsArrivalsMovesAndDeletions) {
    // Declared before the watch, so it is destroyed after it; the callback holds a reference to
    // this vector.
    std::vector<messages::StoreChange> changes;
    messages::StoreWatch watch(session_.Get(), [&](const messages::StoreChange& change) { changes.push_back(change); });
    ASSERT_TRUE(watch.Active());
    auto heard = [&](ULONG event, const phone::EntryId& id) {
        return quilltest::WaitUntil([&] {
            // Notifications are delivered while messages are pumped, so every try pumps before it
            // looks. Other changes may arrive in between, hence the search through the whole
            // vector.
            PumpMessages(10);
            for (const auto& change : changes) {
                if (change.event == event && change.object == id) return true;
            }
            return false;
        });
    };
    phone::PhoneSession other;
    phone::EntryId id = phone::CreateIncomingSms(other, u"+1", u"new");
    EXPECT_TRUE(heard(fnevObjectCreated, id));
    phone::EntryId family = MakeFolder(u"SMS", u"Family");
    ASSERT_TRUE(messages::MoveMessage(other.Get(), id, family));
    ASSERT_TRUE(heard(fnevObjectMoved, id));
    // A reference into the vector, which a later push_back may move. It is read before messages
    // are pumped again.
    const messages::StoreChange& moved = changes.back();
    EXPECT_EQ(moved.folder, family);
    EXPECT_EQ(moved.oldFolder, FolderId(u"SMS/Inbox"));
    EXPECT_EQ(messages::DeleteMessage(other, id), messages::Deletion::MovedToDeletedItems);
    EXPECT_TRUE(heard(fnevObjectMoved, id));
}

TEST_F(MessagesTest, AWatchThatCannotRegisterSaysSo) {
    platform::FailCall("IMAPISession::Advise");
    messages::StoreWatch watch(session_.Get(), [](const messages::StoreChange&) {});
    EXPECT_FALSE(watch.Active());
}

}  // namespace
}  // namespace messagestest
