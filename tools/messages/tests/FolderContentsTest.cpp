/*
 * Checks the folder list and the paged contents of one folder against messages received into a
 * test store. The folder cases look at counts and at which paths are listed with and without the
 * hidden store. The contents cases load first and then ask for rows, using SummariesRead to tell
 * how much was really fetched from the store.
 */
#include "tools/messages/FolderContents.h"

#include "tools/messages/FolderList.h"
#include "tools/phone/MessagingApp.h"
#include "tools/messages/tests/MessagesFixture.h"

namespace messagestest {
namespace {

using messages::FolderContents;

TEST_F(MessagesTest, FolderListCountsUnreadAndLeavesTheHiddenStoreOutUnlessAsked) {
    // Two messages arrive and one is marked read, which gives the inbox its 2 messages and 1
    // unread below.
    phone::EntryId first = Receive(u"+111", u"one");
    Receive(u"+222", u"two");
    ASSERT_TRUE(messages::MarkRead(session_.Get(), first));
    ASSERT_TRUE(phone::SendTextMessage(session_, u"+333", u"sent").sent);
    phone::EntryId hiddenInbox = MakeFolder(u"Hided", u"SMS");
    ASSERT_FALSE(hiddenInbox.empty());

    // Returns a pointer into the vector it is given, so that vector must outlive the result. The
    // cast at the end gives both returns the same type, which the lambda's deduced return type
    // requires.
    auto find = [](const std::vector<messages::MessageFolder>& folders, const std::u16string& path) {
        for (const auto& folder : folders) {
            if (folder.path == path) return &folder;
        }
        return static_cast<const messages::MessageFolder*>(nullptr);
    };
    std::vector<messages::MessageFolder> shown = messages::ListFolders(session_.Get(), false);
    const messages::MessageFolder* inbox = find(shown, u"SMS/Inbox");
    ASSERT_NE(inbox, nullptr);
    EXPECT_EQ(inbox->messages, 2u);
    EXPECT_EQ(inbox->unread, 1u);
    const messages::MessageFolder* sent = find(shown, u"SMS/Sent Items");
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->messages, 1u);
    EXPECT_EQ(sent->unread, 0u) << "what this phone sent waits for no reading";
    for (const char16_t* path : {u"SMS/Outbox", u"SMS/Sent Items", u"SMS/Drafts", u"SMS/Deleted Items"}) {
        EXPECT_NE(find(shown, path), nullptr) << platform::ToUtf8(path);
    }
    EXPECT_EQ(find(shown, u"Hided/SMS"), nullptr);
    EXPECT_EQ(find(shown, u"SMS"), nullptr) << "a store's top holds no messages";

    std::vector<messages::MessageFolder> all = messages::ListFolders(session_.Get(), true);
    const messages::MessageFolder* hidden = find(all, u"Hided/SMS");
    ASSERT_NE(hidden, nullptr);
    EXPECT_TRUE(hidden->hidden);
}

// The match is on the whole first component of the path: a longer name with the same start does
// not count, nor does the same name further down.
TEST_F(MessagesTest, HiddenPathsAreTheHiddenStoresOnly) {
    EXPECT_TRUE(messages::IsHiddenPath(u"Hided"));
    EXPECT_TRUE(messages::IsHiddenPath(u"Hided/SMS/Inbox"));
    EXPECT_FALSE(messages::IsHiddenPath(u"Hidden/SMS"));
    EXPECT_FALSE(messages::IsHiddenPath(u"HidedX/SMS"));
    EXPECT_FALSE(messages::IsHiddenPath(u"SMS/Hided"));
}

// The list reads only the pages the view asks for, newest first; a message
// gone since the load keeps its row with its entry id alone.
TEST_F(MessagesTest, ContentsReadOnlyThePagesAskedForNewestFirst) {
    // Three full pages and a short one of 5, so that both a full and a partial page can be read.
    constexpr std::size_t kMessages = FolderContents::kPageSize * 3 + 5;
    std::vector<phone::EntryId> ids;
    for (std::size_t i = 0; i < kMessages; ++i) ids.push_back(Receive(u"+36201234567", u"text " + platform::FromUtf8(std::to_string(i))));
    FolderContents contents(session_.Get(), FolderId(u"SMS/Inbox"));
    ASSERT_TRUE(contents.Load());
    ASSERT_EQ(contents.Count(), kMessages);
    // Loading alone knows the number of rows but has read no summary yet.
    EXPECT_EQ(contents.SummariesRead(), 0u);

    // Messages were received in index order and rows run newest first, so row r holds
    // ids[kMessages - 1 - r].
    EXPECT_EQ(contents.At(0).text, u"text " + platform::FromUtf8(std::to_string(kMessages - 1)));
    EXPECT_EQ(contents.At(1).number, u"+36201234567");
    // Rows 0 and 1 share a page: the second access adds nothing to the count.
    EXPECT_EQ(contents.SummariesRead(), FolderContents::kPageSize);
    EXPECT_EQ(contents.At(kMessages - 1).entryId, ids.front());
    // Jumping to the last row reads its page of 5 and none of the pages between.
    EXPECT_EQ(contents.SummariesRead(), FolderContents::kPageSize + 5) << "the last, short page";
    EXPECT_EQ(contents.RowOf(ids.front()), kMessages - 1);
    EXPECT_EQ(contents.RowOf(phone::EntryId(16, 0)), std::nullopt);

    ComPtr<IMAPIFolder> inbox = phone::OpenFolder(session_.Get(), FolderId(u"SMS/Inbox"));
    // The entry points into the id's own bytes, so ids must stay unchanged until the deletion
    // returns.
    SBinary entry{static_cast<ULONG>(ids[kMessages - 70].size()), ids[kMessages - 70].data()};
    ENTRYLIST list{1, &entry};
    ASSERT_EQ(inbox->DeleteMessages(&list, 0, nullptr, 0), S_OK);
    // Row 69 is ids[kMessages - 1 - 69], the message just deleted. Its page must not have been
    // read before the deletion, or the row could still show the earlier text.
    const messages::MessageSummary& gone = contents.At(69);
    EXPECT_EQ(gone.entryId, ids[kMessages - 70]);
    EXPECT_TRUE(gone.text.empty());
}

// A failed load leaves the contents empty but usable: the same object loads the one message once
// the failure is cleared.
TEST_F(MessagesTest, ContentsOfAFolderThatCannotBeListedAreEmpty) {
    Receive(u"+1", u"x");
    FolderContents contents(session_.Get(), FolderId(u"SMS/Inbox"));
    platform::FailCall("IMAPIFolder::GetContentsTable");
    EXPECT_FALSE(contents.Load());
    EXPECT_EQ(contents.Count(), 0u);
    platform::ClearFailures();
    EXPECT_TRUE(contents.Load());
    EXPECT_EQ(contents.Count(), 1u);
}

}  // namespace
}  // namespace messagestest
