// The new-message bubbles on the desktop: the system in service with a fake
// notification server on a session bus of the test's own, which presses
// "Delete" of every bubble. An SMS that is taken over becomes one desktop
// notification, the engine's; one that no rule takes over the phone's own.
// Either's "Delete" comes back to its owner, which moves that message into
// Deleted Items.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/base/Json.h"
#include "platform/device/ShellJournal.h"
#include "testsupport/DesktopServices.h"
#include "testsupport/PrivateSessionBus.h"
#include "tests/PhoneFixture.h"
#include "testsupport/FakeDesktopOpener.h"

namespace quilltest {
namespace {

constexpr char kSender[] = "<b>Anna</b> <+3630111>";

std::string FileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class DesktopAlertTest : public PhoneTest {
protected:
    void SetUp() override {
        SKIP_WITHOUT_DESKTOP_SERVICE(PrivateSessionBus::Available(), "dbus-daemon or python3-dbus is missing");
        // The bus comes first: the programs started in service inherit it.
        bus_.emplace(device_.Root() / "bus");
        ASSERT_TRUE(bus_->Running());
        ASSERT_TRUE(bus_->StartNotificationServer({"--capabilities", "body,body-markup,actions", "--invoke", "cmd:13"}));
        PhoneTest::SetUp();
        // An engine of the test's own whose debug output tells what its
        // window was sent.
        StopEngines();
        StartEngineProcess({"QUILLMOOR_DEBUG=1"}, EngineErrors());
    }
    void TearDown() override {
        if (!bus_) return;
        PhoneTest::TearDown();
        bus_.reset();
    }

    std::filesystem::path EngineErrors() const { return device_.Root() / "engine.err"; }

    FakeDesktopOpener desktop_{device_.Root() / "desktop", true};
    std::optional<PrivateSessionBus> bus_;
};

TEST_F(DesktopAlertTest, TakenOverSmsIsOneNotificationAndDeleteMovesItsMessage) {
    WriteRules({{{u"Store", u"", u"", u"+3630111", u"AND", u"", u"SMS/Family", u"Immediately after receive"}, 1}});
    Control(u"CACHE_REFRESH");
    EXPECT_EQ(Receive(kSender, "1 < 2 & see you")["handled"], "true");
    EXPECT_EQ(platform::ReadJournalLines("notifications.jsonl").size(), 1u);

    ASSERT_TRUE(WaitUntil([&] { return !bus_->Calls().empty(); }));
    platform::Json call = bus_->Calls()[0];
    EXPECT_EQ(call["app_name"], "Quillmoor");
    EXPECT_EQ(call["summary"], "New Text Message");
    EXPECT_EQ(call["body"], "1 &lt; 2 &amp; see you\nFrom: &lt;b&gt;Anna&lt;/b&gt; &lt;+3630111&gt;");
    EXPECT_EQ(call["actions"],
              platform::Json({"cmd:11", "Reply", "cmd:12", "Call", "cmd:13", "Delete", "cmd:14", "Close"}));
    EXPECT_EQ(call["expire_timeout"], 15000);
    EXPECT_EQ(call.value("app_icon", "").rfind("file://", 0), 0u) << call;

    EXPECT_TRUE(WaitUntil([&] { return FileText(EngineErrors()).find("button cmd:13 sent") != std::string::npos; }))
        << FileText(EngineErrors());
    // Delete moved the message out of the folder the rule put it in, and
    // the engine serves on.
    EXPECT_TRUE(WaitUntil([&] { return TextsIn("SMS/Deleted Items") == std::vector<std::string>{"1 < 2 & see you"}; }));
    EXPECT_TRUE(TextsIn("SMS/Family").empty());
    EXPECT_EQ(Command(u"UNHIDE_ALL"), u"0 messages unhided successfully.");
    EXPECT_TRUE(TextsIn("SMS/Inbox").empty());
    EXPECT_EQ(bus_->Calls().size(), 1u);
}

TEST_F(DesktopAlertTest, SmsWithoutRuleIsThePhonesNotificationAndDeleteMovesItsMessage) {
    EXPECT_EQ(Receive("Bob <+3630222>", "kept")["handled"], "false");
    ASSERT_TRUE(WaitUntil([&] { return TextsIn("SMS/Deleted Items") == std::vector<std::string>{"kept"}; }));
    ASSERT_EQ(bus_->Calls().size(), 1u);
    EXPECT_EQ(bus_->Calls()[0]["summary"], "New Text Message");
    EXPECT_EQ(bus_->Calls()[0]["body"], "kept\nFrom: Bob &lt;+3630222&gt;");
    // The phone's notifier showed it: the press reaches it however soon
    // the transport's program ends.
    EXPECT_TRUE(TextsIn("SMS/Inbox").empty());
    EXPECT_EQ(platform::ReadJournalLines("notifications.jsonl").size(), 1u);
}

}  // namespace
}  // namespace quilltest
