/*
 * Exercises marking as read, deleting, moving and saving attachments on messages in a test store.
 * Each action is run both normally and with a store call made to fail, and the state is read back
 * from the store afterwards, so a reported failure is also checked to have changed nothing where
 * that matters. Failures are injected by the name of the call and cleared before the next normal
 * step.
 */
#include "tools/messages/MessageActions.h"

#include <fstream>
#include <iterator>

#include "tools/messages/tests/MessagesFixture.h"

namespace messagestest {
namespace {

// Opens the message anew on each call, so a comparison sees what the store holds now and not a
// value read earlier.
ULONG Flags(IMAPISession* session, const phone::EntryId& id) {
    ComPtr<IMessage> message = phone::OpenMessage(session, id);
    MapiBuffer<SPropValue> flags = phone::ReadProps(message.Get(), {PR_MESSAGE_FLAGS});
    return flags[0].Value.ul;
}

TEST_F(MessagesTest, ReadingSetsTheReadFlagAloneAndOnce) {
    phone::EntryId id = Receive(u"+1", u"hello");
    ULONG before = Flags(session_.Get(), id);
    ASSERT_TRUE(messages::MarkRead(session_.Get(), id));
    // Comparing with the earlier flags plus MSGFLAG_READ shows that no other flag was touched.
    EXPECT_EQ(Flags(session_.Get(), id), before | MSGFLAG_READ);
    // With writing made to fail, success is possible only if the second call makes no write at
    // all. The unread message further down shows that the same failure does surface when a write
    // is needed.
    platform::FailCall("IMessage::SetProps");
    EXPECT_TRUE(messages::MarkRead(session_.Get(), id)) << "read already: nothing is written";
    platform::ClearFailures();

    phone::EntryId other = Receive(u"+1", u"again");
    platform::FailCall("IMessage::SetProps");
    EXPECT_FALSE(messages::MarkRead(session_.Get(), other));
    platform::ClearFailures();
    EXPECT_FALSE(messages::MarkRead(session_.Get(), phone::EntryId(16, 7))) << "no such message";
}

// The same call has two outcomes depending on where the message lies: from the inbox it moves to
// Deleted Items, and from there it is removed. DeletesForGood tells which one to expect before the
// deletion.
TEST_F(MessagesTest, DeleteGoesToDeletedItemsThenForGood) {
    phone::EntryId id = Receive(u"+1", u"bye");
    std::optional<messages::MessageDetail> detail = messages::ReadMessage(session_.Get(), id);
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->folderPath, u"SMS/Inbox");
    EXPECT_FALSE(messages::DeletesForGood(session_, *detail));
    EXPECT_EQ(messages::DeleteMessage(session_, id), messages::Deletion::MovedToDeletedItems);
    EXPECT_EQ(FolderOf(id), u"SMS/Deleted Items");

    // Read again because the detail holds the folder path from when it was read; the old one still
    // says SMS/Inbox. The move kept the entry id, so the same id finds the message.
    detail = messages::ReadMessage(session_.Get(), id);
    ASSERT_TRUE(detail);
    EXPECT_TRUE(messages::DeletesForGood(session_, *detail));
    platform::FailCall("IMAPIFolder::DeleteMessages");
    EXPECT_EQ(messages::DeleteMessage(session_, id), messages::Deletion::Failed);
    platform::ClearFailures();
    EXPECT_EQ(FolderOf(id), u"SMS/Deleted Items") << "a failed deletion keeps the message";
    EXPECT_EQ(messages::DeleteMessage(session_, id), messages::Deletion::DeletedForGood);
    EXPECT_FALSE(messages::ReadMessage(session_.Get(), id));
    // Deleting a message that no longer exists is reported as a failure, not as a deletion already
    // done.
    EXPECT_EQ(messages::DeleteMessage(session_, id), messages::Deletion::Failed);
}

// Callers can go on using an id after a move, as this test does for every step.
TEST_F(MessagesTest, MoveToAnyFolderKeepsTheEntryId) {
    phone::EntryId id = Receive(u"+1", u"keep");
    phone::EntryId family = MakeFolder(u"SMS", u"Family");
    ASSERT_TRUE(messages::MoveMessage(session_.Get(), id, family));
    EXPECT_EQ(FolderOf(id), u"SMS/Family");
    EXPECT_TRUE(messages::MoveMessage(session_.Get(), id, family)) << "already there";
    // The target now differs from the current folder, so the move has to make the copy call that
    // fails. The message must then still be in its old folder.
    platform::FailCall("IMAPIFolder::CopyMessages");
    EXPECT_FALSE(messages::MoveMessage(session_.Get(), id, FolderId(u"SMS/Inbox")));
    platform::ClearFailures();
    EXPECT_EQ(FolderOf(id), u"SMS/Family");
    EXPECT_FALSE(messages::MoveMessage(session_.Get(), id, phone::EntryId(16, 9))) << "no such folder";
}

TEST_F(MessagesTest, AnAttachmentIsListedAndSavedUnderASafeName) {
    phone::EntryId id = Receive(u"+1", u"picture");
    ComPtr<IMessage> message = phone::OpenMessage(session_.Get(), id);
    // Changing the message class is what makes the summary report the message as multimedia.
    SPropValue mms = TextPropValue(PR_MESSAGE_CLASS, u"IPM.MMS");
    ASSERT_EQ(message->SetProps(1, &mms, nullptr), S_OK);
    // One plain name and one that would climb out of the target directory if it were used as a
    // path.
    for (const char16_t* name : {u"photo.jpg", u"../../evil.sh"}) {
        ULONG number = 0;
        ComPtr<IAttach> attach;
        ASSERT_EQ(message->CreateAttach(nullptr, 0, &number, attach.Put()), S_OK);
        SPropValue fileName = TextPropValue(PR_ATTACH_FILENAME, name);
        ASSERT_EQ(attach->SetProps(1, &fileName, nullptr), S_OK);
        ComPtr<IStream> stream;
        ASSERT_EQ(attach->OpenProperty(PR_ATTACH_DATA_BIN, nullptr, 0, MAPI_CREATE | MAPI_MODIFY, stream.Put()), S_OK);
        ULONG written = 0;
        // The literal holds exactly 8 characters, so the terminating zero is not written and the
        // file compares equal below.
        ASSERT_EQ(stream->Write("JPEGDATA", 8, &written), S_OK);
    }
    std::optional<messages::MessageDetail> detail = messages::ReadMessage(session_.Get(), id);
    ASSERT_TRUE(detail);
    EXPECT_TRUE(detail->summary.multimedia);
    ASSERT_EQ(detail->attachments.size(), 2u);
    EXPECT_EQ(detail->attachments[0].fileName, u"photo.jpg");

    std::filesystem::path dir = device_.Root() / "opened";
    std::vector<std::string> names;
    for (const messages::MessageAttachment& attachment : detail->attachments) {
        std::optional<std::filesystem::path> saved = messages::SaveAttachment(session_.Get(), id, attachment.number, dir);
        ASSERT_TRUE(saved);
        // The parent must be the directory itself, which shows that a name with separators creates
        // no path of its own.
        EXPECT_EQ(saved->parent_path(), dir);
        std::ifstream file(*saved, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "JPEGDATA");
        names.push_back(saved->filename().string());
    }
    // Each slash becomes an underscore while the dots stay: "../../evil.sh" turns into
    // ".._.._evil.sh", a single file name.
    EXPECT_EQ(names, (std::vector<std::string>{"photo.jpg", ".._.._evil.sh"}));
    // The first attachment was saved a moment ago, so the failure to open its data is the one
    // thing that can make this attempt differ.
    platform::FailCall("IAttach::OpenProperty");
    EXPECT_FALSE(messages::SaveAttachment(session_.Get(), id, detail->attachments[0].number, dir));
}

}  // namespace
}  // namespace messagestest
