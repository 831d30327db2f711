// Advise sinks: every change of the device's stores reaches the registered
// sinks once, in commit order, on the thread that runs the message loop.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/base/FailureInjection.h"
#include "platform/device/Device.h"
#include "platform/messaging/MapiSession.h"
#include "testsupport/FirstStore.h"
#include "testsupport/RecordingSink.h"
#include "testsupport/TestDevice.h"

namespace {

using Bytes = std::vector<BYTE>;
using mapitest::RecordingSink;

// The default mask of Advise below. Each operation of the first test raises one of these five
// types, so a type dropped here would leave its WaitFor(5) short.
constexpr ULONG kObjectEvents = fnevObjectCreated | fnevObjectDeleted | fnevObjectModified |
                                fnevObjectMoved | fnevObjectCopied;

// Holds one logged-on session with its first store and two folders. The tests change messages
// through the folders and listen through the session.
class MapiAdviseTest : public quilltest::DeviceTest {
protected:
    // Both folders are opened, and Inbox created if need be, before a sink exists, so this setup
    // adds no events to the counts. The checks are EXPECT because the ASSERT macros return from
    // the function, which a constructor does not allow.
    MapiAdviseTest() {
        EXPECT_EQ(MAPILogonEx(0, nullptr, nullptr, 0, session_.Put()), S_OK);
        store_ = quilltest::OpenFirstStore(session_.Get());
        inbox_ = Folder(PR_IPM_SUBTREE_ENTRYID, u"Inbox");
        drafts_ = Folder(PR_IPM_DRAFTS_ENTRYID, nullptr);
    }

    // A folder named by a store property, or the named subfolder of it.
    ComPtr<IMAPIFolder> Folder(ULONG tag, const char16_t* child) {
        ComPtr<IMAPIFolder> folder = quilltest::OpenFolderOfProperty(store_.Get(), store_.Get(), tag);
        if (child == nullptr) return folder;
        ComPtr<IMAPIFolder> sub;
        // OPEN_IF_EXISTS makes this work whether or not the subfolder is there already; without it
        // an existing name is a collision.
        EXPECT_EQ(folder->CreateFolder(0, child, nullptr, nullptr, OPEN_IF_EXISTS, sub.Put()), S_OK);
        return sub;
    }

    // The bytes are copied out because GetProps allocates the array and MapiBuffer frees it on
    // return. The value is read without a look at its tag, so pass only objects that have an entry
    // id.
    static Bytes IdOf(IMAPIProp* object) {
        ULONG tag = PR_ENTRYID;
        SPropTagArray tags{1, &tag};
        ULONG count = 0;
        SPropValue* raw = nullptr;
        EXPECT_EQ(object->GetProps(&tags, 0, &count, &raw), S_OK);
        MapiBuffer<SPropValue> values(raw);
        return Bytes(values[0].Value.bin.lpb, values[0].Value.bin.lpb + values[0].Value.bin.cb);
    }

    // No entry id is given, so one registration hears of both Inbox and Drafts. The returned
    // connection number is what Unadvise takes, and zero is never a valid one here.
    ULONG Advise(RecordingSink* sink, ULONG mask = kObjectEvents) {
        ULONG connection = 0;
        EXPECT_EQ(session_->Advise(0, nullptr, mask, sink, &connection), S_OK);
        EXPECT_NE(connection, 0u);
        return connection;
    }

    // Members go in reverse order, so the folders and the store are released before the session,
    // and all of them before the base fixture's destructor runs.
    ComPtr<IMAPISession> session_;
    ComPtr<IMsgStore> store_;
    ComPtr<IMAPIFolder> inbox_;
    ComPtr<IMAPIFolder> drafts_;
};

// Five operations give five events: created, modified, moved, copied, deleted. The message keeps
// its entry id through the move, so one entry list serves the three folder calls that follow.
TEST_F(MapiAdviseTest, EveryChangeIsReportedInOrderOnTheLoopThread) {
    ComPtr<RecordingSink> sink = RecordingSink::Make();
    Advise(sink.Get());
    ComPtr<IMessage> message;
    ASSERT_EQ(inbox_->CreateMessage(nullptr, 0, message.Put()), S_OK);
    Bytes id = IdOf(message.Get());
    SPropValue flags{PR_MESSAGE_FLAGS, 0, {}};
    flags.Value.ul = MSGFLAG_READ;
    ASSERT_EQ(message->SetProps(1, &flags, nullptr), S_OK);
    SBinary listed{16, id.data()};
    ENTRYLIST entries{1, &listed};
    ASSERT_EQ(inbox_->CopyMessages(&entries, nullptr, drafts_.Get(), 0, nullptr, MESSAGE_MOVE), S_OK);
    // The copy gets an id of its own. The deletion after it therefore removes the original from
    // Drafts and leaves the copy in Inbox.
    ASSERT_EQ(drafts_->CopyMessages(&entries, nullptr, inbox_.Get(), 0, nullptr, 0), S_OK);
    ASSERT_EQ(drafts_->DeleteMessages(&entries, 0, nullptr, 0), S_OK);

    // Delivery needs the message loop, so nothing may be read from the sink before this wait. The
    // size check after it guards the indexing and catches a sixth event.
    ASSERT_TRUE(sink->WaitFor(5));
    const std::vector<mapitest::Recorded>& events = sink->events;
    ASSERT_EQ(events.size(), 5u);
    Bytes inbox = IdOf(inbox_.Get());
    Bytes drafts = IdOf(drafts_.Get());
    EXPECT_EQ(events[0].type, fnevObjectCreated);
    EXPECT_EQ(events[0].parent, inbox);
    EXPECT_EQ(events[1].type, fnevObjectModified);
    EXPECT_EQ(events[1].tags, std::vector<ULONG>{PR_MESSAGE_FLAGS});
    EXPECT_EQ(events[2].type, fnevObjectMoved);
    // For a move the parent is the destination, Drafts, and oldParent the source, Inbox.
    EXPECT_EQ(events[2].parent, drafts);
    EXPECT_EQ(events[2].oldParent, inbox);
    EXPECT_EQ(events[2].oldEid, id);
    EXPECT_EQ(events[3].type, fnevObjectCopied);
    EXPECT_EQ(events[3].parent, inbox);
    EXPECT_EQ(events[3].oldEid, id);
    EXPECT_NE(events[3].eid, id);
    EXPECT_EQ(events[4].type, fnevObjectDeleted);
    EXPECT_EQ(events[4].parent, drafts);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(events[i].objectType, MAPI_MESSAGE);
        EXPECT_EQ(events[i].thread, std::this_thread::get_id());
        // Event 3 is the copy, the one event whose eid is not the original message's.
        if (i != 3) {
            EXPECT_EQ(events[i].eid, id);
        }
    }
}

// The script makes three changes: a creation, a subject change and a second creation. The sinks
// must end with 3, 2 and 1 events: everything, creations only, and what came before Unadvise.
TEST_F(MapiAdviseTest, MaskAndUnadviseDecideWhoHears) {
    ComPtr<RecordingSink> all = RecordingSink::Make();
    ComPtr<RecordingSink> createdOnly = RecordingSink::Make();
    ComPtr<RecordingSink> gone = RecordingSink::Make();
    Advise(all.Get());
    Advise(createdOnly.Get(), fnevObjectCreated);
    ULONG goneConnection = Advise(gone.Get());
    ComPtr<IMessage> message;
    ASSERT_EQ(inbox_->CreateMessage(nullptr, 0, message.Put()), S_OK);
    // The first event must have arrived before Unadvise, or the final count of 1 would depend on
    // timing.
    ASSERT_TRUE(gone->WaitFor(1));
    ASSERT_EQ(session_->Unadvise(goneConnection), S_OK);
    EXPECT_EQ(session_->Unadvise(goneConnection), MAPI_E_NOT_FOUND);

    SPropValue subject{PR_SUBJECT, 0, {}};
    subject.Value.lpszW = const_cast<char16_t*>(u"after");
    ASSERT_EQ(message->SetProps(1, &subject, nullptr), S_OK);
    ComPtr<IMessage> second;
    ASSERT_EQ(inbox_->CreateMessage(nullptr, 0, second.Put()), S_OK);
    // Sinks are served in registration order per event, so once the last
    // registered sink has the second creation every earlier one has had its turn.
    ASSERT_TRUE(createdOnly->WaitFor(2));
    ASSERT_TRUE(all->WaitFor(3));
    EXPECT_EQ(all->events[1].type, fnevObjectModified);
    EXPECT_EQ(createdOnly->events.size(), 2u);
    EXPECT_EQ(gone->events.size(), 1u);
}

// Had the earlier creation been reported, it would be event 0 and its id would not match. Logoff
// ends the registrations as well, while the folder object goes on creating messages.
TEST_F(MapiAdviseTest, ChangesBeforeTheRegistrationAreNotReported) {
    ComPtr<IMessage> before;
    ASSERT_EQ(inbox_->CreateMessage(nullptr, 0, before.Put()), S_OK);
    ComPtr<RecordingSink> sink = RecordingSink::Make();
    Advise(sink.Get());
    ComPtr<IMessage> after;
    ASSERT_EQ(inbox_->CreateMessage(nullptr, 0, after.Put()), S_OK);
    ASSERT_TRUE(sink->WaitFor(1));
    EXPECT_EQ(sink->events[0].eid, IdOf(after.Get()));
    EXPECT_EQ(session_->Logoff(0, 0, 0), S_OK);
    ComPtr<IMessage> afterLogoff;
    ASSERT_EQ(inbox_->CreateMessage(nullptr, 0, afterLogoff.Put()), S_OK);
    EXPECT_EQ(session_->Unadvise(1), MAPI_E_NOT_FOUND);
}

// Sinks hear of changes when the journal's signal file is removed while they
// listen, and when it cannot be watched at all (the journal is then read by
// itself).
class MapiAdviseSignalTest : public MapiAdviseTest, public ::testing::WithParamInterface<bool> {};

// With true the signal file is removed after the registration; with false the watching fails from
// the start. Either way both creations must still arrive.
TEST_P(MapiAdviseSignalTest, ChangesAreReportedWhenTheSignalIsLostOrCannotBeWatched) {
    bool watched = GetParam();
    // The failure is armed before Advise, so it is in place when listening begins.
    if (!watched) platform::FailCall("JournalSignal::JournalSignal");
    ComPtr<RecordingSink> sink = RecordingSink::Make();
    Advise(sink.Get());
    if (watched) {
        // The remove call returns true only if the file was there, so the assertion also proves
        // that there was a signal to lose.
        ASSERT_TRUE(std::filesystem::remove(platform::DeviceRoot() / "messages.db-events"));
    }
    // WaitFor takes a running total, 1 and then 2. The second round shows that reporting goes on
    // after the first change was picked up.
    for (std::size_t i = 1; i <= 2; ++i) {
        ComPtr<IMessage> message;
        ASSERT_EQ(inbox_->CreateMessage(nullptr, 0, message.Put()), S_OK);
        ASSERT_TRUE(sink->WaitFor(i)) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Signal, MapiAdviseSignalTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             // Replaces the default suffixes 0 and 1, so a failure names its case.
                             return param.param ? "Removed" : "NotWatched";
                         });

}  // namespace
