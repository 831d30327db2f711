// A second program for the tests of bulk commands under traffic: deletes the
// messages of the SMS inbox of the device in $QUILLMOOR_DEVICE one at a time,
// the last of the table first, as a transport taking messages over would,
// until the inbox is empty. With an argument N it stops after N deletions.
// With "--after FILE SIZE" it starts only once FILE has grown past SIZE
// bytes (a walk has written its first message, so it has read its folder's
// table already), after opening the inbox.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/messaging/MapiSession.h"
#include "testsupport/SmsInbox.h"

namespace {

int Fail(const char* what) {
    std::fprintf(stderr, "inbox_drainer: %s failed\n", what);
    return 1;
}

// Waits until `file` is larger than `size` bytes; false after 30 s.
bool WaitForGrowth(const char* file, std::uintmax_t size) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code missing;
        std::uintmax_t now = std::filesystem::file_size(file, missing);
        if (!missing && now > size) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    bool after = argc == 4 && std::strcmp(argv[1], "--after") == 0;
    long limit = argc == 2 ? std::atol(argv[1]) : -1;
    quilltest::SmsInbox opened;
    if (const char* failed = quilltest::OpenSmsInbox(opened)) return Fail(failed);
    IMAPIFolder* inbox = opened.inbox.Get();
    if (after && !WaitForGrowth(argv[2], std::strtoumax(argv[3], nullptr, 10))) return Fail("waiting for the walk");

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
