// A second program for the store tests: makes a fixed series of changes in
// the SMS inbox of the device in $QUILLMOOR_DEVICE and prints, one line each,
// the event it expects the other program's sink to see:
//   <event number> <entry id in hex>
// The series: create a message, set its subject, move it to Sent Items, copy
// it back to the Inbox, delete the copy.
// With the arguments "create N" it only creates N messages in the Inbox, for
// tests of programs writing at once.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/messaging/MapiSession.h"
#include "testsupport/SmsInbox.h"

namespace {

std::string Hex(const BYTE* bytes, ULONG size) {
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (ULONG i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

int Fail(const char* what) {
    std::fprintf(stderr, "store_change_maker: %s failed\n", what);
    return 1;
}

ComPtr<IMAPIFolder> OpenFolder(IMsgStore* store, ULONG tag) {
    SPropTagArray tags{1, &tag};
    ULONG count = 0;
    SPropValue* raw = nullptr;
    ComPtr<IMAPIFolder> folder;
    if (FAILED(store->GetProps(&tags, 0, &count, &raw))) return folder;
    MapiBuffer<SPropValue> values(raw);
    if (values[0].ulPropTag != tag) return folder;
    ULONG type = 0;
    ComPtr<IUnknown> object;
    if (SUCCEEDED(store->OpenEntry(values[0].Value.bin.cb, values[0].Value.bin.lpb, nullptr, 0, &type,
                                   object.Put()))) {
        folder = object.As<IMAPIFolder>();
    }
    return folder;
}

}  // namespace

int main(int argc, char** argv) {
    int createOnly = argc == 3 && std::string(argv[1]) == "create" ? std::atoi(argv[2]) : -1;
    quilltest::SmsInbox opened;
    if (const char* failed = quilltest::OpenSmsInbox(opened)) return Fail(failed);
    IMsgStore* store = opened.store.Get();
    IMAPIFolder* inbox = opened.inbox.Get();
    ComPtr<IMAPIFolder> sent = OpenFolder(store, PR_IPM_SENTMAIL_ENTRYID);
    if (!inbox || !sent) return Fail("the folders");
    for (int i = 0; i < createOnly; ++i) {
        ComPtr<IMessage> created;
        if (FAILED(inbox->CreateMessage(nullptr, 0, created.Put()))) return Fail("CreateMessage");
    }
    if (createOnly >= 0) return 0;

    ComPtr<IMessage> message;
    if (FAILED(inbox->CreateMessage(nullptr, 0, message.Put()))) return Fail("CreateMessage");
    ULONG entryTag = PR_ENTRYID;
    SPropTagArray entryTags{1, &entryTag};
    ULONG count = 0;
    SPropValue* idRaw = nullptr;
    if (FAILED(message->GetProps(&entryTags, 0, &count, &idRaw))) return Fail("GetProps");
    MapiBuffer<SPropValue> id(idRaw);
    SBinary& eid = id[0].Value.bin;
    std::string hex = Hex(eid.lpb, eid.cb);
    std::printf("%u %s\n", fnevObjectCreated, hex.c_str());

    SPropValue subject;
    subject.ulPropTag = PR_SUBJECT;
    subject.Value.lpszW = const_cast<char16_t*>(u"from the other program");
    if (FAILED(message->SetProps(1, &subject, nullptr))) return Fail("SetProps");
    std::printf("%u %s\n", fnevObjectModified, hex.c_str());

    ENTRYLIST list{1, &eid};
    if (FAILED(inbox->CopyMessages(&list, nullptr, sent.Get(), 0, nullptr, MESSAGE_MOVE))) {
        return Fail("CopyMessages (move)");
    }
    std::printf("%u %s\n", fnevObjectMoved, hex.c_str());
    if (FAILED(sent->CopyMessages(&list, nullptr, inbox, 0, nullptr, 0))) {
        return Fail("CopyMessages (copy)");
    }
    std::printf("%u copy\n", fnevObjectCopied);
    if (FAILED(sent->DeleteMessages(&list, 0, nullptr, 0))) return Fail("DeleteMessages");
    std::printf("%u %s\n", fnevObjectDeleted, hex.c_str());
    std::fflush(stdout);
    opened.session->Logoff(0, 0, 0);
    return 0;
}
