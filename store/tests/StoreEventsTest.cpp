// Another program's changes reach this program's advise sink, each once and
// in the order they were made.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "store/Session.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/DeviceProcesses.h"
#include "testsupport/FirstStore.h"
#include "testsupport/RecordingSink.h"
#include "testsupport/TestDevice.h"

namespace {

// Two lowercase digits a byte, high half first, so 0x0A gives "0a". The child program prints its
// entry ids in this form, and the test compares them as texts.
std::string Hex(const std::vector<BYTE>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (BYTE b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

using StoreEventsTest = quilltest::DeviceTest;

// The child's printed lines are the expected list and the sink's events are the actual one. Both
// are compared position by position, so a missing, extra or reordered event shows at its index.
TEST_F(StoreEventsTest, SinkHearsEveryChangeOfAnotherProgramOnceAndInOrder) {
    ComPtr<IMAPISession> session = ComPtr<IMAPISession>::Adopt(SessionLogon());
    ComPtr<mapitest::RecordingSink> sink = mapitest::RecordingSink::Make();
    ULONG connection = 0;
    // The sink is registered before the child starts, or its first changes could go unheard. The
    // mask 124 is 4 + 8 + 16 + 32 + 64, the MAPI bits for created, deleted, modified, moved and
    // copied objects, the five kinds the child prints.
    ASSERT_EQ(session->Advise(0, nullptr, 124, sink.Get(), &connection), S_OK);

    // The other program ends before pclose returns.
    quilltest::ToolResult made =
        quilltest::RunTool(quilltest::TestProgramDir() / "store_change_maker", {}, device_.Root());
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    const std::string& lines = made.out;

    std::vector<std::pair<ULONG, std::string>> expected;
    std::istringstream parsed(lines);
    ULONG type = 0;
    std::string id;
    while (parsed >> type >> id) expected.emplace_back(type, id);
    // One line each for create, modify, move, copy and delete. The check stops the test here,
    // because the loop below relies on expected[0] being there.
    ASSERT_EQ(expected.size(), 5u) << lines;

    // Stops the test when events are missing, since the loop indexes sink->events up to the
    // expected size.
    ASSERT_TRUE(sink->WaitFor(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sink->events[i].type, expected[i].first);
        // The child does not know the id of the message that CopyMessages makes, so it prints the
        // word "copy". Such an event is checked by its source instead: oldEid must be the id of
        // the created message, which the move left unchanged.
        if (expected[i].second == "copy") {
            EXPECT_EQ(Hex(sink->events[i].oldEid), expected[0].second);
        } else {
            EXPECT_EQ(Hex(sink->events[i].eid), expected[i].second);
        }
    }

    // A change of our own comes after all of them; nothing was told twice.
    ComPtr<IMsgStore> store = quilltest::OpenFirstStore(session.Get());
    ASSERT_TRUE(store);
    ULONG size = 0;
    ENTRYID* inboxId = nullptr;
    ASSERT_EQ(store->GetReceiveFolder(nullptr, 0, &size, &inboxId, nullptr), S_OK);
    // Owns the id buffer from here on, so it is released even when a later ASSERT leaves the test
    // early.
    MapiBuffer<ENTRYID> held(inboxId);
    ComPtr<IUnknown> inbox;
    ASSERT_EQ(session->OpenEntry(size, inboxId, nullptr, 0, &type, inbox.Put()), S_OK);
    ComPtr<IMessage> marker;
    ASSERT_EQ(inbox.As<IMAPIFolder>()->CreateMessage(nullptr, 0, marker.Put()), S_OK);
    ASSERT_TRUE(sink->WaitFor(expected.size() + 1));
    // Five events of the child and the marker make 6. A repeated event would raise the size or
    // leave an event of another type at the end.
    EXPECT_EQ(sink->events.size(), expected.size() + 1);
    EXPECT_EQ(sink->events.back().type, fnevObjectCreated);
    SessionLogoff(session.Detach());
}

TEST_F(StoreEventsTest, ProgramsStartingAndWritingAtOnceShareOneDevice) {
    // Neither program finds a messages.db: both set it up at once, and the
    // device still gets one store "SMS".
    std::filesystem::path program = quilltest::TestProgramDir() / "store_change_maker";
    quilltest::ChildProcess first(program, {"create", "200"});
    quilltest::ChildProcess second(program, {"create", "200"});
    // The child returns 1 at its first failing call, so 0 means that all 200 of its messages were
    // created. Both children are constructed before this first wait, which lets their runs
    // overlap.
    EXPECT_EQ(first.WaitExit(std::chrono::seconds(60)), std::optional<int>(0));
    EXPECT_EQ(second.WaitExit(std::chrono::seconds(60)), std::optional<int>(0));

    ComPtr<IMAPISession> session = ComPtr<IMAPISession>::Adopt(SessionLogon());
    ComPtr<IMAPITable> stores;
    ASSERT_EQ(session->GetMsgStoresTable(0, stores.Put()), S_OK);
    ULONG count = 0;
    ASSERT_EQ(stores->GetRowCount(0, &count), S_OK);
    EXPECT_EQ(count, 1u);
    SRowSet* raw = nullptr;
    ASSERT_EQ(stores->QueryRows(1, 0, &raw), S_OK);
    RowSet rows(raw);
    // A reference into the row set, so `rows` has to outlive the OpenMsgStore call.
    const SBinary& storeId = rows->aRow[0].lpProps[0].Value.bin;
    ComPtr<IMsgStore> store;
    ASSERT_EQ(session->OpenMsgStore(0, storeId.cb, storeId.lpb, nullptr, 0, store.Put()), S_OK);
    ULONG size = 0;
    ENTRYID* inboxId = nullptr;
    ASSERT_EQ(store->GetReceiveFolder(nullptr, 0, &size, &inboxId, nullptr), S_OK);
    MapiBuffer<ENTRYID> held(inboxId);
    ULONG type = 0;
    ComPtr<IUnknown> inbox;
    ASSERT_EQ(session->OpenEntry(size, inboxId, nullptr, 0, &type, inbox.Put()), S_OK);
    ComPtr<IMAPITable> contents;
    ASSERT_EQ(inbox.As<IMAPIFolder>()->GetContentsTable(0, contents.Put()), S_OK);
    ASSERT_EQ(contents->GetRowCount(0, &count), S_OK);
    // 2 programs with 200 messages each; a lower count would mean that one program's writes
    // displaced the other's.
    EXPECT_EQ(count, 400u);
    SessionLogoff(session.Detach());
}

}  // namespace
