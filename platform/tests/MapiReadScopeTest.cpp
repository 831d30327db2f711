// Read scopes: the reads of a scope see one state of the stores, and a change
// made inside one still commits at once (or with its write batch) as it would
// without the scope.
#include <gtest/gtest.h>

#include <string>

#include "platform/device/Device.h"
#include "platform/device/SqliteDatabase.h"
#include "platform/messaging/MapiReadScope.h"
#include "platform/messaging/MapiSession.h"
#include "platform/messaging/MapiWriteBatch.h"
#include "testsupport/FirstStore.h"
#include "testsupport/TestDevice.h"

namespace {

using Bytes = std::vector<BYTE>;

// Two connections reach the same database: the session under test, and other_, which plays a
// second program and sees committed data only.
class MapiReadScopeTest : public quilltest::DeviceTest {
protected:
    // The logon comes first because it sets up the device, so messages.db and its folders exist
    // when other_ opens the file.
    MapiReadScopeTest() {
        EXPECT_EQ(MAPILogonEx(0, nullptr, nullptr, 0, session_.Put()), S_OK);
        store_ = quilltest::OpenFirstStore(session_.Get());
        drafts_ = quilltest::OpenFolderOfProperty(store_.Get(), session_.Get(), PR_IPM_DRAFTS_ENTRYID);
        EXPECT_TRUE(other_.Open(platform::DeviceRoot() / "messages.db", ""));
    }

    // A missing property comes back under an error tag, which is why the tag is compared before
    // the text is read. The string is copied before the buffer is freed.
    static std::u16string NameOf(IMAPIProp* folder) {
        ULONG tag = PR_DISPLAY_NAME;
        SPropTagArray tags{1, &tag};
        ULONG count = 0;
        SPropValue* raw = nullptr;
        EXPECT_EQ(folder->GetProps(&tags, 0, &count, &raw), S_OK);
        MapiBuffer<SPropValue> values(raw);
        return values[0].ulPropTag == PR_DISPLAY_NAME ? std::u16string(values[0].Value.lpszW) : u"<none>";
    }

    // Expects a property the store has, since the binary value is read without a look at its tag.
    static Bytes StoreFolderId(IMsgStore* store, ULONG tag) {
        SPropTagArray tags{1, &tag};
        ULONG count = 0;
        SPropValue* raw = nullptr;
        EXPECT_EQ(store->GetProps(&tags, 0, &count, &raw), S_OK);
        MapiBuffer<SPropValue> values(raw);
        return Bytes(values[0].Value.bin.lpb, values[0].Value.bin.lpb + values[0].Value.bin.cb);
    }

    // Another program's change: Drafts takes the Outbox's name.
    void OtherProgramRenamesDrafts() {
        Bytes drafts = StoreFolderId(store_.Get(), PR_IPM_DRAFTS_ENTRYID);
        Bytes outbox = StoreFolderId(store_.Get(), PR_IPM_OUTBOX_ENTRYID);
        // The inner SELECT takes the stored value of the Outbox's name (?1) and writes it to
        // Drafts (?2), both under the tag in ?3. Copying the value inside the database spares the
        // test from knowing how texts are stored.
        platform::SqliteStatement rename = other_.Prepare(
            "UPDATE props SET value = (SELECT p.value FROM props p JOIN objects o ON o.id = p.object "
            "WHERE o.eid = ?1 AND p.tag = ?3) WHERE tag = ?3 AND object = (SELECT id FROM objects WHERE eid = ?2)");
        rename.BindBlob(1, outbox.data(), outbox.size())
            .BindBlob(2, drafts.data(), drafts.size())
            .Bind(3, std::int64_t{PR_DISPLAY_NAME});
        // No transaction is open on other_, so the statement commits by itself as it ends.
        EXPECT_TRUE(rename.Run());
    }

    // What another program sees: the messages of the store.
    int MessagesSeenByAnotherProgram() {
        platform::SqliteStatement count =
            other_.Prepare("SELECT count(*) FROM objects WHERE type = " + std::to_string(MAPI_MESSAGE));
        // A failed query gives -1, which cannot pass for an empty store's 0.
        return count.Step() ? static_cast<int>(count.Int(0)) : -1;
    }

    // Makes two changes, the creation and the subject. It returns a bool so that each test can
    // assert on it at the call.
    bool WriteMessage(const char16_t* subject) {
        ComPtr<IMessage> message;
        if (drafts_->CreateMessage(nullptr, 0, message.Put()) != S_OK) return false;
        SPropValue value;
        value.ulPropTag = PR_SUBJECT;
        value.Value.lpszW = const_cast<char16_t*>(subject);
        return message->SetProps(1, &value, nullptr) == S_OK;
    }

    ComPtr<IMAPISession> session_;
    ComPtr<IMsgStore> store_;
    ComPtr<IMAPIFolder> drafts_;
    platform::SqliteDatabase other_;
};

// The name is read once before the rename, so the scope has its state of the stores by then. The
// rename commits while the scope is open, yet shows only after the closing brace.
TEST_F(MapiReadScopeTest, ReadsInAScopeSeeOneStateOfTheStores) {
    {
        platform::MessageReadScope reading(session_.Get());
        EXPECT_EQ(NameOf(drafts_.Get()), u"Drafts");
        OtherProgramRenamesDrafts();
        EXPECT_EQ(NameOf(drafts_.Get()), u"Drafts");
    }
    EXPECT_EQ(NameOf(drafts_.Get()), u"Outbox");
}

// The session's own write ends the fixed view: the later rename shows at once here, although the
// scope is still open, unlike in the test before.
TEST_F(MapiReadScopeTest, AChangeInsideAScopeCommitsAtOnceAndIsReadBack) {
    platform::MessageReadScope reading(session_.Get());
    EXPECT_EQ(NameOf(drafts_.Get()), u"Drafts");
    ASSERT_TRUE(WriteMessage(u"in the scope"));
    EXPECT_EQ(MessagesSeenByAnotherProgram(), 1);
    // The reads after the change see it, and what others commit.
    OtherProgramRenamesDrafts();
    EXPECT_EQ(NameOf(drafts_.Get()), u"Outbox");
}

// The counts seen from outside go 0 and then 2, never 1: the batch holds both messages back until
// Commit, even though a read scope was open first.
TEST_F(MapiReadScopeTest, AWriteBatchInsideAScopeStaysWhole) {
    platform::MessageReadScope reading(session_.Get());
    EXPECT_EQ(NameOf(drafts_.Get()), u"Drafts");
    {
        platform::MessageWriteBatch batch(session_.Get());
        EXPECT_TRUE(batch.Active());
        ASSERT_TRUE(WriteMessage(u"first"));
        ASSERT_TRUE(WriteMessage(u"second"));
        EXPECT_EQ(MessagesSeenByAnotherProgram(), 0);
        // A scope inside the batch reads the batch's own changes.
        platform::MessageReadScope inner(session_.Get());
        ComPtr<IMAPITable> contents;
        ULONG rows = 0;
        ASSERT_EQ(drafts_->GetContentsTable(0, contents.Put()), S_OK);
        EXPECT_EQ(contents->GetRowCount(0, &rows), S_OK);
        // The batch's own session counts 2 rows at the point where the other connection counts 0.
        EXPECT_EQ(rows, 2u);
        // The inner scope is still alive here, so Commit must work with a read scope open inside
        // the batch.
        EXPECT_TRUE(batch.Commit());
    }
    EXPECT_EQ(MessagesSeenByAnotherProgram(), 2);
}

}  // namespace
