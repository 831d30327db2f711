// Write batches: a message written inside one reaches other programs whole
// or not at all, its events still come once and in call order, and a batch
// that ends badly keeps nothing.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "platform/device/Device.h"
#include "platform/device/SqliteDatabase.h"
#include "platform/base/FailureInjection.h"
#include "platform/messaging/MapiSession.h"
#include "platform/messaging/MapiWriteBatch.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/FirstStore.h"
#include "testsupport/RecordingSink.h"
#include "testsupport/TestDevice.h"

namespace {

using Bytes = std::vector<BYTE>;
using mapitest::RecordingSink;
using platform::MessageWriteBatch;

// What another program sees of messages.db: its own connection, which reads
// only what was committed.
class OtherProgram {
public:
    OtherProgram() { EXPECT_TRUE(db_.Open(platform::DeviceRoot() / "messages.db", "")); }

    // Objects of `type` (MAPI_MESSAGE, MAPI_MAILUSER, MAPI_ATTACH) and events.
    int Count(ULONG type) { return Number("SELECT count(*) FROM objects WHERE type = " + std::to_string(type)); }
    int Events() { return Number("SELECT count(*) FROM events"); }

private:
    int Number(const std::string& sql) {
        platform::SqliteStatement statement = db_.Prepare(sql);
        EXPECT_TRUE(statement.Valid());
        return statement.Step() ? static_cast<int>(statement.Int(0)) : -1;
    }

    platform::SqliteDatabase db_;
};

class MapiWriteBatchTest : public quilltest::DeviceTest {
protected:
    MapiWriteBatchTest() {
        EXPECT_EQ(MAPILogonEx(0, nullptr, nullptr, 0, session_.Put()), S_OK);
        store_ = quilltest::OpenFirstStore(session_.Get());
        drafts_ = quilltest::OpenFolderOfProperty(store_.Get(), session_.Get(), PR_IPM_DRAFTS_ENTRYID);
    }

    static Bytes IdOf(IMAPIProp* object) {
        ULONG tag = PR_ENTRYID;
        SPropTagArray tags{1, &tag};
        ULONG count = 0;
        SPropValue* raw = nullptr;
        EXPECT_EQ(object->GetProps(&tags, 0, &count, &raw), S_OK);
        MapiBuffer<SPropValue> values(raw);
        return Bytes(values[0].Value.bin.lpb, values[0].Value.bin.lpb + values[0].Value.bin.cb);
    }

    // A new message in Drafts with a subject, one recipient, a body and one
    // attachment, written call by call; its entry id.
    Bytes WriteMessage(const char16_t* subject) {
        ComPtr<IMessage> message;
        EXPECT_EQ(drafts_->CreateMessage(nullptr, 0, message.Put()), S_OK);
        if (!message) return {};
        SPropValue value;
        value.ulPropTag = PR_SUBJECT;
        value.Value.lpszW = const_cast<char16_t*>(subject);
        EXPECT_EQ(message->SetProps(1, &value, nullptr), S_OK);
        SPropValue recipient[2];
        recipient[0].ulPropTag = PR_RECIPIENT_TYPE;
        recipient[0].Value.ul = 1;
        recipient[1].ulPropTag = PR_EMAIL_ADDRESS;
        recipient[1].Value.lpszW = const_cast<char16_t*>(u"+3620");
        ADRENTRY entry{0, 2, recipient};
        ADRLIST list{1, &entry};
        EXPECT_EQ(message->ModifyRecipients(MODRECIP_ADD, &list), S_OK);
        ComPtr<IStream> body;
        EXPECT_EQ(message->OpenProperty(PR_BODY_W, nullptr, 0, MAPI_MODIFY, body.Put()), S_OK);
        ULONG written = 0;
        EXPECT_EQ(body->Write("h\0i\0", 4, &written), S_OK);
        ComPtr<IAttach> attach;
        ULONG number = 0;
        EXPECT_EQ(message->CreateAttach(nullptr, 0, &number, attach.Put()), S_OK);
        SPropValue method;
        method.ulPropTag = PR_ATTACH_METHOD;
        method.Value.ul = 1;
        EXPECT_EQ(attach->SetProps(1, &method, nullptr), S_OK);
        return IdOf(message.Get());
    }

    bool Exists(const Bytes& id) {
        ULONG type = 0;
        ComPtr<IUnknown> object;
        return session_->OpenEntry(static_cast<ULONG>(id.size()), id.data(), nullptr, 0, &type, object.Put()) ==
               S_OK;
    }

    std::u16string SubjectOf(const Bytes& id) {
        ULONG type = 0;
        ComPtr<IUnknown> object;
        if (session_->OpenEntry(static_cast<ULONG>(id.size()), id.data(), nullptr, 0, &type, object.Put()) != S_OK) {
            return u"<gone>";
        }
        ComPtr<IMessage> message = object.As<IMessage>();
        ULONG tag = PR_SUBJECT;
        SPropTagArray tags{1, &tag};
        ULONG count = 0;
        SPropValue* raw = nullptr;
        EXPECT_EQ(message->GetProps(&tags, 0, &count, &raw), S_OK);
        MapiBuffer<SPropValue> values(raw);
        return values[0].ulPropTag == PR_SUBJECT ? std::u16string(values[0].Value.lpszW) : u"<none>";
    }

    ComPtr<IMAPISession> session_;
    ComPtr<IMsgStore> store_;
    ComPtr<IMAPIFolder> drafts_;
};

TEST_F(MapiWriteBatchTest, OtherProgramsSeeTheMessageOnlyWholeAtTheEnd) {
    OtherProgram other;
    int eventsBefore = other.Events();
    Bytes id;
    {
        MessageWriteBatch batch(session_.Get());
        id = WriteMessage(u"whole");
        // This program reads its own changes at once.
        EXPECT_EQ(SubjectOf(id), u"whole");
        EXPECT_EQ(other.Count(MAPI_MESSAGE), 0);
        EXPECT_EQ(other.Events(), eventsBefore);
        EXPECT_TRUE(batch.Commit());
        EXPECT_TRUE(batch.Commit());  // a second call gives the same
    }
    EXPECT_EQ(other.Count(MAPI_MESSAGE), 1);
    EXPECT_EQ(other.Count(MAPI_MAILUSER), 1);
    EXPECT_EQ(other.Count(MAPI_ATTACH), 1);
    EXPECT_GT(other.Events(), eventsBefore);
}

TEST_F(MapiWriteBatchTest, EventsOfABatchComeOnceInCallOrder) {
    ComPtr<RecordingSink> sink = RecordingSink::Make();
    ULONG connection = 0;
    ASSERT_EQ(session_->Advise(0, nullptr, fnevObjectCreated | fnevObjectModified, sink.Get(), &connection), S_OK);
    ComPtr<IMessage> before;
    ASSERT_EQ(drafts_->CreateMessage(nullptr, 0, before.Put()), S_OK);
    Bytes inBatch;
    {
        MessageWriteBatch batch(session_.Get());
        inBatch = WriteMessage(u"batched");
        // The scope's end commits without an explicit Commit.
    }
    SPropValue marker;
    marker.ulPropTag = PR_MESSAGE_FLAGS;
    marker.Value.ul = 1;
    ASSERT_EQ(before->SetProps(1, &marker, nullptr), S_OK);
    // The marker comes last, so anything delivered twice would come before it.
    ASSERT_TRUE(sink->WaitFor(8));
    const std::vector<mapitest::Recorded>& events = sink->events;
    ASSERT_EQ(events.size(), 8u);
    Bytes first = IdOf(before.Get());
    // The message before, then the batch's message: created, subject,
    // recipient, body, attachment created and its property; then the marker.
    const ULONG types[] = {fnevObjectCreated,  fnevObjectCreated,  fnevObjectModified, fnevObjectModified,
                           fnevObjectModified, fnevObjectModified, fnevObjectModified, fnevObjectModified};
    const std::vector<ULONG> tags[] = {{},
                                       {},
                                       {PR_SUBJECT},
                                       {PR_MESSAGE_RECIPIENTS},
                                       {PR_BODY_W},
                                       {PR_MESSAGE_ATTACHMENTS},
                                       {PR_MESSAGE_ATTACHMENTS},
                                       {PR_MESSAGE_FLAGS}};
    for (std::size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].type, types[i]);
        EXPECT_EQ(events[i].eid, i == 0 || i == 7 ? first : inBatch);
        EXPECT_EQ(events[i].tags, tags[i]);
    }
    EXPECT_EQ(session_->Unadvise(connection), S_OK);
}

// An exception leaving a scope, and a failed commit, keep nothing of the
// batch; the database takes changes again afterwards.
TEST_F(MapiWriteBatchTest, ABatchThatEndsBadlyKeepsNothing) {
    OtherProgram other;
    int eventsBefore = other.Events();
    Bytes thrown;
    EXPECT_THROW(
        {
            MessageWriteBatch batch(session_.Get());
            thrown = WriteMessage(u"thrown");
            throw std::runtime_error("ends the scope");
        },
        std::runtime_error);
    EXPECT_FALSE(Exists(thrown));

    // An inner scope left by an exception undoes the whole batch; what the
    // outer scope then tries fails instead of landing half.
    Bytes outer;
    {
        MessageWriteBatch batch(session_.Get());
        outer = WriteMessage(u"outer");
        try {
            MessageWriteBatch inner(session_.Get());
            WriteMessage(u"inner");
            throw std::runtime_error("ends the inner scope");
        } catch (const std::runtime_error&) {
        }
        ComPtr<IMessage> late;
        EXPECT_EQ(drafts_->CreateMessage(nullptr, 0, late.Put()), MAPI_E_CALL_FAILED);
        EXPECT_FALSE(batch.Commit());
    }
    EXPECT_FALSE(Exists(outer));

    platform::FailCall("MessageWriteBatch::Commit");
    Bytes failed;
    {
        MessageWriteBatch batch(session_.Get());
        failed = WriteMessage(u"failed");
        EXPECT_FALSE(batch.Commit());
    }
    EXPECT_FALSE(Exists(failed));
    EXPECT_EQ(other.Count(MAPI_MESSAGE), 0);
    EXPECT_EQ(other.Count(MAPI_ATTACH), 0);
    EXPECT_EQ(other.Events(), eventsBefore);

    Bytes after = WriteMessage(u"after");
    EXPECT_EQ(SubjectOf(after), u"after");
    EXPECT_EQ(other.Count(MAPI_MESSAGE), 1);
}

// A change that fails in the store (here: of a message deleted meanwhile)
// undoes the whole batch, the deletion included.
TEST_F(MapiWriteBatchTest, AChangeThatFailsInsideUndoesTheWholeBatch) {
    ComPtr<IMessage> kept;
    ASSERT_EQ(drafts_->CreateMessage(nullptr, 0, kept.Put()), S_OK);
    Bytes keptId = IdOf(kept.Get());
    Bytes added;
    {
        MessageWriteBatch batch(session_.Get());
        added = WriteMessage(u"added");
        SBinary bin{static_cast<ULONG>(keptId.size()), keptId.data()};
        ENTRYLIST list{1, &bin};
        ASSERT_EQ(drafts_->DeleteMessages(&list, 0, nullptr, 0), S_OK);
        SPropValue value;
        value.ulPropTag = PR_MESSAGE_FLAGS;
        value.Value.ul = 1;
        EXPECT_EQ(kept->SetProps(1, &value, nullptr), MAPI_E_CALL_FAILED);
        EXPECT_FALSE(batch.Commit());
    }
    EXPECT_FALSE(Exists(added));
    EXPECT_TRUE(Exists(keptId));
}

// The connections of one process share their locks on a file: one that
// closes leaves the batch's write lock in place, and another program still
// waits for the batch. (A second copy of SQLite in the process would drop
// every lock the process holds on the file as its connection closes.)
TEST_F(MapiWriteBatchTest, AConnectionThatClosesLeavesTheBatchsLockInPlace) {
    // The sqlite3 shell waits for no lock: a held one fails its write at once.
    auto anotherProgramWrites = [] {
        quilltest::ChildProcess shell("/usr/bin/sqlite3", {(platform::DeviceRoot() / "messages.db").string(),
                                                            "BEGIN IMMEDIATE; ROLLBACK;"});
        return shell.WaitExit() == 0;
    };
    {
        MessageWriteBatch batch(session_.Get());
        WriteMessage(u"held");
        {
            OtherProgram other;
            EXPECT_EQ(other.Count(MAPI_MESSAGE), 0);
        }
        EXPECT_FALSE(anotherProgramWrites());
        EXPECT_TRUE(batch.Commit());
    }
    EXPECT_TRUE(anotherProgramWrites());
}

TEST_F(MapiWriteBatchTest, NestedScopesCommitOnceAtTheOutermostEnd) {
    OtherProgram other;
    {
        MessageWriteBatch batch(session_.Get());
        {
            MessageWriteBatch inner(session_.Get());
            WriteMessage(u"inner");
            EXPECT_TRUE(inner.Commit());
        }
        EXPECT_EQ(other.Count(MAPI_MESSAGE), 0);
        WriteMessage(u"outer");
        EXPECT_TRUE(batch.Commit());
    }
    EXPECT_EQ(other.Count(MAPI_MESSAGE), 2);
}

// Another thread's change waits for the batch instead of joining it: undoing
// the batch must not take it along.
TEST_F(MapiWriteBatchTest, AnotherThreadsChangeIsNotPartOfTheBatch) {
    Bytes fromThread;
    std::thread writer;
    try {
        MessageWriteBatch batch(session_.Get());
        WriteMessage(u"batched");
        writer = std::thread([&] { fromThread = WriteMessage(u"thread"); });
        throw std::runtime_error("undo the batch");
    } catch (const std::runtime_error&) {
    }
    writer.join();
    EXPECT_EQ(SubjectOf(fromThread), u"thread");
    OtherProgram other;
    EXPECT_EQ(other.Count(MAPI_MESSAGE), 1);
}

TEST_F(MapiWriteBatchTest, WithoutASessionOfThisServiceEachChangeCommitsAtOnce) {
    OtherProgram other;
    MessageWriteBatch batch(nullptr);
    WriteMessage(u"at once");
    EXPECT_EQ(other.Count(MAPI_MESSAGE), 1);
    EXPECT_TRUE(batch.Commit());
}

}  // namespace
