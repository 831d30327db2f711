/*
 * Sends messages through the rule client inside the test process and reads back what it left in
 * the store. SetUp opens the one session that Deliver, Process and Messages share and keeps the
 * inbox id that Process hands to the client. The usual path is to set rows on engine_, call
 * Deliver, pass the id it returns to Process, and compare Messages and the engine's records with
 * what is expected. TearDown undoes the setup in reverse order.
 */
#include "ruleclient/tests/RuleClientTest.h"

#include "foundation/DataFiles.h"
#include "platform/device/Registry.h"
#include "tools/phone/FactorySetup.h"
#include "tools/phone/OutboxSender.h"

namespace quilltest {

void RuleClientTest::SetUp() {
    ASSERT_TRUE(phone::SetUpFactoryDevice(TestProgramDir()));
    // The test plays the phone: no program of the phone starts beside it.
    ASSERT_TRUE(phone::RegisterPhoneProgram(u""));
    SetRegistryStr(u"OutputDir", u"\\Quillmoor");
    // The root comes first because the two directories below are made inside it.
    MyCreateDir(u"\\Quillmoor", u"", u"");
    MyCreateDir(u"\\Quillmoor", u"smsBackup", u"");
    MyCreateDir(u"\\Quillmoor", u"smsExport", u"");
    RuleClientAttach();
    session_.emplace();
    ASSERT_TRUE(session_->Valid());
    ComPtr<IMsgStore> store = session_->SmsStore();
    ULONG size = 0;
    ENTRYID* raw = nullptr;
    // A null message class asks for the default receive folder. MAPI allocates the id, so it is
    // copied into inboxId_ and the buffer goes back through MAPIFreeBuffer.
    ASSERT_EQ(store->GetReceiveFolder(nullptr, 0, &size, &raw, nullptr), S_OK);
    inboxId_.assign(raw, raw + size);
    MAPIFreeBuffer(raw);
}

void RuleClientTest::TearDown() {
    // The session ends before the library state it was opened after.
    session_.reset();
    RuleClientDetach();
}

phone::EntryId RuleClientTest::Deliver(const std::u16string& from, const std::u16string& text) {
    phone::Delivery delivery = phone::ReceiveSms(*session_, from, text);
    EXPECT_TRUE(delivery.ok);
    // An unhandled delivery leaves the message in the inbox, so the later Process call is the
    // first time the client sees it.
    EXPECT_FALSE(delivery.handled);
    return delivery.entryId;
}

MRCHANDLED RuleClientTest::Process(const phone::EntryId& message, ULONG* eventType) {
    ComPtr<IMsgStore> store = session_->SmsStore();
    const phone::EntryId& inbox = inboxId_;

    // The client is made through its class factory, as a COM host would make it, so each test
    // covers that path too. Every call makes a new client object, and nothing held in an earlier
    // object carries over.
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(RuleClientGetClassObject(CLSID_QuillmoorRuleClient, IID_IClassFactory,
                                       reinterpret_cast<void**>(factory.Put())),
              S_OK);
    ComPtr<IMailRuleClient> client;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IMailRuleClient, reinterpret_cast<void**>(client.Put())), S_OK);
    MRCACCESS access = MRC_ACCESS_NONE;
    EXPECT_EQ(client->Initialize(store.Get(), &access), S_OK);
    EXPECT_EQ(access, MRC_ACCESS_WRITE_DATA);
    ULONG event = 0;
    MRCHANDLED handled = MRC_HANDLED_CONTINUE;  // the client must set it
    EXPECT_EQ(client->ProcessMessage(store.Get(), static_cast<ULONG>(message.size()), message.data(),
                                     static_cast<ULONG>(inbox.size()), inbox.data(), &event, &handled),
              S_OK);
    if (eventType != nullptr) *eventType = event;
    return handled;
}

// The path must match exactly. A folder that cannot be opened or read is passed over, so to the
// caller a failure looks the same as an empty folder.
std::vector<StoredMessage> RuleClientTest::Messages(const std::u16string& path) {
    std::vector<StoredMessage> messages;
    for (const phone::FolderInfo& folder : phone::AllFolders(session_->Get())) {
        if (folder.path != path) continue;
        ComPtr<IMAPIFolder> open = phone::OpenFolder(session_->Get(), folder.entryId);
        ComPtr<IMAPITable> table;
        if (!open || FAILED(open->GetContentsTable(0, table.Put()))) continue;
        SRowSet* raw = nullptr;
        // One call fetches at most 1000 rows, and messages beyond that are not returned.
        if (FAILED(table->QueryRows(1000, 0, &raw))) continue;
        RowSet rows(raw);
        for (ULONG i = 0; i < rows->cRows; ++i) {
            // No columns are chosen for this table, so the code relies on the entry id being its
            // first default column.
            phone::EntryId id = phone::BinaryValue(rows->aRow[i].lpProps[0], PR_ENTRYID);
            ComPtr<IMessage> message = phone::OpenMessage(session_->Get(), id);
            MapiBuffer<SPropValue> p = phone::ReadProps(
                message.Get(), {PR_SUBJECT, PR_SENDER_EMAIL_ADDRESS, PR_MESSAGE_FLAGS, PR_MESSAGE_CLASS});
            StoredMessage stored;
            stored.subject = phone::TextValue(p[0], PR_SUBJECT).value_or(u"");
            stored.sender = phone::TextValue(p[1], PR_SENDER_EMAIL_ADDRESS).value_or(u"");
            // MAPI marks a property it cannot return by changing the tag to an error type. Without
            // the tag check the error code in the union would be read as flags.
            stored.flags = p[2].ulPropTag == PR_MESSAGE_FLAGS ? p[2].Value.ul : 0;
            // Kept optional, unlike subject and sender, so that a test can tell a missing class
            // from an empty one.
            stored.messageClass = phone::TextValue(p[3], PR_MESSAGE_CLASS);
            stored.entryId = id;
            ComPtr<IMAPITable> recipients;
            SRowSet* recipientRows = nullptr;
            static const ULONG kColumns[] = {PR_EMAIL_ADDRESS};
            SPropTagArray columns{1, kColumns};
            // The table is narrowed to one column, which makes lpProps[0] the address below. If a
            // step fails the recipients stay empty and the message is still listed.
            if (SUCCEEDED(message->GetRecipientTable(0, recipients.Put())) &&
                SUCCEEDED(recipients->SetColumns(&columns, 0)) &&
                SUCCEEDED(recipients->QueryRows(100, 0, &recipientRows))) {
                RowSet held(recipientRows);
                for (ULONG r = 0; r < held->cRows; ++r) {
                    stored.recipients.push_back(
                        phone::TextValue(held->aRow[r].lpProps[0], PR_EMAIL_ADDRESS).value_or(u""));
                }
            }
            messages.push_back(stored);
        }
    }
    return messages;
}

}  // namespace quilltest
