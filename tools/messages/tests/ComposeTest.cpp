/*
 * Follows drafts from reply, forward or plain text through saving and sending, and checks the
 * result in two places: the folder where the message ends up and the journal of sent messages. The
 * cases differ in whether a window of the SMS stack's class exists, which decides between sending
 * at once and queueing. A draft's savedId ties it to its stored copy throughout.
 */
#include "tools/messages/Compose.h"

#include <fstream>

#include "platform/device/ShellJournal.h"
#include "platform/windows/Window.h"
#include "tools/messages/FolderContents.h"
#include "tools/messages/tests/MessagesFixture.h"
#include "tools/phone/JournalReader.h"

namespace messagestest {
namespace {

// Reads the journal from its start on each call and skips lines that do not parse. A journal that
// cannot be opened gives an empty list, so "nothing sent" needs no special case.
std::vector<phone::JournalFields> Sent() {
    std::vector<phone::JournalFields> sent;
    std::ifstream journal(platform::ShellJournalPath(phone::kSentJournal));
    std::string line;
    while (std::getline(journal, line)) {
        if (auto fields = phone::ParseJournalLine(line)) sent.push_back(*fields);
    }
    return sent;
}

TEST_F(MessagesTest, ReplyAndForwardAreSentAsQuillphoneSendsThem) {
    phone::EntryId id = Receive(u"+36 20 555", u"Dinner at eight?");
    std::optional<messages::MessageDetail> detail = messages::ReadMessage(session_.Get(), id);
    ASSERT_TRUE(detail);

    messages::Draft reply = messages::ReplyTo(*detail);
    EXPECT_EQ(reply.to, u"+36 20 555");
    reply.text = u"Yes!";
    phone::Submission replied = messages::SendDraft(session_, reply);
    ASSERT_FALSE(replied.entryId.empty());
    EXPECT_TRUE(replied.sent);
    EXPECT_EQ(FolderOf(replied.entryId), u"SMS/Sent Items");

    messages::Draft forward = messages::ForwardOf(*detail);
    EXPECT_EQ(forward.text, u"Dinner at eight?");
    EXPECT_EQ(messages::SendProblem(forward), u"Enter the number to send to.");
    // A draft without a recipient creates no message. The count of two journal entries below also
    // shows that this attempt left no trace there.
    EXPECT_TRUE(messages::SendDraft(session_, forward).entryId.empty());
    forward.to = u"+44 7700";
    ASSERT_TRUE(messages::SendDraft(session_, forward).sent);

    std::vector<phone::JournalFields> sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]["to"], "+36 20 555");
    EXPECT_EQ(sent[0]["text"], "Yes!");
    EXPECT_EQ(sent[1]["to"], "+44 7700");
    EXPECT_EQ(sent[1]["text"], "Dinner at eight?");
}

// With a real SMS stack bridged, the message waits in the Outbox for it.
TEST_F(MessagesTest, WithABridgeTheMessageIsLeftForIt) {
    // The window's class makes it count as the stack, and its title comes back as the submission's
    // via.
    HWND stack = CreateWindowW(phone::kSmsStackWindowClass, u"ModemManager", [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    ASSERT_NE(stack, nullptr);
    messages::Draft draft{u"+1", u"via the modem", {}};
    phone::Submission submission = messages::SendDraft(session_, draft);
    // Destroyed before the checks, since a failed ASSERT returns at once and would leave the
    // window to later tests.
    DestroyWindow(stack);
    ASSERT_FALSE(submission.entryId.empty());
    EXPECT_FALSE(submission.sent);
    EXPECT_TRUE(submission.queued);
    EXPECT_EQ(submission.via, u"ModemManager");
    EXPECT_EQ(FolderOf(submission.entryId), u"SMS/Outbox");
    EXPECT_TRUE(Sent().empty());
}

TEST_F(MessagesTest, ADraftIsKeptInDraftsOnceAndGoesWhenSent) {
    messages::Draft draft{u"+1", u"half wri", {}};
    ASSERT_TRUE(messages::SaveDraft(session_, draft));
    phone::EntryId first = draft.savedId;
    draft.text = u"half written";
    ASSERT_TRUE(messages::SaveDraft(session_, draft));
    // Saving again stores a new message, so code that kept the first id would hold a stale one;
    // savedId has to be read after each save.
    EXPECT_NE(draft.savedId, first);

    messages::FolderContents drafts(session_.Get(), FolderId(u"SMS/Drafts"));
    ASSERT_TRUE(drafts.Load());
    ASSERT_EQ(drafts.Count(), 1u) << "the earlier state is replaced";
    std::optional<messages::Draft> reopened = messages::OpenDraft(session_.Get(), drafts.IdAt(0));
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->to, u"+1");
    EXPECT_EQ(reopened->text, u"half written");

    ASSERT_TRUE(messages::SendDraft(session_, *reopened).sent);
    // Sending clears savedId along with removing the stored draft, so the draft no longer refers
    // to a message that is gone.
    EXPECT_TRUE(reopened->savedId.empty());
    ASSERT_TRUE(drafts.Load());
    EXPECT_EQ(drafts.Count(), 0u);

    messages::Draft empty{u"", u"", {}};
    // Saving an empty draft counts as success, so an empty savedId alone does not mean failure.
    EXPECT_TRUE(messages::SaveDraft(session_, empty));
    EXPECT_TRUE(empty.savedId.empty()) << "an empty draft is not kept";
    // The draft below has text and a number, so that saving it gets as far as creating a message.
    platform::FailCall("IMAPIFolder::CreateMessage");
    messages::Draft failing{u"+2", u"x", {}};
    EXPECT_FALSE(messages::SaveDraft(session_, failing));
}

}  // namespace
}  // namespace messagestest
