// The messaging service: the device's first store, objects and entry ids,
// properties, streams, tables, folder and message operations.
#include <gtest/gtest.h>

#include <functional>
#include <latch>
#include <thread>

#include "platform/base/FailureInjection.h"
#include "platform/device/Device.h"
#include "platform/device/SqliteDatabase.h"
#include "platform/messaging/MapiSession.h"
#include "testsupport/TestDevice.h"

namespace {

using Bytes = std::vector<BYTE>;

// Each test starts on a device with its first store and Inbox open. The helpers copy ids and texts
// out of the buffers that MAPI allocates, so what they return stays valid after those buffers are
// freed.
class MapiServiceTest : public quilltest::DeviceTest {
protected:
    // Goes from the session to the stores table, from its first row to the store, and from the
    // store to the folder that receives messages.
    MapiServiceTest() {
        EXPECT_EQ(MAPILogonEx(0, nullptr, nullptr, 0, session_.Put()), S_OK);
        SRowSet* raw = nullptr;
        ComPtr<IMAPITable> stores;
        EXPECT_EQ(session_->GetMsgStoresTable(0, stores.Put()), S_OK);
        EXPECT_EQ(stores->QueryRows(1, 0, &raw), S_OK);
        RowSet rows(raw);
        // The reference points into the row set, so rows must live until OpenMsgStore has used the
        // id. The first column of the table is the entry id.
        const SBinary& id = rows->aRow[0].lpProps[0].Value.bin;
        EXPECT_EQ(session_->OpenMsgStore(0, id.cb, id.lpb, nullptr, 0, store_.Put()), S_OK);
        inbox_ = OpenFolder(ReceiveFolder());
    }

    // The store chooses the folder by message class; the tests rely on the answer for this class
    // being the Inbox. The id is copied before its buffer is freed.
    Bytes ReceiveFolder() {
        ULONG size = 0;
        ENTRYID* id = nullptr;
        EXPECT_EQ(store_->GetReceiveFolder(u"IPM.SMStext", 0, &size, &id, nullptr), S_OK);
        MapiBuffer<ENTRYID> held(id);
        return Bytes(id, id + size);
    }

    // A missing property comes back with an error tag and gives an empty result. A property that
    // holds zero bytes gives the same, so use this where the two need no telling apart.
    Bytes Binary(IMAPIProp* object, ULONG tag) {
        SPropTagArray tags{1, &tag};
        ULONG count = 0;
        SPropValue* raw = nullptr;
        EXPECT_EQ(object->GetProps(&tags, 0, &count, &raw), S_OK);
        MapiBuffer<SPropValue> values(raw);
        if (values[0].ulPropTag != tag) return {};
        return Bytes(values[0].Value.bin.lpb, values[0].Value.bin.lpb + values[0].Value.bin.cb);
    }

    // The marker text keeps a missing property apart from one that holds an empty text.
    std::u16string Text(IMAPIProp* object, ULONG tag) {
        SPropTagArray tags{1, &tag};
        ULONG count = 0;
        SPropValue* raw = nullptr;
        EXPECT_EQ(object->GetProps(&tags, 0, &count, &raw), S_OK);
        MapiBuffer<SPropValue> values(raw);
        return values[0].ulPropTag == tag ? std::u16string(values[0].Value.lpszW) : u"<missing>";
    }

    // The type comes back through the pointer, and the object as IUnknown; callers turn it into
    // the interface they expect with As, which gives null when the object lacks it.
    ComPtr<IUnknown> Open(const Bytes& id, ULONG* type) {
        ComPtr<IUnknown> object;
        EXPECT_EQ(session_->OpenEntry(static_cast<ULONG>(id.size()), id.data(), nullptr, 0, type, object.Put()),
                  S_OK);
        return object;
    }

    ComPtr<IMAPIFolder> OpenFolder(const Bytes& id) {
        ULONG type = 0;
        ComPtr<IMAPIFolder> folder = Open(id, &type).As<IMAPIFolder>();
        EXPECT_EQ(type, MAPI_FOLDER);
        return folder;
    }

    // The message is in the folder as soon as CreateMessage returns, and the subject is a second
    // change. The cast is needed because lpszW is not const, although SetProps is only given text
    // to store.
    ComPtr<IMessage> NewMessage(IMAPIFolder* folder, const char16_t* subject) {
        ComPtr<IMessage> message;
        EXPECT_EQ(folder->CreateMessage(nullptr, 0, message.Put()), S_OK);
        SPropValue value{PR_SUBJECT, 0, {}};
        value.Value.lpszW = const_cast<char16_t*>(subject);
        EXPECT_EQ(message->SetProps(1, &value, nullptr), S_OK);
        return message;
    }

    // Reads one row per call, so the table's position has to advance by itself. The end is not an
    // error: QueryRows answers S_OK with no rows, and that stops the loop. It also checks the
    // default columns, entry id first and subject second.
    std::vector<std::u16string> Subjects(IMAPIFolder* folder) {
        ComPtr<IMAPITable> table;
        EXPECT_EQ(folder->GetContentsTable(0, table.Put()), S_OK);
        std::vector<std::u16string> subjects;
        for (;;) {
            SRowSet* raw = nullptr;
            EXPECT_EQ(table->QueryRows(1, 0, &raw), S_OK);
            RowSet rows(raw);
            if (rows->cRows == 0) break;
            EXPECT_EQ(rows->aRow[0].lpProps[0].ulPropTag, PR_ENTRYID);
            EXPECT_EQ(rows->aRow[0].lpProps[1].ulPropTag, PR_SUBJECT);
            subjects.emplace_back(rows->aRow[0].lpProps[1].Value.lpszW);
        }
        return subjects;
    }

    ComPtr<IMAPISession> session_;
    ComPtr<IMsgStore> store_;
    ComPtr<IMAPIFolder> inbox_;
};

// Follows the parent ids down from the root, which is named like the store, through IPM.Root to
// Inbox. Outbox and Sent Items are reached through the ids the store keeps for them.
TEST_F(MapiServiceTest, NewDeviceHasTheSmsStoreWithItsFolders) {
    EXPECT_EQ(Text(store_.Get(), PR_DISPLAY_NAME), u"SMS");
    ULONG type = 0;
    ComPtr<IUnknown> rootObject;
    // A null entry id of size 0 asks the store for its root folder.
    ASSERT_EQ(store_->OpenEntry(0, nullptr, nullptr, 0, &type, rootObject.Put()), S_OK);
    ComPtr<IMAPIFolder> root = rootObject.As<IMAPIFolder>();
    EXPECT_EQ(Text(root.Get(), PR_DISPLAY_NAME), u"SMS");
    ComPtr<IMAPIFolder> top = OpenFolder(Binary(store_.Get(), PR_IPM_SUBTREE_ENTRYID));
    EXPECT_EQ(Text(top.Get(), PR_DISPLAY_NAME), u"IPM.Root");
    EXPECT_EQ(Binary(top.Get(), PR_PARENT_ENTRYID), Binary(root.Get(), PR_ENTRYID));
    EXPECT_EQ(Text(inbox_.Get(), PR_DISPLAY_NAME), u"Inbox");
    EXPECT_EQ(Binary(inbox_.Get(), PR_PARENT_ENTRYID), Binary(top.Get(), PR_ENTRYID));
    EXPECT_EQ(Text(OpenFolder(Binary(store_.Get(), PR_IPM_OUTBOX_ENTRYID)).Get(), PR_DISPLAY_NAME), u"Outbox");
    EXPECT_EQ(Text(OpenFolder(Binary(store_.Get(), PR_IPM_SENTMAIL_ENTRYID)).Get(), PR_DISPLAY_NAME),
              u"Sent Items");

    // A second logon finds the device set up and adds nothing.
    ComPtr<IMAPISession> second;
    ASSERT_EQ(MAPILogonEx(0, nullptr, nullptr, 0, second.Put()), S_OK);
    ComPtr<IMAPITable> stores;
    ASSERT_EQ(second->GetMsgStoresTable(0, stores.Put()), S_OK);
    ULONG count = 0;
    ASSERT_EQ(stores->GetRowCount(0, &count), S_OK);
    EXPECT_EQ(count, 1u);
}

// Small pages: a change of a message touches a few small rows, and every
// commit writes its pages whole into the write-ahead log.
TEST_F(MapiServiceTest, ANewMessagesFileHasOneKilobytePages) {
    platform::SqliteDatabase file;
    ASSERT_TRUE(file.Open(platform::DeviceRoot() / "messages.db", ""));
    platform::SqliteStatement pageSize = file.Prepare("PRAGMA page_size");
    ASSERT_TRUE(pageSize.Step());
    EXPECT_EQ(pageSize.Int(0), 1024);
}

// The messaging objects answer QueryInterface as COM's own objects do.
TEST_F(MapiServiceTest, ObjectsAnswerTheirInterfacesAndANullOutPointerWithEPointer) {
    void* seen = nullptr;
    EXPECT_EQ(session_->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(inbox_->QueryInterface(IMAPIProp::kIid, nullptr), E_POINTER);
    ASSERT_EQ(inbox_->QueryInterface(IMAPIProp::kIid, &seen), S_OK);
    // IMAPIProp is a base of IMAPIFolder, and asking for it must give the same address as the
    // folder pointer.
    EXPECT_EQ(seen, static_cast<IMAPIFolder*>(inbox_.Get()));
    // The successful QueryInterface added a reference that no ComPtr holds, so it is given back by
    // hand.
    inbox_->Release();
    // A refusal must also clear the out pointer. It still holds the folder from the call before,
    // so the null check proves that it was written.
    EXPECT_EQ(inbox_->QueryInterface(IMsgStore::kIid, &seen), E_NOINTERFACE);
    EXPECT_EQ(seen, nullptr);
}

// The session finds stores, folders and messages alike from a bare 16-byte id. The type it reports
// and the interfaces of the object must agree, so a message gives null when asked for a folder.
TEST_F(MapiServiceTest, EntryIdsOpenAsTheirObjectTypes) {
    ComPtr<IMessage> message = NewMessage(inbox_.Get(), u"hello");
    Bytes messageId = Binary(message.Get(), PR_ENTRYID);
    Bytes storeId = Binary(store_.Get(), PR_ENTRYID);
    Bytes folderId = Binary(inbox_.Get(), PR_ENTRYID);
    for (const Bytes* id : {&messageId, &storeId, &folderId}) EXPECT_EQ(id->size(), 16u);
    ULONG type = 0;
    EXPECT_TRUE(Open(storeId, &type).As<IMsgStore>());
    EXPECT_EQ(type, MAPI_STORE);
    EXPECT_TRUE(Open(folderId, &type).As<IMAPIFolder>());
    EXPECT_EQ(type, MAPI_FOLDER);
    ComPtr<IMessage> reopened = Open(messageId, &type).As<IMessage>();
    EXPECT_EQ(type, MAPI_MESSAGE);
    EXPECT_EQ(Text(reopened.Get(), PR_SUBJECT), u"hello");
    EXPECT_EQ(Binary(reopened.Get(), PR_PARENT_ENTRYID), folderId);
    EXPECT_FALSE(reopened.As<IMAPIFolder>());

    // An id of the right length that belongs to nothing: the answer is not found, and the out
    // pointer stays null.
    Bytes unknown(16, 0x5A);
    ComPtr<IUnknown> none;
    EXPECT_EQ(session_->OpenEntry(16, unknown.data(), nullptr, 0, &type, none.Put()), MAPI_E_NOT_FOUND);
    EXPECT_FALSE(none);
}

// Sets six types in one call and reads them back in one, with a seventh tag that was never set.
TEST_F(MapiServiceTest, PropertiesKeepTheirTypesAndMissingOnesAnswerAsErrors) {
    ComPtr<IMessage> message = NewMessage(inbox_.Get(), u"typed");
    // A tag holds the property id in its upper 16 bits and the type in the lower: id 0x6001 with
    // PT_I2, which is 2, gives 0x60010002.
    const ULONG kShort = PROP_TAG(PT_I2, 0x6001);
    // The zeros catch code that would treat the bytes as text and stop at the first of them.
    BYTE binary[] = {0, 1, 0, 2};
    SPropValue values[6];
    values[0].ulPropTag = kShort;
    values[0].Value.i = -2;
    values[1].ulPropTag = PR_MESSAGE_FLAGS;
    // Too large for a signed 32-bit number, where these bits mean -16, so a sign lost on the way
    // to the database or back would show.
    values[1].Value.ul = 0xFFFFFFF0u;
    values[2].ulPropTag = PR_HASATTACH;
    values[2].Value.b = 1;
    values[3].ulPropTag = PR_MESSAGE_DELIVERY_TIME;
    // The halves differ, so swapping the low and the high part would be noticed.
    values[3].Value.ft = FILETIME{0x89ABCDEF, 0x01234567};
    values[4].ulPropTag = PROP_TAG(PT_BINARY, 0x6002);
    values[4].Value.bin = SBinary{4, binary};
    values[5].ulPropTag = PR_SENDER_NAME;
    // Holds accented letters and a character above U+FFFF, which takes two UTF-16 units; both must
    // survive storage.
    values[5].Value.lpszW = const_cast<char16_t*>(u"\u00c1rp\u00e1d \U0001F600");
    ASSERT_EQ(message->SetProps(6, values, nullptr), S_OK);

    const ULONG asked[] = {kShort, PR_MESSAGE_FLAGS, PR_HASATTACH, PR_MESSAGE_DELIVERY_TIME,
                           PROP_TAG(PT_BINARY, 0x6002), PR_SENDER_NAME, PR_SUBJECT_PREFIX};
    SPropTagArray tags{7, asked};
    ULONG count = 0;
    SPropValue* raw = nullptr;
    ASSERT_EQ(message->GetProps(&tags, MAPI_UNICODE, &count, &raw), S_OK);
    MapiBuffer<SPropValue> got(raw);
    ASSERT_EQ(count, 7u);
    // Answers come in the order asked, one for each tag, so index i of the result belongs to index
    // i of the request.
    for (ULONG i = 0; i < 6; ++i) EXPECT_EQ(got[i].ulPropTag, asked[i]);
    EXPECT_EQ(got[0].Value.i, -2);
    EXPECT_EQ(got[1].Value.ul, 0xFFFFFFF0u);
    EXPECT_EQ(got[2].Value.b, 1);
    EXPECT_EQ(got[3].Value.ft.dwLowDateTime, 0x89ABCDEFu);
    EXPECT_EQ(got[3].Value.ft.dwHighDateTime, 0x01234567u);
    EXPECT_EQ(Bytes(got[4].Value.bin.lpb, got[4].Value.bin.lpb + got[4].Value.bin.cb), Bytes(binary, binary + 4));
    EXPECT_EQ(std::u16string(got[5].Value.lpszW), u"\u00c1rp\u00e1d \U0001F600");
    // The missing property keeps its place and its id, but its type becomes PT_ERROR and the value
    // holds the reason. The call as a whole still succeeds, so callers must look at the tag of
    // each value.
    EXPECT_EQ(got[6].ulPropTag, PROP_TAG(PT_ERROR, PROP_ID(PR_SUBJECT_PREFIX)));
    EXPECT_EQ(got[6].Value.err, MAPI_E_NOT_FOUND);

    // A null text removes the property; computed ones cannot be set.
    SPropValue clear{PR_SENDER_NAME, 0, {}};
    clear.Value.lpszW = nullptr;
    SPropValue fakeId{PR_ENTRYID, 0, {}};
    fakeId.Value.bin = SBinary{4, binary};
    Bytes id = Binary(message.Get(), PR_ENTRYID);
    // Both go in one call, which succeeds although the entry id is left as it was: a computed
    // property is skipped and does not stop the others.
    SPropValue both[] = {clear, fakeId};
    ASSERT_EQ(message->SetProps(2, both, nullptr), S_OK);
    EXPECT_EQ(Text(message.Get(), PR_SENDER_NAME), u"<missing>");
    EXPECT_EQ(Binary(message.Get(), PR_ENTRYID), id);
}

// Three streams on one body show that a write is visible to the next stream opened, with no
// separate commit, and that it replaces the whole property.
TEST_F(MapiServiceTest, StreamsReadAndWriteWholeProperties) {
    ComPtr<IMessage> message = NewMessage(inbox_.Get(), u"streams");
    ComPtr<IStream> empty;
    // With MAPI_MODIFY a property that does not exist yet opens as an empty stream; this is how a
    // body is first written.
    ASSERT_EQ(message->OpenProperty(PR_BODY_W, nullptr, 0, MAPI_MODIFY, empty.Put()), S_OK);
    STATSTG stat;
    ASSERT_EQ(empty->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.cbSize.QuadPart, 0u);

    // UTF-16 bytes with a zero unit after the first letter, 10 bytes in all. The size of the data
    // decides how much is taken, not the first zero.
    const BYTE longBody[] = {'l', 0, 0, 0, 'o', 0, 'n', 0, 'g', 0};
    const BYTE shortBody[] = {'s', 0, 0, 0};
    ULONG written = 0;
    ASSERT_EQ(empty->Write(longBody, sizeof longBody, &written), S_OK);
    EXPECT_EQ(written, sizeof longBody);
    ComPtr<IStream> rewrite;
    ASSERT_EQ(message->OpenProperty(PR_BODY_W, nullptr, 0, MAPI_MODIFY, rewrite.Put()), S_OK);
    // Writing 4 bytes over 10 must leave 4. Were the old tail kept, the size read below would
    // still be 10.
    ASSERT_EQ(rewrite->Write(shortBody, sizeof shortBody, &written), S_OK);

    ComPtr<IStream> reader;
    ASSERT_EQ(message->OpenProperty(PR_BODY_W, nullptr, 0, 0, reader.Put()), S_OK);
    ASSERT_EQ(reader->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.cbSize.QuadPart, sizeof shortBody);
    BYTE buffer[16] = {};
    ULONG read = 0;
    // Asks for 16 bytes where 4 are left. That is S_OK, with the true number in read, so callers
    // go by the count and not by the result code.
    ASSERT_EQ(reader->Read(buffer, sizeof buffer, &read), S_OK);
    EXPECT_EQ(Bytes(buffer, buffer + read), Bytes(shortBody, shortBody + sizeof shortBody));
    // The stream was opened without MAPI_MODIFY, so it can only be read.
    EXPECT_EQ(reader->Write(shortBody, 2, &written), STG_E_ACCESSDENIED);

    ComPtr<IStream> none;
    EXPECT_EQ(inbox_->OpenProperty(PR_BODY_W, nullptr, 0, 0, none.Put()), MAPI_E_NO_SUPPORT);
}

// A table of entry ids alone (read without the messages' properties) lists
// the same messages in the same order, and keeps its rows too.
TEST_F(MapiServiceTest, AnEntryIdTableListsWhatTheFullTableLists) {
    // The ids are gathered as the messages are made, so this list is also the expected order.
    std::vector<Bytes> ids;
    for (const char16_t* subject : {u"one", u"two", u"three"}) {
        ids.push_back(Binary(NewMessage(inbox_.Get(), subject).Get(), PR_ENTRYID));
    }
    // Sets the columns, reads up to 100 rows and returns their ids. PR_ENTRYID has to be the first
    // tag, since the id is taken from column 0.
    auto listed = [&](std::vector<ULONG> tags, IMAPITable* table) {
        SPropTagArray columns{static_cast<ULONG>(tags.size()), tags.data()};
        EXPECT_EQ(table->SetColumns(&columns, 0), S_OK);
        SRowSet* raw = nullptr;
        EXPECT_EQ(table->QueryRows(100, 0, &raw), S_OK);
        RowSet rows(raw);
        std::vector<Bytes> found;
        for (ULONG i = 0; i < rows->cRows; ++i) {
            const SBinary& id = rows->aRow[i].lpProps[0].Value.bin;
            EXPECT_EQ(rows->aRow[i].lpProps[0].ulPropTag, PR_ENTRYID);
            found.emplace_back(id.lpb, id.lpb + id.cb);
            if (tags.size() > 1) {
                EXPECT_EQ(rows->aRow[i].lpProps[1].ulPropTag, tags[1]);
            }
        }
        return found;
    };
    ComPtr<IMAPITable> full, idsOnly;
    ASSERT_EQ(inbox_->GetContentsTable(0, full.Put()), S_OK);
    ASSERT_EQ(inbox_->GetContentsTable(0, idsOnly.Put()), S_OK);
    EXPECT_EQ(listed({PR_ENTRYID, PR_SUBJECT}, full.Get()), ids);
    // The parent's id is asked for as well, and the rows must still be the same ones in the same
    // order.
    EXPECT_EQ(listed({PR_ENTRYID, PR_PARENT_ENTRYID}, idsOnly.Get()), ids);

    ComPtr<IMAPITable> walked;
    ASSERT_EQ(inbox_->GetContentsTable(0, walked.Put()), S_OK);
    ULONG entryId = PR_ENTRYID;
    SPropTagArray one{1, &entryId};
    ASSERT_EQ(walked->SetColumns(&one, 0), S_OK);
    ULONG count = 0;
    // The count is asked for before the fourth message is made, so the table has settled on its
    // three rows by then.
    ASSERT_EQ(walked->GetRowCount(0, &count), S_OK);
    NewMessage(inbox_.Get(), u"four");
    SRowSet* raw = nullptr;
    ASSERT_EQ(walked->QueryRows(100, 0, &raw), S_OK);
    RowSet rows(raw);
    EXPECT_EQ(rows->cRows, 3u) << "a message created during the walk shows in the next table only";
}

// Covers order, chosen columns and the fixed set of rows for messages, then the subfolder flag in
// the folder table.
TEST_F(MapiServiceTest, TablesListInCreationOrderAndKeepTheirRows) {
    for (const char16_t* subject : {u"one", u"two", u"three"}) NewMessage(inbox_.Get(), subject);
    EXPECT_EQ(Subjects(inbox_.Get()), (std::vector<std::u16string>{u"one", u"two", u"three"}));

    ComPtr<IMAPITable> table;
    ASSERT_EQ(inbox_->GetContentsTable(0, table.Put()), S_OK);
    // No message here has a class, so the second column must come back as an error value. It keeps
    // its place, and the column count stays 2.
    const ULONG columns[] = {PR_SUBJECT, PR_MESSAGE_CLASS};
    SPropTagArray columnArray{2, columns};
    ASSERT_EQ(table->SetColumns(&columnArray, 0), S_OK);
    SRowSet* raw = nullptr;
    ASSERT_EQ(table->QueryRows(1, 0, &raw), S_OK);
    RowSet first(raw);
    ASSERT_EQ(first->aRow[0].cValues, 2u);
    EXPECT_EQ(std::u16string(first->aRow[0].lpProps[0].Value.lpszW), u"one");
    EXPECT_EQ(first->aRow[0].lpProps[1].ulPropTag, PROP_TAG(PT_ERROR, PROP_ID(PR_MESSAGE_CLASS)));
    // A message created during the walk shows in the next table only.
    NewMessage(inbox_.Get(), u"four");
    // The first row set already owns the earlier pointer, so raw can be used again without losing
    // a buffer.
    ASSERT_EQ(table->QueryRows(10, 0, &raw), S_OK);
    RowSet rest(raw);
    // Three rows when the walk began, less the one already read, leaves 2; the message made in
    // between is not among them.
    EXPECT_EQ(rest->cRows, 2u);

    ComPtr<IMAPIFolder> sub;
    // The subfolder gives Inbox a PR_SUBFOLDERS of 1, while Outbox, the next row, has none and
    // must say 0.
    ASSERT_EQ(inbox_->CreateFolder(FOLDER_GENERIC, u"Sub", nullptr, nullptr, 0, sub.Put()), S_OK);
    ComPtr<IMAPITable> hierarchy;
    ComPtr<IMsgStore> store = store_;
    ComPtr<IMAPIFolder> top = OpenFolder(Binary(store.Get(), PR_IPM_SUBTREE_ENTRYID));
    ASSERT_EQ(top->GetHierarchyTable(0, hierarchy.Put()), S_OK);
    ASSERT_EQ(hierarchy->QueryRows(1, 0, &raw), S_OK);
    RowSet inboxRow(raw);
    EXPECT_EQ(std::u16string(inboxRow->aRow[0].lpProps[1].Value.lpszW), u"Inbox");
    EXPECT_EQ(inboxRow->aRow[0].lpProps[2].ulPropTag, PR_SUBFOLDERS);
    EXPECT_EQ(inboxRow->aRow[0].lpProps[2].Value.b, 1);
    ASSERT_EQ(hierarchy->QueryRows(1, 0, &raw), S_OK);
    RowSet outboxRow(raw);
    EXPECT_EQ(outboxRow->aRow[0].lpProps[2].Value.b, 0);
}

// The same name opens the existing folder with OPEN_IF_EXISTS and is a collision without it. Case
// counts: "work" is a second folder beside "Work".
TEST_F(MapiServiceTest, FoldersAreFoundByExactNameOrRefused) {
    ComPtr<IMAPIFolder> first, same, other;
    ASSERT_EQ(inbox_->CreateFolder(FOLDER_GENERIC, u"Work", nullptr, nullptr, 0, first.Put()), S_OK);
    ASSERT_EQ(inbox_->CreateFolder(FOLDER_GENERIC, u"Work", nullptr, nullptr, OPEN_IF_EXISTS, same.Put()), S_OK);
    EXPECT_EQ(Binary(same.Get(), PR_ENTRYID), Binary(first.Get(), PR_ENTRYID));
    ComPtr<IMAPIFolder> refused;
    EXPECT_EQ(inbox_->CreateFolder(FOLDER_GENERIC, u"Work", nullptr, nullptr, 0, refused.Put()), MAPI_E_COLLISION);
    ASSERT_EQ(inbox_->CreateFolder(FOLDER_GENERIC, u"work", nullptr, nullptr, OPEN_IF_EXISTS, other.Put()), S_OK);
    EXPECT_NE(Binary(other.Get(), PR_ENTRYID), Binary(first.Get(), PR_ENTRYID));
}

// Programs that open a folder path create the folders that are missing:
// two that do it at once must end up in one folder, not in two of one name.
TEST_F(MapiServiceTest, FoldersCreatedAtOnceAreOneFolder) {
    constexpr int kCreators = 4;
    // One round might miss the overlap of the threads, so there are twenty, each with a fresh
    // name, from Twina to Twint. A name used before would only be opened, not created.
    for (int round = 0; round < 20; ++round) {
        std::u16string name = u"Twin" + std::u16string(1, static_cast<char16_t>(u'a' + round));
        std::vector<ComPtr<IMAPIFolder>> parents;
        // Each thread gets a folder object of its own, opened here beforehand, so that inside the
        // threads nothing but the creation comes between the start and the race.
        for (int i = 0; i < kCreators; ++i) parents.push_back(OpenFolder(ReceiveFolder()));
        // Sized before the threads start. Each thread writes only its own element, so no lock is
        // needed, and the joins come before the reading.
        std::vector<Bytes> ids(kCreators);
        std::latch start(kCreators);
        std::vector<std::thread> creators;
        for (int i = 0; i < kCreators; ++i) {
            creators.emplace_back([&, i] {
                // Holds each thread until all four are here, so that the calls fall as close
                // together as possible.
                start.arrive_and_wait();
                ComPtr<IMAPIFolder> folder;
                if (parents[i]->CreateFolder(FOLDER_GENERIC, name.c_str(), nullptr, nullptr, OPEN_IF_EXISTS,
                                             folder.Put()) == S_OK) {
                    ids[i] = Binary(folder.Get(), PR_ENTRYID);
                }
            });
        }
        for (std::thread& creator : creators) creator.join();
        for (int i = 1; i < kCreators; ++i) ASSERT_EQ(ids[i], ids[0]) << "round " << round;
        ComPtr<IMAPIFolder> refused;
        // An id stays empty when its creation fails, and four empty ids would compare equal. The
        // collision shows that the folder does exist.
        EXPECT_EQ(inbox_->CreateFolder(FOLDER_GENERIC, name.c_str(), nullptr, nullptr, 0, refused.Put()),
                  MAPI_E_COLLISION);
    }
}

// Copies one message with a recipient and an attachment, then moves and deletes the original,
// looking at both folders after each step.
TEST_F(MapiServiceTest, CopyMoveAndDeleteMessages) {
    ComPtr<IMessage> message = NewMessage(inbox_.Get(), u"travels");
    SPropValue recipientValues[] = {{PR_EMAIL_ADDRESS, 0, {}}};
    recipientValues[0].Value.lpszW = const_cast<char16_t*>(u"+361");
    ADRENTRY entry{0, 1, recipientValues};
    ADRLIST list{1, &entry};
    ASSERT_EQ(message->ModifyRecipients(MODRECIP_ADD, &list), S_OK);
    ComPtr<IAttach> attach;
    // Starts at 99 so that the 0 below must have been written by CreateAttach; attachment numbers
    // count from 0.
    ULONG number = 99;
    ASSERT_EQ(message->CreateAttach(nullptr, 0, &number, attach.Put()), S_OK);
    EXPECT_EQ(number, 0u);
    ComPtr<IStream> data;
    ASSERT_EQ(attach->OpenProperty(PR_ATTACH_DATA_BIN, nullptr, 0, MAPI_MODIFY, data.Put()), S_OK);
    // The zero in the middle shows that the data is kept by length.
    const BYTE bytes[] = {1, 0, 2};
    ASSERT_EQ(data->Write(bytes, 3, nullptr), S_OK);
    Bytes id = Binary(message.Get(), PR_ENTRYID);
    ComPtr<IMAPIFolder> drafts = OpenFolder(Binary(store_.Get(), PR_IPM_DRAFTS_ENTRYID));

    SBinary listed{static_cast<ULONG>(id.size()), id.data()};
    ENTRYLIST entries{1, &listed};
    ASSERT_EQ(inbox_->CopyMessages(&entries, nullptr, drafts.Get(), 0, nullptr, 0), S_OK);
    EXPECT_EQ(Subjects(inbox_.Get()), std::vector<std::u16string>{u"travels"});
    EXPECT_EQ(Subjects(drafts.Get()), std::vector<std::u16string>{u"travels"});

    ComPtr<IMAPITable> contents;
    ASSERT_EQ(drafts->GetContentsTable(0, contents.Put()), S_OK);
    SRowSet* raw = nullptr;
    ASSERT_EQ(contents->QueryRows(1, 0, &raw), S_OK);
    RowSet row(raw);
    // Points into the row set, so the id is copied into bytes of its own before it is used
    // further.
    const SBinary& copyId = row->aRow[0].lpProps[0].Value.bin;
    Bytes copy(copyId.lpb, copyId.lpb + copyId.cb);
    EXPECT_NE(copy, id);
    ULONG type = 0;
    ComPtr<IMessage> copied = Open(copy, &type).As<IMessage>();
    ComPtr<IMAPITable> recipients;
    ASSERT_EQ(copied->GetRecipientTable(0, recipients.Put()), S_OK);
    ULONG count = 0;
    ASSERT_EQ(recipients->GetRowCount(0, &count), S_OK);
    EXPECT_EQ(count, 1u);
    ComPtr<IAttach> copiedAttach;
    ASSERT_EQ(copied->OpenAttach(0, nullptr, 0, copiedAttach.Put()), S_OK);
    // The copy is opened by its own id, and the attachment's bytes are compared too, since a
    // copied row alone would not prove that the data came along.
    EXPECT_EQ(Binary(copiedAttach.Get(), PR_ATTACH_DATA_BIN), Bytes(bytes, bytes + 3));

    // A move keeps the entry id and changes the parent.
    ASSERT_EQ(inbox_->CopyMessages(&entries, nullptr, drafts.Get(), 0, nullptr, MESSAGE_MOVE), S_OK);
    EXPECT_TRUE(Subjects(inbox_.Get()).empty());
    EXPECT_EQ(Binary(Open(id, &type).As<IMessage>().Get(), PR_PARENT_ENTRYID), Binary(drafts.Get(), PR_ENTRYID));
    // The message is no longer in Inbox, so moving it from there again finds nothing. The source
    // folder counts, not just the entry id.
    EXPECT_EQ(inbox_->CopyMessages(&entries, nullptr, drafts.Get(), 0, nullptr, MESSAGE_MOVE), MAPI_E_NOT_FOUND);

    // Drafts now holds two messages of one subject, the copy and the moved original. Only the
    // original's id is listed, so one of them must remain.
    ASSERT_EQ(drafts->DeleteMessages(&entries, 0, nullptr, 0), S_OK);
    ComPtr<IUnknown> gone;
    EXPECT_EQ(session_->OpenEntry(16, id.data(), nullptr, 0, &type, gone.Put()), MAPI_E_NOT_FOUND);
    EXPECT_EQ(Subjects(drafts.Get()), std::vector<std::u16string>{u"travels"});
    // The message object still held refuses changes instead of leaving orphans.
    SPropValue late{PR_SUBJECT, 0, {}};
    late.Value.lpszW = const_cast<char16_t*>(u"late");
    EXPECT_TRUE(FAILED(message->SetProps(1, &late, nullptr)));
}

// A message opened by entry id is read with its recipients and attachments
// at once. Its tables and attachments still give what the database holds:
// an attachment's data and its measured size, the parts in creation order,
// and, once this program has written anything since the opening (through
// another object too), what was written.
TEST_F(MapiServiceTest, AMessageOpenedByIdGivesItsPartsAsTheDatabaseHoldsThem) {
    ComPtr<IMessage> made = NewMessage(inbox_.Get(), u"parts");
    // The ASSERT macros can be used in this lambda because it returns nothing.
    auto addRecipient = [](IMessage* message, const char16_t* address) {
        SPropValue values[] = {{PR_EMAIL_ADDRESS, 0, {}}};
        values[0].Value.lpszW = const_cast<char16_t*>(address);
        ADRENTRY entry{0, 1, values};
        ADRLIST list{1, &entry};
        ASSERT_EQ(message->ModifyRecipients(MODRECIP_ADD, &list), S_OK);
    };
    // An attachment of `data`, with a size of its own unless `size` is 0.
    auto addAttachment = [](IMessage* message, const char16_t* name, const Bytes& data, ULONG size) {
        ComPtr<IAttach> attach;
        ASSERT_EQ(message->CreateAttach(nullptr, 0, nullptr, attach.Put()), S_OK);
        SPropValue values[] = {{PR_ATTACH_FILENAME, 0, {}}, {PR_ATTACH_SIZE, 0, {}}};
        values[0].Value.lpszW = const_cast<char16_t*>(name);
        values[1].Value.ul = size;
        // The count decides whether the size is sent: with 1 only the name is stored, and the size
        // is left to be measured from the data.
        ASSERT_EQ(attach->SetProps(size == 0 ? 1 : 2, values, nullptr), S_OK);
        ComPtr<IStream> stream;
        ASSERT_EQ(attach->OpenProperty(PR_ATTACH_DATA_BIN, nullptr, 0, MAPI_MODIFY, stream.Put()), S_OK);
        ASSERT_EQ(stream->Write(data.data(), static_cast<ULONG>(data.size()), nullptr), S_OK);
    };
    addRecipient(made.Get(), u"+361");
    addRecipient(made.Get(), u"+362");
    addAttachment(made.Get(), u"measured.bin", Bytes{1, 2, 3}, 0);
    // The stated size of 99 differs from the 2 bytes of data on purpose, to show which of the two
    // the table reports.
    addAttachment(made.Get(), u"sized.bin", Bytes{4, 5}, 99);
    const Bytes id = Binary(made.Get(), PR_ENTRYID);

    // Each row of the table as "column,column,...", texts as they are and
    // numbers in decimal.
    auto rowsOf = [](IMAPITable* table, std::vector<ULONG> columns) {
        // An empty list leaves the table's default columns in place, which is how the default
        // layout is tested below.
        if (!columns.empty()) {
            SPropTagArray array{static_cast<ULONG>(columns.size()), columns.data()};
            EXPECT_EQ(table->SetColumns(&array, 0), S_OK);
        }
        SRowSet* raw = nullptr;
        EXPECT_EQ(table->QueryRows(100, 0, &raw), S_OK);
        RowSet rows(raw);
        std::vector<std::string> listed;
        for (ULONG r = 0; r < rows->cRows; ++r) {
            std::string row;
            for (ULONG v = 0; v < rows->aRow[r].cValues; ++v) {
                const SPropValue& value = rows->aRow[r].lpProps[v];
                if (!row.empty()) row += ",";
                switch (PROP_TYPE(value.ulPropTag)) {
                    case PT_UNICODE:
                        // Keeps only the low byte of each unit, which is enough for the ASCII
                        // names and numbers used here.
                        for (const char16_t* c = value.Value.lpszW; *c != 0; ++c) row += static_cast<char>(*c);
                        break;
                    case PT_BINARY: row += std::to_string(value.Value.bin.cb) + " bytes"; break;
                    case PT_LONG: row += std::to_string(value.Value.ul); break;
                    // Types not handled above, error values among them, show as a question mark,
                    // so a column without a usable value is still seen in its place.
                    default: row += "?"; break;
                }
            }
            listed.push_back(row);
        }
        return listed;
    };
    auto recipients = [&](IMessage* message) {
        ComPtr<IMAPITable> table;
        EXPECT_EQ(message->GetRecipientTable(0, table.Put()), S_OK);
        return rowsOf(table.Get(), {PR_ROWID, PR_EMAIL_ADDRESS});
    };
    auto attachments = [&](IMessage* message, std::vector<ULONG> columns) {
        ComPtr<IMAPITable> table;
        EXPECT_EQ(message->GetAttachmentTable(0, table.Put()), S_OK);
        return rowsOf(table.Get(), std::move(columns));
    };
    auto data = [&](IMessage* message, ULONG number) {
        ComPtr<IAttach> attach;
        EXPECT_EQ(message->OpenAttach(number, nullptr, 0, attach.Put()), S_OK);
        // If the opening fails, the helper reports it and returns no bytes instead of using a null
        // pointer.
        return attach ? Binary(attach.Get(), PR_ATTACH_DATA_BIN) : Bytes();
    };
    using Rows = std::vector<std::string>;

    ULONG type = 0;
    ComPtr<IMessage> opened = Open(id, &type).As<IMessage>();
    ASSERT_TRUE(opened);
    EXPECT_EQ(recipients(opened.Get()), (Rows{"0,+361", "1,+362"}));
    // The default columns start with the number and the size. The first file has no size of its
    // own and shows 3, the length of its data; the second shows the 99 it was given.
    EXPECT_EQ(attachments(opened.Get(), {}), (Rows{"0,3,?,measured.bin", "1,99,?,sized.bin"}));
    // Asks for the data itself as a column: its lengths are 3 and 2, so the stated 99 has no
    // effect on what is stored.
    EXPECT_EQ(attachments(opened.Get(), {PR_ATTACH_NUM, PR_ATTACH_DATA_BIN}), (Rows{"0,3 bytes", "1,2 bytes"}));
    EXPECT_EQ(data(opened.Get(), 0), (Bytes{1, 2, 3}));
    EXPECT_EQ(data(opened.Get(), 1), (Bytes{4, 5}));
    ComPtr<IAttach> none;
    // Numbers run from 0 to 1 here, so 7 is refused as not found.
    EXPECT_EQ(opened->OpenAttach(7, nullptr, 0, none.Put()), MAPI_E_NOT_FOUND);

    // Another object of this program adds a part of each kind.
    ComPtr<IMessage> other = Open(id, &type).As<IMessage>();
    addRecipient(other.Get(), u"+363");
    addAttachment(other.Get(), u"later.bin", Bytes{6}, 0);
    // The first object was opened before these parts were added. It must not answer from what it
    // read then, so it lists the third recipient and the third attachment too.
    EXPECT_EQ(recipients(opened.Get()), (Rows{"0,+361", "1,+362", "2,+363"}));
    EXPECT_EQ(attachments(opened.Get(), {PR_ATTACH_NUM, PR_ATTACH_FILENAME}),
              (Rows{"0,measured.bin", "1,sized.bin", "2,later.bin"}));
    EXPECT_EQ(data(opened.Get(), 2), (Bytes{6}));
}

// Arms a failure for each named call in turn and runs the call twice: the first run must fail and
// the second succeed. The objects are all made before anything is armed, so that a failure can
// only hit the call under test.
TEST_F(MapiServiceTest, EveryOperationCanBeMadeToFail) {
    ComPtr<IMessage> message = NewMessage(inbox_.Get(), u"x");
    ComPtr<IAttach> attach;
    ASSERT_EQ(message->CreateAttach(nullptr, 0, nullptr, attach.Put()), S_OK);
    ComPtr<IStream> stream;
    ASSERT_EQ(message->OpenProperty(PR_BODY_W, nullptr, 0, MAPI_MODIFY, stream.Put()), S_OK);
    ComPtr<IMAPITable> table;
    ASSERT_EQ(inbox_->GetContentsTable(0, table.Put()), S_OK);
    Bytes id = Binary(message.Get(), PR_ENTRYID);
    Bytes storeId = Binary(store_.Get(), PR_ENTRYID);
    SBinary listed{16, id.data()};
    ENTRYLIST entries{1, &listed};
    ULONG tag = PR_SUBJECT;
    SPropTagArray tags{1, &tag};
    SPropValue value{PR_SUBJECT, 0, {}};
    value.Value.lpszW = const_cast<char16_t*>(u"y");
    // An empty list is a valid argument, so the second run succeeds without adding recipients.
    ADRLIST noRecipients{0, nullptr};
    ULONG count = 0, type = 0, size = 0;
    // These start as null because the lambdas free them after a failed call too, and the freeing
    // functions accept null.
    SPropValue* values = nullptr;
    SRowSet* rows = nullptr;
    ENTRYID* entryId = nullptr;
    BYTE buffer[4];
    STATSTG stat;
    // The name must match the one the service checks its failures under, as it is passed to
    // FailCall unchanged; run makes the one call and gives back its result.
    struct Call {
        const char* name;
        std::function<HRESULT()> run;
    };
    // The order matters. Entries share the objects above, so the deletion of the message comes
    // last; earlier it would make the message calls after it fail for real. The session's own
    // calls stand before Logoff.
    const Call calls[] = {
        {"MAPIInitialize", [&] { return MAPIInitialize(nullptr); }},
        {"MAPILogonEx", [&] { ComPtr<IMAPISession> s; return MAPILogonEx(0, nullptr, nullptr, 0, s.Put()); }},
        {"IMAPISession::GetMsgStoresTable", [&] { ComPtr<IMAPITable> t; return session_->GetMsgStoresTable(0, t.Put()); }},
        {"IMAPISession::OpenMsgStore", [&] { ComPtr<IMsgStore> s; return session_->OpenMsgStore(0, 16, storeId.data(), nullptr, 0, s.Put()); }},
        {"IMAPISession::CreateMsgStore", [&] { ComPtr<IMsgStore> s; return session_->CreateMsgStore(u"N", 0, s.Put()); }},
        {"IMAPISession::OpenEntry", [&] { ComPtr<IUnknown> o; return session_->OpenEntry(16, id.data(), nullptr, 0, &type, o.Put()); }},
        {"IMAPISession::Logoff", [&] { return session_->Logoff(0, 0, 0); }},
        {"IMsgStore::GetProps", [&] { HRESULT hr = store_->GetProps(&tags, 0, &count, &values); MAPIFreeBuffer(values); return hr; }},
        {"IMsgStore::OpenEntry", [&] { ComPtr<IUnknown> o; return store_->OpenEntry(0, nullptr, nullptr, 0, &type, o.Put()); }},
        {"IMsgStore::GetReceiveFolder", [&] { HRESULT hr = store_->GetReceiveFolder(nullptr, 0, &size, &entryId, nullptr); MAPIFreeBuffer(entryId); return hr; }},
        {"IMAPIFolder::GetContentsTable", [&] { ComPtr<IMAPITable> t; return inbox_->GetContentsTable(0, t.Put()); }},
        {"IMAPIFolder::GetHierarchyTable", [&] { ComPtr<IMAPITable> t; return inbox_->GetHierarchyTable(0, t.Put()); }},
        {"IMAPIFolder::CreateFolder", [&] { ComPtr<IMAPIFolder> f; return inbox_->CreateFolder(0, u"F", nullptr, nullptr, OPEN_IF_EXISTS, f.Put()); }},
        {"IMAPIFolder::CreateMessage", [&] { ComPtr<IMessage> m; return inbox_->CreateMessage(nullptr, 0, m.Put()); }},
        {"IMAPIFolder::CopyMessages", [&] { return inbox_->CopyMessages(&entries, nullptr, inbox_.Get(), 0, nullptr, 0); }},
        {"IMAPIFolder::SetProps", [&] { return inbox_->SetProps(1, &value, nullptr); }},
        {"IMessage::GetProps", [&] { HRESULT hr = message->GetProps(&tags, 0, &count, &values); MAPIFreeBuffer(values); return hr; }},
        {"IMessage::SetProps", [&] { return message->SetProps(1, &value, nullptr); }},
        {"IMessage::OpenProperty", [&] { ComPtr<IStream> s; return message->OpenProperty(PR_BODY_W, nullptr, 0, 0, s.Put()); }},
        {"IMessage::GetRecipientTable", [&] { ComPtr<IMAPITable> t; return message->GetRecipientTable(0, t.Put()); }},
        {"IMessage::ModifyRecipients", [&] { return message->ModifyRecipients(MODRECIP_ADD, &noRecipients); }},
        {"IMessage::GetAttachmentTable", [&] { ComPtr<IMAPITable> t; return message->GetAttachmentTable(0, t.Put()); }},
        {"IMessage::OpenAttach", [&] { ComPtr<IAttach> a; return message->OpenAttach(0, nullptr, 0, a.Put()); }},
        {"IMessage::CreateAttach", [&] { ComPtr<IAttach> a; return message->CreateAttach(nullptr, 0, nullptr, a.Put()); }},
        {"IMessage::SubmitMessage", [&] { return message->SubmitMessage(0); }},
        {"IAttach::SetProps", [&] { return attach->SetProps(1, &value, nullptr); }},
        {"IAttach::OpenProperty", [&] { ComPtr<IStream> s; return attach->OpenProperty(PR_ATTACH_DATA_BIN, nullptr, 0, 0, s.Put()); }},
        {"IMAPITable::SetColumns", [&] { return table->SetColumns(&tags, 0); }},
        {"IMAPITable::QueryRows", [&] { HRESULT hr = table->QueryRows(1, 0, &rows); FreeProws(rows); rows = nullptr; return hr; }},
        {"IStream::Read", [&] { return stream->Read(buffer, 4, &size); }},
        {"IStream::Write", [&] { return stream->Write(buffer, 4, &size); }},
        {"IStream::Stat", [&] { return stream->Stat(&stat, STATFLAG_NONAME); }},
        {"IMAPIFolder::DeleteMessages", [&] { return inbox_->DeleteMessages(&entries, 0, nullptr, 0); }},
    };
    for (const Call& call : calls) {
        SCOPED_TRACE(call.name);
        // The armed failure is used up by the first call, which is why the same call succeeds
        // right after it.
        platform::FailCall(call.name);
        EXPECT_TRUE(FAILED(call.run()));
        EXPECT_TRUE(SUCCEEDED(call.run()));
    }
}

// Between two stores a move keeps the entry id, the subject and the attachment, and the message is
// then gone from the first store.
TEST_F(MapiServiceTest, MessagesMoveBetweenStoresWhole) {
    ComPtr<IMessage> message = NewMessage(inbox_.Get(), u"to hide");
    ComPtr<IAttach> attach;
    ASSERT_EQ(message->CreateAttach(nullptr, 0, nullptr, attach.Put()), S_OK);
    Bytes id = Binary(message.Get(), PR_ENTRYID);
    ComPtr<IMsgStore> hidden;
    ASSERT_EQ(session_->CreateMsgStore(u"Hided", 0, hidden.Put()), S_OK);
    ComPtr<IMAPIFolder> top = OpenFolder(Binary(hidden.Get(), PR_IPM_SUBTREE_ENTRYID));
    ComPtr<IMAPIFolder> target;
    // A new store has a top folder of its own, and the target is made below it.
    ASSERT_EQ(top->CreateFolder(FOLDER_GENERIC, u"SMS", nullptr, nullptr, OPEN_IF_EXISTS, target.Put()), S_OK);
    SBinary listed{16, id.data()};
    ENTRYLIST entries{1, &listed};
    ASSERT_EQ(inbox_->CopyMessages(&entries, nullptr, target.Get(), 0, nullptr, MESSAGE_MOVE), S_OK);

    ULONG type = 0;
    ComPtr<IUnknown> inHidden;
    // Asks the hidden store itself and not the session, which would not show in which store the
    // message was found.
    ASSERT_EQ(hidden->OpenEntry(16, id.data(), nullptr, 0, &type, inHidden.Put()), S_OK);
    ComPtr<IMessage> moved = inHidden.As<IMessage>();
    EXPECT_EQ(Text(moved.Get(), PR_SUBJECT), u"to hide");
    EXPECT_EQ(Binary(moved.Get(), PR_PARENT_ENTRYID), Binary(target.Get(), PR_ENTRYID));
    ComPtr<IAttach> movedAttach;
    EXPECT_EQ(moved->OpenAttach(0, nullptr, 0, movedAttach.Put()), S_OK);
    ComPtr<IUnknown> inSms;
    // The same id is asked of the first store; a move that left the original behind would be found
    // here.
    EXPECT_EQ(store_->OpenEntry(16, id.data(), nullptr, 0, &type, inSms.Put()), MAPI_E_NOT_FOUND);
    EXPECT_TRUE(Subjects(inbox_.Get()).empty());
}

// A folder opened before another holder deleted it takes no messages: a
// message moved there would be in no table any more, lost.
TEST_F(MapiServiceTest, NoMessageGoesIntoADeletedFolder) {
    ComPtr<IMessage> message = NewMessage(inbox_.Get(), u"keep me");
    Bytes id = Binary(message.Get(), PR_ENTRYID);
    ComPtr<IMAPIFolder> top = OpenFolder(Binary(store_.Get(), PR_IPM_SUBTREE_ENTRYID));
    ComPtr<IMAPIFolder> target;
    ASSERT_EQ(top->CreateFolder(FOLDER_GENERIC, u"Soon gone", nullptr, nullptr, 0, target.Put()), S_OK);
    Bytes targetId = Binary(target.Get(), PR_ENTRYID);
    // The folder is deleted by id through its parent, while target still holds it open. The object
    // therefore outlives the folder it stands for.
    ASSERT_EQ(top->DeleteFolder(static_cast<ULONG>(targetId.size()), targetId.data(), 0, nullptr, DEL_MESSAGES),
              S_OK);

    SBinary listed{static_cast<ULONG>(id.size()), id.data()};
    ENTRYLIST entries{1, &listed};
    // Zero means copy. Both ways are tried, and the message must stay listed in Inbox with Inbox
    // as its parent, so a refused move may not have taken it out of its source.
    for (ULONG flags : {ULONG{0}, ULONG{MESSAGE_MOVE}}) {
        SCOPED_TRACE(flags);
        EXPECT_EQ(inbox_->CopyMessages(&entries, nullptr, target.Get(), 0, nullptr, flags), MAPI_E_NOT_FOUND);
        EXPECT_EQ(Subjects(inbox_.Get()), std::vector<std::u16string>{u"keep me"});
        ULONG type = 0;
        ComPtr<IMessage> stayed = Open(id, &type).As<IMessage>();
        ASSERT_NE(stayed.Get(), nullptr);
        EXPECT_EQ(Binary(stayed.Get(), PR_PARENT_ENTRYID), Binary(inbox_.Get(), PR_ENTRYID));
    }
}

// Submitting adds a flag and keeps the one that was set: 0x8 for unsent with 0x4 for submitted
// gives 0xC.
TEST_F(MapiServiceTest, SubmittedMessageIsMarkedForTheTransport) {
    ComPtr<IMessage> message = NewMessage(inbox_.Get(), u"to send");
    SPropValue flags{PR_MESSAGE_FLAGS, 0, {}};
    flags.Value.ul = MSGFLAG_UNSENT;
    ASSERT_EQ(message->SetProps(1, &flags, nullptr), S_OK);
    ASSERT_EQ(message->SubmitMessage(0), S_OK);
    ULONG tag = PR_MESSAGE_FLAGS;
    SPropTagArray tags{1, &tag};
    ULONG count = 0;
    SPropValue* raw = nullptr;
    ASSERT_EQ(message->GetProps(&tags, 0, &count, &raw), S_OK);
    MapiBuffer<SPropValue> values(raw);
    EXPECT_EQ(values[0].Value.ul, MSGFLAG_UNSENT | MSGFLAG_SUBMIT);
}

// Only the parent is freed by hand; the three blocks allocated with it must go along.
TEST(MapiBufferTest, MoreBuffersAreFreedWithTheirParent) {
    void* parent = nullptr;
    ASSERT_EQ(MAPIAllocateBuffer(8, &parent), S_OK);
    for (int i = 0; i < 3; ++i) {
        void* more = nullptr;
        ASSERT_EQ(MAPIAllocateMore(100, parent, &more), S_OK);
        // Index 99 is the last of the 100 bytes asked for, so a block that is too small shows
        // under a memory checker.
        static_cast<char*>(more)[99] = 'x';
    }
    EXPECT_EQ(MAPIFreeBuffer(parent), 0u);  // the leak checker sees what is not freed
    // Null is accepted by both freeing functions, so cleanup code can call them without a check.
    MAPIFreeBuffer(nullptr);
    FreeProws(nullptr);
}

}  // namespace
