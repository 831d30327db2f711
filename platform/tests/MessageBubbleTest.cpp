// What a new-message bubble's buttons do: Delete moves exactly its message
// into the Deleted Items of the store that holds it (and reports when it
// cannot), Reply starts the messaging application's compose, Call hands the
// number to the desktop.
#include "platform/shell/MessageBubble.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/base/FailureInjection.h"
#include "platform/base/Json.h"
#include "platform/device/FileSystem.h"
#include "platform/device/ProgramStart.h"
#include "platform/device/ShellJournal.h"
#include "platform/shell/Shell.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/FakeDesktopOpener.h"
#include "testsupport/FirstStore.h"
#include "testsupport/TestDevice.h"

namespace {

using Bytes = std::vector<BYTE>;

// Copies the bytes out, so the result stays valid after `values` and its buffer are gone. The
// property must exist on the object and be binary: the value is read without looking at the
// returned tag.
Bytes Binary(IMAPIProp* object, ULONG tag) {
    SPropTagArray tags{1, &tag};
    ULONG count = 0;
    SPropValue* raw = nullptr;
    EXPECT_EQ(object->GetProps(&tags, 0, &count, &raw), S_OK);
    MapiBuffer<SPropValue> values(raw);
    return Bytes(values[0].Value.bin.lpb, values[0].Value.bin.lpb + values[0].Value.bin.cb);
}

// Each test starts logged on, with the first store and two of its folders open. Messages are
// passed around as entry ids, since that is what the functions under test take beside the session.
class MessageBubbleTest : public quilltest::DeviceTest {
protected:
    MessageBubbleTest() {
        EXPECT_EQ(MAPILogonEx(0, nullptr, nullptr, 0, session_.Put()), S_OK);
        store_ = quilltest::OpenFirstStore(session_.Get());
        // `inbox_` is the top folder of the store's message tree, the one that
        // PR_IPM_SUBTREE_ENTRYID names.
        inbox_ = quilltest::OpenFolderOfProperty(store_.Get(), session_.Get(), PR_IPM_SUBTREE_ENTRYID);
        deleted_ = quilltest::OpenFolderOfProperty(store_.Get(), session_.Get(), PR_IPM_WASTEBASKET_ENTRYID);
    }
    // Folders and store are let go before Logoff, so the fixture holds nothing opened through the
    // session when it ends.
    ~MessageBubbleTest() override {
        inbox_.Reset();
        deleted_.Reset();
        store_.Reset();
        session_->Logoff(0, 0, 0);
    }

    // Sets the sender and nothing else, because that is the one property the tests read back,
    // through MessageSender.
    Bytes NewMessage(IMAPIFolder* folder, const char16_t* sender) {
        ComPtr<IMessage> message;
        EXPECT_EQ(folder->CreateMessage(nullptr, 0, message.Put()), S_OK);
        SPropValue value;
        value.ulPropTag = PR_SENDER_EMAIL_ADDRESS;
        value.Value.lpszW = const_cast<char16_t*>(sender);
        EXPECT_EQ(message->SetProps(1, &value, nullptr), S_OK);
        return Binary(message.Get(), PR_ENTRYID);
    }

    // Opens the message anew by its id on every call, so the answer is its present parent and not
    // one remembered from before a move. A message that cannot be opened gives an empty id, which
    // equals no folder's.
    Bytes ParentOf(const Bytes& id) {
        ComPtr<IUnknown> object;
        ULONG type = 0;
        if (FAILED(session_->OpenEntry(static_cast<ULONG>(id.size()), id.data(), nullptr, 0, &type, object.Put()))) {
            return {};
        }
        return Binary(object.As<IMessage>().Get(), PR_PARENT_ENTRYID);
    }

    ComPtr<IMAPISession> session_;
    ComPtr<IMsgStore> store_;
    ComPtr<IMAPIFolder> inbox_;
    ComPtr<IMAPIFolder> deleted_;
};

TEST_F(MessageBubbleTest, DeleteMovesExactlyItsMessageIntoDeletedItems) {
    Bytes pressed = NewMessage(inbox_.Get(), u"Anna <+3630111>");
    Bytes other = NewMessage(inbox_.Get(), u"Bob");
    Bytes deletedId = Binary(deleted_.Get(), PR_ENTRYID);

    // A move that fails leaves the message where it was and says so.
    platform::FailCall("IMAPIFolder::CopyMessages");
    EXPECT_FALSE(platform::MoveToDeletedItems(session_.Get(), pressed));
    EXPECT_NE(ParentOf(pressed), deletedId);

    // The injected failure was used up by the call before, so the same move now goes through
    // without a reset.
    EXPECT_TRUE(platform::MoveToDeletedItems(session_.Get(), pressed));
    EXPECT_EQ(ParentOf(pressed), deletedId) << "moved, keeping its entry id";
    EXPECT_NE(ParentOf(other), deletedId);
    EXPECT_TRUE(platform::MoveToDeletedItems(session_.Get(), pressed)) << "already there: nothing to do";

    // A message deleted for good cannot be moved.
    SBinary entry{static_cast<ULONG>(pressed.size()), pressed.data()};
    // The list only points at `entry`, which points into `pressed`; both have to live until
    // DeleteMessages returns.
    ENTRYLIST list{1, &entry};
    ASSERT_EQ(deleted_->DeleteMessages(&list, 0, nullptr, 0), S_OK);
    EXPECT_FALSE(platform::MoveToDeletedItems(session_.Get(), pressed));
    // A message that is gone gives no sender at all, which is distinct from a sender with empty
    // text.
    EXPECT_FALSE(platform::MessageSender(session_.Get(), pressed));
    EXPECT_EQ(platform::MessageSender(session_.Get(), other), u"Bob");
}

TEST_F(MessageBubbleTest, DeleteUsesTheDeletedItemsOfTheStoreThatHoldsTheMessage) {
    // A folder of the store's own, as a Store rule makes one.
    ComPtr<IMAPIFolder> family;
    // The new folder lies below `inbox_`, so the move must find its target through the store and
    // not through the message's own parent.
    ASSERT_EQ(inbox_->CreateFolder(FOLDER_GENERIC, u"Family", nullptr, nullptr, 0, family.Put()), S_OK);
    Bytes filed = NewMessage(family.Get(), u"+36");
    EXPECT_TRUE(platform::MoveToDeletedItems(session_.Get(), filed));
    EXPECT_EQ(ParentOf(filed), Binary(deleted_.Get(), PR_ENTRYID));

    // A store made by a folder path has no Deleted Items: the button says so.
    ComPtr<IMsgStore> second;
    ASSERT_EQ(session_->CreateMsgStore(u"Other", 0, second.Put()), S_OK);
    ComPtr<IMAPIFolder> top = quilltest::OpenFolderOfProperty(second.Get(), session_.Get(), PR_IPM_SUBTREE_ENTRYID);
    Bytes elsewhere = NewMessage(top.Get(), u"+36");
    EXPECT_FALSE(platform::MoveToDeletedItems(session_.Get(), elsewhere));
    // Still in its own store: the message was not sent to the first store's Deleted Items instead.
    EXPECT_EQ(ParentOf(elsewhere), Binary(top.Get(), PR_ENTRYID));
}

TEST_F(MessageBubbleTest, ReplyStartsComposeAndCallHandsTheNumberToTheDesktop) {
    // Without the messaging application there is nothing to start.
    EXPECT_FALSE(platform::ComposeTo(u"+3630111"));
    std::filesystem::path tmail = platform::HostPath(platform::kMessagingApplication);
    std::filesystem::create_directories(tmail.parent_path());
    // A script of just this line does nothing and ends at once. The temporary stream closes with
    // the statement, so the file is complete before it is made executable and started.
    std::ofstream(tmail) << "#!/bin/sh\n";
    ::chmod(tmail.c_str(), 0700);
    EXPECT_TRUE(platform::ComposeTo(u"+36 30 111"));
    std::vector<std::string> started = platform::ReadJournalLines(kStartedProgramsJournal);
    // One line only: the attempt made before the program existed left none.
    ASSERT_EQ(started.size(), 1u);
    std::optional<platform::Json> line = platform::ParseJson(started[0]);
    ASSERT_TRUE(line);
    EXPECT_EQ((*line)["file"], "\\Windows\\tmail.exe");
    // The number holds spaces, so it is quoted to remain one argument.
    EXPECT_EQ((*line)["parameters"], "--compose \"+36 30 111\"");
    // A sender's quotes stay inside its one argument.
    EXPECT_TRUE(platform::ComposeTo(u"+36\" --evil \""));
    started = platform::ReadJournalLines(kStartedProgramsJournal);
    ASSERT_EQ(started.size(), 2u);
    line = platform::ParseJson(started[1]);
    ASSERT_TRUE(line);
    // Splitting the recorded text checks what the program would receive, whichever way the quotes
    // are escaped. Unescaped, the sender's first quote would end the argument and --evil would
    // arrive as an option of its own.
    EXPECT_EQ(platform::SplitParameters((*line)["parameters"].get<std::string>()),
              (std::vector<std::string>{"--compose", "+36\" --evil \""}));

    quilltest::FakeDesktopOpener desktop(device_.Root() / "desktop", true);
    EXPECT_TRUE(platform::CallsCanBeMade());
    EXPECT_TRUE(platform::CallNumber(u"+3630111"));
    EXPECT_FALSE(platform::CallNumber(u""));
    // Polls, as the link may be recorded only after CallNumber has returned. Comparing the whole
    // list also shows that the empty number opened nothing.
    EXPECT_TRUE(quilltest::WaitUntil([&] { return desktop.OpenedLinks() == std::vector<std::string>{"tel:+3630111"}; }));
    platform::FailCall("OpenOnDesktop");
    EXPECT_FALSE(platform::CallNumber(u"+3630111"));
    platform::FailCall("DesktopHandlesScheme");
    EXPECT_FALSE(platform::CallsCanBeMade());
}

}  // namespace
