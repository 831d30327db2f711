// A device with the SMS store and a session, and the few messages and
// contacts a test of the messaging application's logic needs.
#pragma once

#include <string>

#include "platform/base/FailureInjection.h"
#include "platform/base/Utf.h"
#include "platform/contacts/ContactStore.h"
#include "platform/messaging/PropValues.h"
#include "testsupport/TestDevice.h"
#include "tools/messages/FolderList.h"
#include "tools/messages/MessageActions.h"
#include "tools/phone/PhoneStore.h"
#include "tools/phone/SmsTransport.h"

namespace messagestest {

class MessagesTest : public quilltest::DeviceTest {
protected:
    // A received SMS in the Inbox, unread.
    phone::EntryId Receive(const std::u16string& from, const std::u16string& text) {
        return phone::CreateIncomingSms(session_, from, text);
    }

    phone::EntryId FolderId(const std::u16string& path) {
        for (const messages::MessageFolder& folder : messages::ListFolders(session_.Get(), true)) {
            if (folder.path == path) return folder.entryId;
        }
        return {};
    }

    // The folder path the message is in, "" when it is gone.
    std::u16string FolderOf(const phone::EntryId& id) {
        ComPtr<IMessage> message = phone::OpenMessage(session_.Get(), id);
        if (!message) return u"";
        MapiBuffer<SPropValue> parent = phone::ReadProps(message.Get(), {PR_PARENT_ENTRYID});
        return phone::FolderPathOf(session_.Get(), phone::BinaryValue(parent[0], PR_PARENT_ENTRYID));
    }

    // Makes the folder `name` under a store's top (a store made on the way),
    // as a Store rule or hiding does.
    phone::EntryId MakeFolder(const std::u16string& store, const std::u16string& name) {
        ComPtr<IMsgStore> opened;
        if (store == u"SMS") {
            opened = session_.SmsStore();
        } else if (FAILED(session_.Get()->CreateMsgStore(store.c_str(), 0, opened.Put()))) {
            return {};
        }
        ComPtr<IMAPIFolder> top = phone::OpenFolder(session_.Get(), phone::StoreFolderId(opened.Get(), PR_IPM_SUBTREE_ENTRYID));
        ComPtr<IMAPIFolder> folder;
        if (!top || FAILED(top->CreateFolder(1, name.c_str(), nullptr, nullptr, 0, folder.Put()))) return {};
        MapiBuffer<SPropValue> id = phone::ReadProps(folder.Get(), {PR_ENTRYID});
        return phone::BinaryValue(id[0], PR_ENTRYID);
    }

    static void AddContact(const std::u16string& first, const std::u16string& last, const std::u16string& mobile) {
        platform::ContactRecord record;
        record[platform::ContactProperty::FirstName] = first;
        record[platform::ContactProperty::LastName] = last;
        record[platform::ContactProperty::MobileTelephoneNumber] = mobile;
        CEOID oid = 0;
        ASSERT_EQ(platform::AddContact(record, &oid), S_OK);
    }

    phone::PhoneSession session_;
};

}  // namespace messagestest
