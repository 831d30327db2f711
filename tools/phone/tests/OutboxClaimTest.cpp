// The Outbox's claims: a message that a running sender holds is left to it,
// one whose sender is gone is taken over and goes on after the recipients
// its sender had recorded, and a claim names a process of this boot so that
// a pid used again does not count as the old sender.
#include <gtest/gtest.h>

#include "platform/base/FailureInjection.h"
#include "platform/base/Utf.h"
#include "platform/messaging/PropValues.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/TestDevice.h"
#include "tools/phone/FactorySetup.h"
#include "tools/phone/OutboxSender.h"
#include "tools/phone/OutboxClaim.h"
#include "tools/phone/SmsTransport.h"

namespace phone {
namespace {

class RecordingRadio : public SmsRadio {
public:
    bool Send(const std::u16string& to, const std::u16string& text, std::span<const BYTE>) override {
        sent.push_back(to + u" " + text);
        return !failing;
    }
    bool failing = false;
    std::vector<std::u16string> sent;
};

class OutboxClaimTest : public quilltest::DeviceTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(SetUpFactoryDevice(quilltest::TestProgramDir()));
        // The test plays the phone: no program of the phone starts beside it.
        ASSERT_TRUE(RegisterPhoneProgram(u""));
        session_.emplace();
        ASSERT_TRUE(session_->Valid());
        store_ = session_->SmsStore();
        ASSERT_TRUE(store_);
    }

    EntryId Submit(const std::u16string& to, const std::u16string& text) {
        EntryId id = CreateOutgoingSms(*session_, store_.Get(), to, text);
        EXPECT_FALSE(id.empty());
        return id;
    }

    // Writes a claim (and a count of recipients sent) as another sender would.
    void Claim(const EntryId& id, const std::u16string& claim, std::optional<ULONG> recipientsSent = {}) {
        ComPtr<IMessage> message = OpenMessage(session_->Get(), id);
        ASSERT_TRUE(message);
        std::vector<SPropValue> values{TextPropValue(kSenderClaimTag, claim.c_str())};
        if (recipientsSent) values.push_back(NumberPropValue(kRecipientsSentTag, *recipientsSent));
        ASSERT_TRUE(SUCCEEDED(message->SetProps(static_cast<ULONG>(values.size()), values.data(), nullptr)));
    }

    // The folder path that holds `id`.
    std::u16string FolderOf(const EntryId& id) {
        ComPtr<IMessage> message = OpenMessage(session_->Get(), id);
        MapiBuffer<SPropValue> parent = message ? ReadProps(message.Get(), {PR_PARENT_ENTRYID}) : nullptr;
        return parent ? FolderPathOf(session_->Get(), BinaryValue(parent[0], PR_PARENT_ENTRYID)) : u"";
    }

    std::optional<PhoneSession> session_;
    ComPtr<IMsgStore> store_;
    RecordingRadio radio_;
};

TEST_F(OutboxClaimTest, ClaimOfARunningSenderHoldsAndOneOfAGoneSenderIsTakenOver) {
    EntryId held = Submit(u"+3630111", u"held");
    EntryId orphan = Submit(u"+3630222", u"orphan");
    quilltest::ChildProcess sender("/bin/sleep", {"30"});
    Claim(held, SenderClaimOf(sender.Pid()));
    // A sender that was killed: its pid is gone (or, used again, has another start time).
    Claim(orphan, platform::FromUtf8(platform::ToUtf8(SenderClaimOf(sender.Pid())) + "0"));

    EXPECT_EQ(SendSubmittedMessages(*session_, store_.Get(), radio_), 1u);
    EXPECT_EQ(radio_.sent, std::vector<std::u16string>{u"+3630222 orphan"});
    EXPECT_EQ(FolderOf(held), u"SMS/Outbox");
    EXPECT_EQ(FolderOf(orphan), u"SMS/Sent Items");

    // Once its sender is gone, the held message leaves too, once.
    sender.Kill();
    EXPECT_EQ(SendSubmittedMessages(*session_, store_.Get(), radio_), 1u);
    EXPECT_EQ(SendSubmittedMessages(*session_, store_.Get(), radio_), 0u);
    EXPECT_EQ(radio_.sent, (std::vector<std::u16string>{u"+3630222 orphan", u"+3630111 held"}));
    EXPECT_EQ(FolderOf(held), u"SMS/Sent Items");
}

TEST_F(OutboxClaimTest, ClaimsNameTheProcessOfThisBoot) {
    quilltest::ChildProcess sender("/bin/sleep", {"30"});
    std::u16string claim = SenderClaimOf(sender.Pid());
    EXPECT_TRUE(SenderRuns(claim));
    std::string text = platform::ToUtf8(claim);
    struct Case {
        std::string claim;
        const char* why;
    };
    const Case gone[] = {
        {"0" + text, "another boot"},
        {text + "1", "another start time: the pid used again"},
        {platform::ToUtf8(OwnSenderClaim()), "this program's own claim is its own to take"},
        {"", "empty"},
        {"garbage", "unreadable"},
    };
    for (const Case& c : gone) EXPECT_FALSE(SenderRuns(platform::FromUtf8(c.claim))) << c.why;
    sender.Kill();
    EXPECT_FALSE(SenderRuns(claim));
}

TEST_F(OutboxClaimTest, MessageRecordedAsSentIsMovedWithoutSendingAgain) {
    // A sender killed after its radio took the message, before the move.
    EntryId id = Submit(u"+3630111", u"sent before the kill");
    Claim(id, u"- 999999999 1", 1);
    EXPECT_EQ(SendSubmittedMessages(*session_, store_.Get(), radio_), 1u);
    EXPECT_TRUE(radio_.sent.empty());
    EXPECT_EQ(FolderOf(id), u"SMS/Sent Items");
}

TEST_F(OutboxClaimTest, FailedSendGivesTheClaimUpAndAFailedMoveSendsNothingTwice) {
    EntryId id = Submit(u"+3630111", u"try again");
    radio_.failing = true;
    EXPECT_EQ(SendSubmittedMessages(*session_, store_.Get(), radio_), 0u);
    // Given up: another program may take it at once.
    ASSERT_TRUE(ClaimForSending(*session_, StoreFolderId(store_.Get(), PR_IPM_OUTBOX_ENTRYID), id));
    ReleaseClaim(*session_, id);

    radio_.failing = false;
    radio_.sent.clear();
    // The move fails after the radio took it: the message stays, recorded as sent.
    platform::FailCall("IMAPIFolder::CopyMessages");
    EXPECT_EQ(SendSubmittedMessages(*session_, store_.Get(), radio_), 0u);
    platform::ClearFailures();
    EXPECT_EQ(FolderOf(id), u"SMS/Outbox");
    EXPECT_EQ(SendSubmittedMessages(*session_, store_.Get(), radio_), 1u);
    EXPECT_EQ(radio_.sent, std::vector<std::u16string>{u"+3630111 try again"});
    EXPECT_EQ(FolderOf(id), u"SMS/Sent Items");
    // Its flags say sent, and no claim went along into Sent Items.
    ComPtr<IMessage> message = OpenMessage(session_->Get(), id);
    MapiBuffer<SPropValue> props = ReadProps(message.Get(), {PR_MESSAGE_FLAGS, kSenderClaimTag});
    ASSERT_TRUE(props);
    EXPECT_EQ(props[0].Value.ul & (MSGFLAG_UNSENT | MSGFLAG_SUBMIT), 0u);
    EXPECT_NE(props[1].ulPropTag, kSenderClaimTag);
}

}  // namespace
}  // namespace phone
