// Every submitted message of the Outbox leaves once, however many transport
// runs send the Outbox at the same time and wherever one is killed: parallel
// receivers whose Reply rules fill one Outbox, and a sender killed after it
// claimed a message or after its radio took it.
#include <algorithm>
#include <fstream>
#include <map>
#include <thread>

#include "foundation/Settings.h"
#include "platform/base/FailureInjection.h"
#include "tests/ModemFixture.h"
#include "tools/phone/OutboxSender.h"

namespace quilltest {
namespace {

class OutboxOnceTest : public PhoneTest {
protected:
    // How often each entry id was sent through the phone's radio.
    std::map<std::string, int> Transmissions() {
        std::map<std::string, int> counts;
        std::ifstream journal(device_.Root() / "shell" / "sent.jsonl");
        for (std::string line; std::getline(journal, line);) {
            std::optional<phone::JournalFields> fields = phone::ParseJournalLine(line);
            if (fields && (*fields)["entryid"]) ++counts[*(*fields)["entryid"]];
        }
        return counts;
    }
};

TEST_F(OutboxOnceTest, ParallelReceiversSendEachReplyOnce) {
    SetRegistryNum(u"ReplyInterval", 0);
    WriteRules({{{u"Reply", u"", u"", u"+3630111", u"AND", u"", u"I am driving", u"0"}, 1}});
    Control(u"CACHE_REFRESH");
    constexpr int kReceivers = 16;
    constexpr int kEach = 4;
    std::vector<std::thread> receivers;
    std::vector<int> exitCodes(kReceivers, -1);
    for (int r = 0; r < kReceivers; ++r) {
        receivers.emplace_back([&, r] {
            std::filesystem::path scratch = device_.Root() / ("receiver" + std::to_string(r));
            std::filesystem::create_directories(scratch);
            for (int i = 0; i < kEach; ++i) {
                ToolResult result = RunTool(ProgramDir() / "quillphone",
                                            {"receive", "--from", "+3630111", "--text", "sms " + std::to_string(i)},
                                            scratch);
                if (result.exitCode != 0) exitCodes[r] = result.exitCode;
            }
            if (exitCodes[r] == -1) exitCodes[r] = 0;
        });
    }
    for (std::thread& receiver : receivers) receiver.join();
    EXPECT_EQ(exitCodes, std::vector<int>(kReceivers, 0));
    std::map<std::string, int> sent = Transmissions();
    EXPECT_EQ(sent.size(), static_cast<std::size_t>(kReceivers * kEach));
    for (const auto& [id, count] : sent) EXPECT_EQ(count, 1) << id;
    EXPECT_TRUE(TextsIn("SMS/Outbox").empty());
    EXPECT_EQ(TextsIn("SMS/Sent Items").size(), static_cast<std::size_t>(kReceivers * kEach));
}

TEST_F(OutboxOnceTest, SenderKilledAfterItsClaimOrItsRadioIsSucceededWithoutARepeat) {
    struct Case {
        const char* point;
        int transmissionsBeforeTheNext;  // of the killed sender's message
    };
    const Case cases[] = {{"SendSubmittedMessages:claimed", 0}, {"SendSubmittedMessages:recorded", 1}};
    // Only the senders the test runs: the phone's own sender, which every
    // submit starts, would take the killed sender's message over at once.
    ASSERT_TRUE(phone::RegisterPhoneProgram(u""));
    int n = 0;
    for (const Case& c : cases) {
        std::string text = "killed " + std::to_string(n++);
        ToolResult killed = RunQuillphone({"send", "--to", "+3630222", "--text", text}, platform::FailureSpec(c.point));
        ASSERT_EQ(killed.exitCode, -SIGKILL) << c.point << ": " << killed.err;
        int total = 0;
        for (const auto& [id, count] : Transmissions()) total += count;
        // Two per case before this one, and the killed sender's own.
        EXPECT_EQ(total, 2 * (n - 1) + c.transmissionsBeforeTheNext) << c.point;
        EXPECT_EQ(TextsIn("SMS/Outbox"), std::vector<std::string>{text}) << c.point;
        // The next sender of the device finishes it and sends its own.
        ToolResult next = RunQuillphone({"send", "--to", "+3630333", "--text", "next " + text});
        ASSERT_EQ(next.exitCode, 0) << next.err;
        EXPECT_TRUE(TextsIn("SMS/Outbox").empty()) << c.point;
        for (const auto& [id, count] : Transmissions()) EXPECT_EQ(count, 1) << c.point << " " << id;
    }
    EXPECT_EQ(Transmissions().size(), 4u);
    std::vector<std::string> sentItems = TextsIn("SMS/Sent Items");
    std::sort(sentItems.begin(), sentItems.end());
    EXPECT_EQ(sentItems, (std::vector<std::string>{"killed 0", "killed 1", "next killed 0", "next killed 1"}));
}

}  // namespace
}  // namespace quilltest
