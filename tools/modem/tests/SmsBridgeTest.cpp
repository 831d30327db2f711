// The device's side of every stack: a message is stored once however often
// it comes, bad messages are refused, a crash between the store and the
// stack's delete is recognised at the next delivery, and the Outbox leaves
// through the stack's radio with back-off.
#include <gtest/gtest.h>

#include "platform/base/FailureInjection.h"
#include "platform/base/FileTime.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/TestDevice.h"
#include "tools/modem/RetryingRadio.h"
#include "tools/modem/SmsBridge.h"
#include "platform/device/Registry.h"
#include "tools/phone/FactorySetup.h"
#include "tools/phone/OutboxSender.h"

namespace modem {
namespace {

// A radio that records what it sent and fails while told to.
class RecordingRadio : public phone::SmsRadio {
public:
    bool Send(const std::u16string& to, const std::u16string& text, std::span<const BYTE>) override {
        if (failing) return false;
        sent.emplace_back(to, text);
        return true;
    }
    bool failing = false;
    std::vector<std::pair<std::u16string, std::u16string>> sent;
};

class SmsBridgeTest : public quilltest::DeviceTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(phone::SetUpFactoryDevice(quilltest::TestProgramDir()));
        // The test plays the phone: no program of the phone starts beside it.
        ASSERT_TRUE(phone::RegisterPhoneProgram(u""));
        session_.emplace();
        ASSERT_TRUE(session_->Valid());
    }

    // The subjects and delivery times of a folder's messages.
    std::vector<std::pair<std::u16string, std::uint64_t>> Messages(const std::u16string& path) {
        std::vector<std::pair<std::u16string, std::uint64_t>> messages;
        for (const phone::FolderInfo& folder : phone::AllFolders(session_->Get())) {
            if (folder.path != path) continue;
            ComPtr<IMAPIFolder> opened = phone::OpenFolder(session_->Get(), folder.entryId);
            ComPtr<IMAPITable> table;
            EXPECT_TRUE(opened && SUCCEEDED(opened->GetContentsTable(0, table.Put())));
            static const ULONG kColumns[] = {PR_SUBJECT, PR_MESSAGE_DELIVERY_TIME};
            SPropTagArray columns{2, kColumns};
            SRowSet* raw = nullptr;
            EXPECT_TRUE(SUCCEEDED(table->SetColumns(&columns, 0)) && SUCCEEDED(table->QueryRows(1000, 0, &raw)));
            RowSet rows(raw);
            for (ULONG i = 0; i < rows->cRows; ++i) {
                const SPropValue* p = rows->aRow[i].lpProps;
                messages.emplace_back(phone::TextValue(p[0], PR_SUBJECT).value_or(u"?"),
                                      platform::FileTimeToTicks(p[1].Value.ft));
            }
        }
        return messages;
    }

    static phone::IncomingSms Sms(std::u16string text, std::int64_t unixSeconds = 1797000000) {
        return {u"+3630111", std::move(text), platform::UnixToFileTime(unixSeconds, 0)};
    }
    static std::uint64_t Ticks(const phone::IncomingSms& sms) { return platform::FileTimeToTicks(*sms.timestamp); }

    std::optional<phone::PhoneSession> session_;
    RecordingRadio radio_;
};

TEST_F(SmsBridgeTest, SameNumberTextAndTimestampIsStoredOnce) {
    SmsBridge bridge(*session_, radio_);
    phone::IncomingSms sms = Sms(u"see you at 5");
    EXPECT_EQ(bridge.Deliver(sms, "test"), SmsBridge::Outcome::kDelivered);
    EXPECT_EQ(bridge.Deliver(sms, "test"), SmsBridge::Outcome::kAlreadyDelivered);
    // Another bridge (the next start) knows it too.
    SmsBridge next(*session_, radio_);
    EXPECT_EQ(next.Deliver(sms, "test"), SmsBridge::Outcome::kAlreadyDelivered);
    // The same text at another time, or from another number, is another message.
    phone::IncomingSms later = Sms(u"see you at 5", 1797000060);
    phone::IncomingSms other = sms;
    other.from = u"+3630222";
    EXPECT_EQ(bridge.Deliver(later, "test"), SmsBridge::Outcome::kDelivered);
    EXPECT_EQ(bridge.Deliver(other, "test"), SmsBridge::Outcome::kDelivered);
    // The timestamp is the message's delivery time.
    auto inbox = Messages(u"SMS/Inbox");
    ASSERT_EQ(inbox.size(), 3u);
    std::multiset<std::uint64_t> times;
    for (const auto& [text, time] : inbox) {
        EXPECT_EQ(text, u"see you at 5");
        times.insert(time);
    }
    EXPECT_EQ(times, (std::multiset<std::uint64_t>{Ticks(sms), Ticks(sms), Ticks(later)}));
}

TEST_F(SmsBridgeTest, WithoutTimestampEveryDeliveryIsANewMessage) {
    SmsBridge bridge(*session_, radio_);
    phone::IncomingSms sms{u"+3630111", u"ok", std::nullopt};
    EXPECT_EQ(bridge.Deliver(sms, "test"), SmsBridge::Outcome::kDelivered);
    EXPECT_EQ(bridge.Deliver(sms, "test"), SmsBridge::Outcome::kDelivered);
    EXPECT_EQ(Messages(u"SMS/Inbox").size(), 2u);
}

TEST_F(SmsBridgeTest, CrashAroundTheStoreIsFinishedAtTheNextDelivery) {
    SmsBridge bridge(*session_, radio_);
    DeliveryLedger ledger;
    using State = DeliveryLedger::State;
    // Cut short after the store, before the rules had run: the ledger names
    // the stored message, whose rules run now; it stays stored once.
    phone::IncomingSms stored = Sms(u"stored before the crash");
    phone::EntryId storedId = phone::CreateIncomingSms(*session_, stored.from, stored.text);
    ASSERT_FALSE(storedId.empty());
    ASSERT_TRUE(ledger.MarkReceived(stored, storedId));
    EXPECT_EQ(bridge.Deliver(stored, "test"), SmsBridge::Outcome::kDelivered);
    phone::EntryId done;
    EXPECT_EQ(ledger.Lookup(stored, &done), State::kDone);
    EXPECT_EQ(done, storedId);
    EXPECT_EQ(bridge.Deliver(stored, "test"), SmsBridge::Outcome::kAlreadyDelivered);
    // Cut short before the store: pending, and nothing in the inbox.
    phone::IncomingSms lost = Sms(u"lost in the crash");
    ASSERT_TRUE(ledger.MarkPending(lost));
    EXPECT_EQ(bridge.Deliver(lost, "test"), SmsBridge::Outcome::kDelivered);
    // Cut short after a rule client took the message elsewhere: done, not run again.
    phone::IncomingSms taken = Sms(u"taken over", 1797000100);
    phone::EntryId gone = phone::CreateIncomingSms(*session_, taken.from, taken.text);
    ASSERT_TRUE(ledger.MarkReceived(taken, gone));
    SBinary entry{static_cast<ULONG>(gone.size()), gone.data()};
    ENTRYLIST list{1, &entry};
    for (const phone::FolderInfo& folder : phone::AllFolders(session_->Get())) {
        if (folder.path != u"SMS/Inbox") continue;
        ASSERT_TRUE(SUCCEEDED(phone::OpenFolder(session_->Get(), folder.entryId)->DeleteMessages(&list, 0, nullptr, 0)));
    }
    EXPECT_EQ(bridge.Deliver(taken, "test"), SmsBridge::Outcome::kAlreadyDelivered);
    EXPECT_EQ(ledger.Lookup(taken), State::kDone);
    auto messages = Messages(u"SMS/Inbox");
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].first, u"stored before the crash");
    EXPECT_EQ(messages[1].first, u"lost in the crash");
}

TEST_F(SmsBridgeTest, LedgerOfEarlierDeliveriesStillCountsAsDone) {
    // Before deliveries had a "received" step, "stored" was written once the
    // store held the message, and meant done.
    phone::IncomingSms sms = Sms(u"delivered long ago");
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"\\Software\\Quillmoor\\Modem\\Delivered", &key), ERROR_SUCCESS);
    std::u16string value = u"stored 00112233445566778899AABBCCDDEEFF";
    ASSERT_EQ(RegSetValueExW(key, DeliveryLedger::EntryName(sms), REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(char16_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
    SmsBridge bridge(*session_, radio_);
    EXPECT_EQ(bridge.Deliver(sms, "test"), SmsBridge::Outcome::kAlreadyDelivered);
    EXPECT_TRUE(Messages(u"SMS/Inbox").empty());
}

TEST_F(SmsBridgeTest, BatchIsDeliveredInOrderEachMessageOnce) {
    SmsBridge bridge(*session_, radio_);
    DeliveryLedger ledger;
    // Left by a crash after its store: pending, and in the inbox.
    phone::IncomingSms crashed = Sms(u"stored before the crash", 1797000100);
    ASSERT_TRUE(ledger.MarkPending(crashed));
    ASSERT_TRUE(phone::ReceiveSms(*session_, crashed, radio_).ok);
    phone::IncomingSms first = Sms(u"first");
    phone::IncomingSms second = Sms(u"second", 1797000060);
    const SmsBridge::Arrival batch[] = {{first, "a"},
                                        {{u"", u"no number", std::nullopt}, "b"},
                                        {first, "c"},
                                        {second, "d"},
                                        {crashed, "e"},
                                        {{u"+3630111", u"no time", std::nullopt}, "f"},
                                        {{u"+3630111", u"no time", std::nullopt}, "g"}};
    using Outcome = SmsBridge::Outcome;
    // A message that came earlier in the batch is known once that one is
    // stored; the one a crash left in the inbox has its rules run (and is
    // not stored again); without a timestamp each one is new.
    const std::vector<Outcome> expected{Outcome::kDelivered, Outcome::kRejected,  Outcome::kAlreadyDelivered,
                                        Outcome::kDelivered, Outcome::kDelivered, Outcome::kDelivered,
                                        Outcome::kDelivered};
    std::vector<std::pair<std::size_t, Outcome>> told;
    EXPECT_EQ(bridge.DeliverAll(batch, [&](std::size_t i, Outcome outcome) { told.emplace_back(i, outcome); }),
              expected);
    ASSERT_EQ(told.size(), expected.size());
    for (std::size_t i = 0; i < told.size(); ++i) EXPECT_EQ(told[i], std::make_pair(i, expected[i]));
    std::multiset<std::u16string> texts;
    for (const auto& [text, time] : Messages(u"SMS/Inbox")) texts.insert(text);
    EXPECT_EQ(texts, (std::multiset<std::u16string>{u"stored before the crash", u"first", u"second", u"no time",
                                                    u"no time"}));
    for (const phone::IncomingSms& sms : {first, second, crashed}) {
        EXPECT_EQ(ledger.Lookup(sms), DeliveryLedger::State::kDone);
    }
}

TEST_F(SmsBridgeTest, BatchWhoseStoreFailsMidwayLeavesTheRestForTheNextTry) {
    SmsBridge bridge(*session_, radio_);
    phone::IncomingSms first = Sms(u"first");
    phone::IncomingSms second = Sms(u"second", 1797000060);
    const SmsBridge::Arrival batch[] = {{first, "a"}, {second, "b"}};
    platform::FailCall("IMAPIFolder::CreateMessage", 1);
    EXPECT_EQ(bridge.DeliverAll(batch),
              (std::vector<SmsBridge::Outcome>{SmsBridge::Outcome::kDelivered, SmsBridge::Outcome::kFailed}));
    // Marked pending with the batch but never stored: the next try stores it.
    EXPECT_EQ(DeliveryLedger().Lookup(second), DeliveryLedger::State::kPending);
    EXPECT_EQ(bridge.DeliverAll(batch), (std::vector<SmsBridge::Outcome>{SmsBridge::Outcome::kAlreadyDelivered,
                                                                         SmsBridge::Outcome::kDelivered}));
    EXPECT_EQ(Messages(u"SMS/Inbox").size(), 2u);
}

TEST_F(SmsBridgeTest, BadMessagesAreRefusedAndNothingIsStored) {
    SmsBridge bridge(*session_, radio_);
    struct Case {
        phone::IncomingSms sms;
        const char* why;
    };
    const Case cases[] = {
        {{u"", u"text", std::nullopt}, "the number is empty"},
        {{u"+36\n30", u"text", std::nullopt}, "the number is not one line"},
        {Sms(std::u16string(100 * 1024, u'x')), "the text is longer than 40800 characters"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RejectionOf(c.sms), c.why);
        EXPECT_EQ(bridge.Deliver(c.sms, "test"), SmsBridge::Outcome::kRejected);
    }
    EXPECT_FALSE(RejectionOf(Sms(std::u16string(kMaxSmsText, u'x'))));
    EXPECT_TRUE(Messages(u"SMS/Inbox").empty());
}

TEST_F(SmsBridgeTest, StoreThatRefusesLeavesTheMessageForTheNextTry) {
    SmsBridge bridge(*session_, radio_);
    phone::IncomingSms sms = Sms(u"try again");
    platform::FailCall("IMAPIFolder::CreateMessage");
    EXPECT_EQ(bridge.Deliver(sms, "test"), SmsBridge::Outcome::kFailed);
    EXPECT_TRUE(Messages(u"SMS/Inbox").empty());
    EXPECT_EQ(bridge.Deliver(sms, "test"), SmsBridge::Outcome::kDelivered);
    EXPECT_EQ(Messages(u"SMS/Inbox").size(), 1u);
}

TEST_F(SmsBridgeTest, LedgerThatCannotBeWrittenStillLetsTheMessageIn) {
    // Better stored twice than lost: without its ledger entry the message is
    // delivered, and so is its next delivery.
    SmsBridge bridge(*session_, radio_);
    phone::IncomingSms sms = Sms(u"no ledger");
    platform::FailCall("RegSetValueExW", 0, platform::kForever);
    EXPECT_EQ(bridge.Deliver(sms, "test"), SmsBridge::Outcome::kDelivered);
    EXPECT_EQ(bridge.Deliver(sms, "test"), SmsBridge::Outcome::kDelivered);
    platform::ClearFailures();
    EXPECT_EQ(Messages(u"SMS/Inbox").size(), 2u);
    EXPECT_EQ(bridge.Deliver(sms, "test"), SmsBridge::Outcome::kDelivered);
    EXPECT_EQ(bridge.Deliver(sms, "test"), SmsBridge::Outcome::kAlreadyDelivered);
}

TEST_F(SmsBridgeTest, OutboxLeavesThroughTheRadioAndWaitsAfterAFailure) {
    int attempts = 0;
    bool failing = true;
    RetryingRadio radio(
        [&](const std::u16string&, const std::u16string&, std::string* error) {
            ++attempts;
            *error = "no network";
            return !failing;
        },
        std::chrono::milliseconds(300));
    SmsBridge bridge(*session_, radio);
    ComPtr<IMsgStore> store = session_->SmsStore();
    ASSERT_FALSE(phone::CreateOutgoingSms(*session_, store.Get(), u"+3630111", u"on my way").empty());

    EXPECT_EQ(bridge.SendOutbox(), 0u);
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(Messages(u"SMS/Outbox").size(), 1u);
    // Within the back-off the message is not tried again.
    EXPECT_EQ(bridge.SendOutbox(), 0u);
    EXPECT_EQ(attempts, 1);
    failing = false;
    EXPECT_TRUE(quilltest::WaitUntil([&] { return bridge.SendOutbox() == 1; }, std::chrono::seconds(5)));
    EXPECT_EQ(attempts, 2);
    EXPECT_TRUE(Messages(u"SMS/Outbox").empty());
    ASSERT_EQ(Messages(u"SMS/Sent Items").size(), 1u);
    EXPECT_EQ(Messages(u"SMS/Sent Items")[0].first, u"on my way");
    EXPECT_EQ(radio.Failures(), 1u);
}

}  // namespace
}  // namespace modem
