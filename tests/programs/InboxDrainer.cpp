// A second program for the tests of bulk commands under traffic: deletes the
// messages of the SMS inbox of the device in $QUILLMOOR_DEVICE one at a time,
// the last of the table first, as a transport taking messages over would,
// until the inbox is empty. With an argument N it stops after N deletions.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/MapiSession.h"
#include "testsupport/SmsInbox.h"

namespace {

int Fail(const char* what) {
    std::fprintf(stderr, "inbox_drainer: %s failed\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    long limit = argc == 2 ? std::atol(argv[1]) : -1;
    quilltest::SmsInbox opened;
    if (const char* failed = quilltest::OpenSmsInbox(opened)) return Fail(failed);
    IMAPIFolder* inbox = opened.inbox.Get();

    ComPtr<IMAPITable> contents;
    if (FAILED(inbox->GetContentsTable(0, contents.Put()))) return Fail("GetContentsTable");
    ULONG tag = PR_ENTRYID;
    SPropTagArray columns{1, &tag};
    if (FAILED(contents->SetColumns(&columns, 0))) return Fail("SetColumns");
    SRowSet* messagesRaw = nullptr;
    if (FAILED(contents->QueryRows(1 << 30, 0, &messagesRaw))) return Fail("QueryRows");
    RowSet messages(messagesRaw);
    long deleted = 0;
    for (ULONG i = messages->cRows; i-- > 0 && deleted != limit; ++deleted) {
        SBinary& id = messages->aRow[i].lpProps[0].Value.bin;
        ENTRYLIST list{1, &id};
        if (FAILED(inbox->DeleteMessages(&list, 0, nullptr, 0))) return Fail("DeleteMessages");
    }
    opened.session->Logoff(0, 0, 0);
    return 0;
}
