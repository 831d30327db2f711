// The new-message bubbles and their buttons, with the system in service: an
// SMS that no rule takes over brings the phone's own bubble, one that a rule
// takes over the engine's alert, never both; Reply starts the messaging
// application's compose to the sender, Call hands tel:NUMBER to the
// desktop (and is left out where the desktop cannot call), Delete moves
// exactly that message into Deleted Items, Close closes; pressed with
// "quillphone notifications press".
#include <optional>

#include "foundation/EngineProtocol.h"
#include "platform/base/FailureInjection.h"
#include "platform/base/Json.h"
#include "platform/base/Utf.h"
#include "platform/device/ShellJournal.h"
#include "platform/shell/Shell.h"
#include "tests/PhoneFixture.h"
#include "testsupport/FakeDesktopOpener.h"
#include "tools/phone/NewMessageNotifier.h"

namespace quilltest {
namespace {

constexpr char kSender[] = "Anna <+3630111>";
constexpr char16_t kNumber[] = u"+3630111";

TestRule ToneRule() { return {{u"Tone", u"", u"", kNumber, u"AND", u"", u"\\Windows\\Ring.wav", u"Play once"}, 1}; }

// The bubbles the phone showed, as the journal has them.
std::vector<JsonObject> Bubbles() {
    std::vector<JsonObject> bubbles;
    for (const std::string& line : platform::ReadJournalLines("notifications.jsonl")) {
        if (std::optional<platform::Json> parsed = platform::ParseJson(line)) bubbles.push_back(phone::FlatFields(*parsed));
    }
    return bubbles;
}

std::vector<JsonObject> StartedPrograms() {
    std::vector<JsonObject> started;
    for (const std::string& line : platform::ReadJournalLines(kStartedProgramsJournal)) {
        if (std::optional<platform::Json> parsed = platform::ParseJson(line)) started.push_back(phone::FlatFields(*parsed));
    }
    return started;
}

class BubbleButtonsTest : public PhoneTest {
protected:
    ToolResult Press(const JsonObject& bubble, const std::string& button) {
        return RunQuillphone({"notifications", "press", *bubble.at("id"), button});
    }

    // Each button of the bubble `bubble` about the message from kSender
    // whose text is `text`, pressed in turn; `other` is another message that
    // must stay where it is.
    void PressEachButton(const JsonObject& bubble, const std::string& text, const std::string& other) {
        ToolResult reply = Press(bubble, "Reply");
        ASSERT_EQ(reply.exitCode, 0) << reply.err;
        std::vector<JsonObject> started = StartedPrograms();
        ASSERT_FALSE(started.empty());
        EXPECT_EQ(started.back()["file"], "\\Windows\\tmail.exe");
        EXPECT_EQ(started.back()["parameters"], "--compose \"+3630111\"");

        ToolResult call = Press(bubble, "Call");
        ASSERT_EQ(call.exitCode, 0) << call.err;
        EXPECT_TRUE(WaitUntil([&] { return desktop_.OpenedLinks() == std::vector<std::string>{"tel:+3630111"}; }));

        ToolResult deleted = Press(bubble, "Delete");
        ASSERT_EQ(deleted.exitCode, 0) << deleted.err;
        EXPECT_EQ(TextsIn("SMS/Deleted Items"), std::vector<std::string>{text});
        EXPECT_EQ(TextsIn("SMS/Inbox"), std::vector<std::string>{other});

        EXPECT_EQ(Press(bubble, "Close").exitCode, 0);
    }

    FakeDesktopOpener desktop_{device_.Root() / "desktop", true};
};

TEST_F(BubbleButtonsTest, SmsWithoutRuleBringsThePhonesBubbleWhoseButtonsAct) {
    ASSERT_EQ(Receive("Bob <+3630222>", "from bob")["handled"], "false");
    ASSERT_EQ(Receive(kSender, "see you at 8 & <b>not bold</b>")["handled"], "false");
    std::vector<JsonObject> bubbles = Bubbles();
    ASSERT_EQ(bubbles.size(), 2u);
    EXPECT_EQ(bubbles[1]["title"], "New Text Message");
    EXPECT_EQ(bubbles[1]["sinkClass"], platform::ToUtf8(phone::kNotifierWindowClass));
    EXPECT_NE(bubbles[1]["html"]->find("see you at 8 &amp; &lt;b&gt;not bold&lt;/b&gt;</p><p>From: Anna &lt;+3630111&gt;"),
              std::string::npos)
        << *bubbles[1]["html"];
    EXPECT_NE(bubbles[1]["id"], bubbles[0]["id"]);
    PressEachButton(bubbles[1], "see you at 8 & <b>not bold</b>", "from bob");
}

TEST_F(BubbleButtonsTest, SmsThatAToneRuleTakesOverBringsTheEnginesAlertOnly) {
    WriteRules({ToneRule()});
    Control(u"CACHE_REFRESH");
    ASSERT_EQ(Receive("Bob <+3630222>", "from bob")["handled"], "false");
    ASSERT_EQ(Receive(kSender, "see you")["handled"], "true");
    std::vector<JsonObject> bubbles = Bubbles();
    ASSERT_EQ(bubbles.size(), 2u);
    EXPECT_EQ(bubbles[0]["sinkClass"], platform::ToUtf8(phone::kNotifierWindowClass));
    // The engine's alert about the copy the rule client put back, and no second bubble for it.
    EXPECT_EQ(bubbles[1]["sinkClass"], platform::ToUtf8(ENGINE_WINDOW_CLASS));
    EXPECT_NE(bubbles[1]["html"]->find("see you</p><p>From: Anna &lt;+3630111&gt;"), std::string::npos);
    PressEachButton(bubbles[1], "see you", "from bob");
    // Once the message is deleted for good, its buttons cannot act, and say so.
    std::vector<JsonObject> deleted = PhoneArray({"list", "SMS/Deleted Items"});
    ASSERT_EQ(deleted.size(), 1u);
    ASSERT_EQ(RunQuillphone({"delete", *deleted[0]["entryid"]}).exitCode, 0);
    for (const char* button : {"Reply", "Delete"}) {
        ToolResult gone = Press(bubbles[1], button);
        EXPECT_EQ(gone.exitCode, 1) << button;
        EXPECT_NE(gone.err.find("could not be done"), std::string::npos) << gone.err;
    }
}

// The phone's bubble is the phone's own business: one that cannot be shown
// costs the delivery nothing, and the next message has its bubble again.
TEST_F(BubbleButtonsTest, BubbleThatCannotBeShownIsReportedAndTheMessageDelivered) {
    // The notifier starts from this delivery and inherits its failure.
    ToolResult failed = RunQuillphone({"receive", "--from", kSender, "--text", "first"},
                                      platform::FailureSpec("SHNotificationAdd"));
    EXPECT_EQ(failed.exitCode, 0) << failed.err;
    EXPECT_NE(failed.err.find("the new-message bubble cannot be shown"), std::string::npos) << failed.err;
    EXPECT_EQ(TextsIn("SMS/Inbox"), std::vector<std::string>{"first"});
    EXPECT_TRUE(Bubbles().empty());
    ASSERT_EQ(Receive(kSender, "second")["handled"], "false");
    std::vector<JsonObject> bubbles = Bubbles();
    ASSERT_EQ(bubbles.size(), 1u);
    EXPECT_NE(bubbles[0]["html"]->find("second"), std::string::npos);
}

class BubbleButtonsWithoutCallsTest : public PhoneTest {
protected:
    FakeDesktopOpener desktop_{device_.Root() / "desktop", false};
};

TEST_F(BubbleButtonsWithoutCallsTest, CallIsLeftOutWhereTheDesktopCannotCall) {
    WriteRules({ToneRule()});
    Control(u"CACHE_REFRESH");
    Receive("Bob <+3630222>", "from bob");
    Receive(kSender, "see you");
    std::vector<JsonObject> bubbles = Bubbles();
    ASSERT_EQ(bubbles.size(), 2u);
    for (const JsonObject& bubble : bubbles) {
        EXPECT_EQ(bubble.at("html")->find("Call"), std::string::npos) << *bubble.at("html");
        EXPECT_NE(bubble.at("html")->find("value='Reply'"), std::string::npos);
        ToolResult call = RunQuillphone({"notifications", "press", *bubble.at("id"), "Call"});
        EXPECT_EQ(call.exitCode, 1);
    }
    EXPECT_TRUE(desktop_.OpenedLinks().empty());
}

}  // namespace
}  // namespace quilltest
