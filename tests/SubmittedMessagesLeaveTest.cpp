// What a program submits leaves by itself: the engine's delayed reply is
// sent when it is due, with no phone command run after the message that
// caused it, through the phone's own radio, or only through the bridge of a
// real SMS stack where one runs.
#include <chrono>

#include "platform/device/ShellJournal.h"
#include "platform/windows/Window.h"
#include "tests/ModemFixture.h"
#include "tools/phone/SmsTransport.h"

namespace quilltest {
namespace {

using namespace std::chrono_literals;

constexpr char kSender[] = "Anna <+3630111>";
constexpr char16_t kNumber[] = u"+3630111";

TestRule DelayedReply(std::u16string_view text, std::u16string_view seconds) {
    return {{u"Reply", u"", u"", kNumber, u"AND", u"", text, seconds}, 1};
}

std::size_t SentByThePhone() { return platform::ReadJournalLines(phone::kSentJournal).size(); }

class SubmittedMessagesLeaveTest : public ModemTest {};

TEST_F(SubmittedMessagesLeaveTest, DelayedReplyLeavesWithinASecondOfItsDelay) {
    WriteRules({DelayedReply(u"I am driving", u"3")});
    Control(u"CACHE_REFRESH");
    auto received = std::chrono::steady_clock::now();
    ASSERT_EQ(Receive(kSender, "where are you")["handled"], "false");
    EXPECT_EQ(SentByThePhone(), 0u);
    // Nothing but the engine runs from here on.
    auto deadline = received + 4s;
    ASSERT_TRUE(WaitUntil([] { return SentByThePhone() == 1; },
                          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())));
    std::vector<JsonObject> sent = PhoneArray({"sent"});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["to"], "+3630111");
    EXPECT_EQ(sent[0]["text"], "I am driving");
    EXPECT_TRUE(WaitUntil([&] { return TextsIn("SMS/Sent Items") == std::vector<std::string>{"I am driving"}; }));
    EXPECT_TRUE(TextsIn("SMS/Outbox").empty());
}

TEST_F(SubmittedMessagesLeaveTest, WithABridgeRunningTheReplyLeavesThroughItOnly) {
    std::filesystem::path spool = Scratch() / "spool";
    for (const char* name : {"incoming", "outgoing", "checked", "sent", "failed"}) {
        std::filesystem::create_directories(spool / name);
    }
    WriteRules({DelayedReply(u"I am driving", u"3")});
    Control(u"CACHE_REFRESH");
    // A long look: the reply leaves when it is submitted, not at the bridge's next look.
    StartQuillmodem({"--smstools", spool.string(), "--poll", "30"});
    ASSERT_TRUE(WaitUntil([] { return FindWindowW(phone::kSmsStackWindowClass, nullptr) != nullptr; }));
    auto received = std::chrono::steady_clock::now();
    ASSERT_EQ(Receive(kSender, "where are you")["handled"], "false");
    auto deadline = received + 4s;
    ASSERT_TRUE(WaitUntil([&] { return FilesIn(spool / "outgoing").size() == 1; },
                          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())))
        << ModemLog();
    EXPECT_EQ(FileText(FilesIn(spool / "outgoing")[0]), "To: 3630111\n\nI am driving");
    EXPECT_TRUE(WaitUntil([&] { return TextsIn("SMS/Sent Items") == std::vector<std::string>{"I am driving"}; }));
    // Once in Sent Items no sender can take it any more: the phone's own never did.
    EXPECT_EQ(SentByThePhone(), 0u);
}

}  // namespace
}  // namespace quilltest
