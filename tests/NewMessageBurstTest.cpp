// A burst of SMS and the phone's new-message bubble: the transport hands
// each message over without waiting for its bubble, and what comes together
// is one bubble that counts the messages and shows the newest, whose
// buttons act on that message. Every message that no rule took over is
// counted once, none that a rule took over, and none is lost while no
// notifier runs.
#include <string>

#include "platform/base/Json.h"
#include "platform/base/Utf.h"
#include "platform/device/ShellJournal.h"
#include "platform/windows/Window.h"
#include "tests/PhoneFixture.h"
#include "tools/phone/NewMessageNotifier.h"
#include "tools/phone/NewMessageQueue.h"
#include "tools/phone/SmsTransport.h"

namespace quilltest {
namespace {

constexpr char16_t kBob[] = u"Bob <+3630222>";
constexpr char kCounted[] = " new text messages, the newest:</p>";

class NewMessageBurstTest : public PhoneTest {
protected:
    // The bubbles of the phone's notifier, oldest first.
    static std::vector<JsonObject> NotifierBubbles() {
        std::vector<JsonObject> bubbles;
        for (const std::string& line : platform::ReadJournalLines("notifications.jsonl")) {
            std::optional<platform::Json> parsed = platform::ParseJson(line);
            if (!parsed) continue;
            JsonObject bubble = phone::FlatFields(*parsed);
            if (bubble["sinkClass"] == platform::ToUtf8(phone::kNotifierWindowClass)) bubbles.push_back(bubble);
        }
        return bubbles;
    }

    // How many messages a bubble stands for.
    static int Counted(const JsonObject& bubble) {
        const std::string& html = bubble.at("html").value_or("");
        std::size_t end = html.find(kCounted);
        if (end == std::string::npos) return 1;
        std::size_t start = html.rfind("<p>", end);
        return start == std::string::npos ? 0 : std::stoi(html.substr(start + 3, end - start - 3));
    }
};

TEST_F(NewMessageBurstTest, EveryMessageNoRuleTookOverIsCountedOnceAndTheBurstIsNotABubbleEach) {
    WriteRules({{{u"Blacklist", u"", u"", u"+3630111", u"AND"}, 1}});
    Control(u"CACHE_REFRESH");
    phone::PhoneSession session;
    ASSERT_TRUE(session.Valid());
    constexpr int kBurst = 24;
    int kept = 0;
    std::uint64_t lastHandOver = 0;
    for (int i = 0; i < kBurst; ++i) {
        bool blocked = i % 4 == 1;
        std::u16string text = platform::FromUtf8("burst " + std::to_string(i));
        phone::Delivery delivery = phone::ReceiveSms(session, blocked ? u"Anna <+3630111>" : kBob, text);
        ASSERT_TRUE(delivery.ok);
        ASSERT_EQ(delivery.removed, blocked) << i;
        EXPECT_EQ(delivery.bubbleHandOver != 0, !blocked) << i;
        if (blocked) continue;
        ++kept;
        lastHandOver = delivery.bubbleHandOver;
    }
    ASSERT_TRUE(phone::ConfirmNewMessageBubble(lastHandOver));

    std::vector<JsonObject> bubbles = NotifierBubbles();
    int counted = 0;
    for (const JsonObject& bubble : bubbles) counted += Counted(bubble);
    EXPECT_EQ(counted, kept);
    // The burst came well within the pace of the bubbles.
    EXPECT_LT(bubbles.size(), static_cast<std::size_t>(kept));
    ASSERT_FALSE(bubbles.empty());
    EXPECT_NE(bubbles.back()["html"]->find("<p>burst 23</p><p>From: Bob &lt;+3630222&gt;</p>"), std::string::npos)
        << *bubbles.back()["html"];
}

TEST_F(NewMessageBurstTest, WhatWasQueuedWhileNoNotifierRanIsCountedInTheBubbleOfTheNextMessage) {
    ASSERT_EQ(FindWindowW(phone::kNotifierWindowClass, nullptr), nullptr);
    // Delivered by transports that ended before any notifier ran.
    {
        phone::PhoneSession session;
        std::vector<phone::EntryId> delivered;
        for (const char16_t* text : {u"first", u"second", u"third"}) {
            delivered.push_back(phone::CreateIncomingSms(session, kBob, text));
        }
        ASSERT_EQ(phone::QueueNewMessages(delivered).lastTicket, 3u);
    }
    ASSERT_EQ(Receive(platform::ToUtf8(kBob), "fourth")["handled"], "false");

    std::vector<JsonObject> bubbles = NotifierBubbles();
    ASSERT_EQ(bubbles.size(), 1u);
    EXPECT_EQ(bubbles[0]["title"], "New Text Messages");
    EXPECT_NE(bubbles[0]["html"]->find(std::string("<p>4") + kCounted + "<p>fourth</p>"), std::string::npos)
        << *bubbles[0]["html"];
    // Its buttons act on the message it shows.
    ToolResult deleted = RunQuillphone({"notifications", "press", *bubbles[0]["id"], "Delete"});
    ASSERT_EQ(deleted.exitCode, 0) << deleted.err;
    EXPECT_EQ(TextsIn("SMS/Deleted Items"), std::vector<std::string>{"fourth"});
    EXPECT_EQ(TextsIn("SMS/Inbox").size(), 3u);
}

}  // namespace
}  // namespace quilltest
