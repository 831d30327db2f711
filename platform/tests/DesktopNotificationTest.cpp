// The bubble on the desktop: the page read as text and buttons, and
// SHNotificationAdd against a fake notification server on a private session
// bus (what it is sent, a pressed button coming back to the sink window, and a
// server that is missing, silent or failing).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/desktop/BubblePage.h"
#include "platform/desktop/DesktopIdentity.h"
#include "platform/desktop/DesktopNotifier.h"
#include "platform/base/FailureInjection.h"
#include "platform/base/Json.h"
#include "platform/shell/Notification.h"
#include "platform/device/Registry.h"
#include "platform/device/ShellJournal.h"
#include "platform/base/Utf.h"
#include "testsupport/DesktopServices.h"
#include "testsupport/PrivateSessionBus.h"
#include "testsupport/TestDevice.h"

namespace {

// Whether the process has loaded the library `soname`.
bool LibraryLoaded(const char* soname) {
    void* library = ::dlopen(soname, RTLD_LAZY | RTLD_NOLOAD);
    if (library != nullptr) ::dlclose(library);
    return library != nullptr;
}

constexpr char16_t kSwitchKey[] = u"SOFTWARE\\Test\\Desktop";
constexpr char16_t kPage[] =
    u"<html><body><form method=\"POST\" action=><p>1 &lt; 2 &amp;&amp; &quot;it&#39;s&quot;</p><p>From: "
    u"&lt;b&gt;Bob&lt;/b&gt;</p><p align=right><input type=button name='cmd:11' value='Reply'>&nbsp;"
    u"<input type=button name='cmd:13' value='Delete'></p></body></html>";

TEST(BubblePageTest, TextStaysTextAndButtonsBecomeActions) {
    platform::BubbleText bubble = platform::ReadBubblePage(kPage);
    EXPECT_EQ(bubble.body, u"1 < 2 && \"it's\"\nFrom: <b>Bob</b>");
    ASSERT_EQ(bubble.buttons.size(), 2u);
    EXPECT_EQ(bubble.buttons[0].name, u"cmd:11");
    EXPECT_EQ(bubble.buttons[0].label, u"Reply");
    EXPECT_EQ(bubble.buttons[1].name, u"cmd:13");
    EXPECT_EQ(bubble.buttons[1].label, u"Delete");
    EXPECT_EQ(platform::EscapeBodyMarkup(bubble.body), u"1 &lt; 2 &amp;&amp; \"it's\"\nFrom: &lt;b&gt;Bob&lt;/b&gt;");

    struct Case {
        std::u16string_view page;
        std::u16string_view body;
    };
    const Case cases[] = {
        {u"a &amp b &unknown; &#x1F600; &#0; &#", u"a &amp b &unknown; \U0001F600 \uFFFD &#"},
        {u"<p>  one  </p>\n<p>&nbsp;</p><br>two <b>bold</b>", u"one\ntwo bold"},
        {u"line\nfeed <unfinished", u"line feed"},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::ReadBubblePage(c.page).body, c.body);

    for (auto [name, command] : {std::pair{u"cmd:13", 13}, {u"cmd:65535", 65535}, {u"cmd:65536", -1},
                                 {u"cmd:", -1}, {u"cmd:1x", -1}, {u"default", -1}}) {
        EXPECT_EQ(platform::BubbleButtonCommand(name), command) << platform::ToUtf8(name);
    }
}

void WriteSwitch(std::u16string_view name, DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSwitchKey, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

class DesktopNotificationTest : public quilltest::DeviceTest {
protected:
    void SetUp() override {
        SKIP_WITHOUT_DESKTOP_SERVICE(quilltest::PrivateSessionBus::Available(), "dbus-daemon or python3-dbus is missing");
        platform::DesktopIdentity identity;
        identity.appName = "Quillmoor Test";
        identity.iconSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
        identity.settingsKey = kSwitchKey;
        identity.notificationsValue = u"Bubbles";
        identity.soundValue = u"Sounds";
        platform::SetDesktopIdentity(identity);
        bus_.emplace(device_.Root() / "bus");
        ASSERT_TRUE(bus_->Running());
    }
    void TearDown() override {
        // Nothing of this test is left in flight for the next one.
        EXPECT_TRUE(quilltest::WaitUntil([] { return platform::DesktopBubblesPending() == 0; }));
        bus_.reset();
    }

    // Adds the bubble of kPage with `sink` as its window.
    HRESULT Add(HWND sink = nullptr) {
        SHNOTIFICATIONDATA data;
        data.dwID = 7;
        data.npPriority = SHNP_INFORM;
        data.csDuration = 15;
        data.grfFlags = SHNF_FORCEMESSAGE | SHNF_SILENT;
        data.hwndSink = sink;
        data.pszHTML = kPage;
        data.pszTitle = u"New Text Message";
        return SHNotificationAdd(&data);
    }

    bool WaitForNotifyCalls(std::size_t count) {
        return quilltest::WaitUntil([&] { return bus_->Calls().size() >= count; });
    }

    std::optional<quilltest::PrivateSessionBus> bus_;
};

TEST_F(DesktopNotificationTest, BubbleIsSentAsOneNotifyAndAPressedButtonReachesTheSink) {
    ASSERT_TRUE(bus_->StartNotificationServer({"--capabilities", "body,body-markup,actions", "--invoke", "cmd:13"}));
    std::vector<WPARAM> commands;
    HWND sink = CreateWindowW(u"BubbleSink", u"Sink", [&](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
        if (message == WM_COMMAND) commands.push_back(wParam);
        return 0;
    });
    ASSERT_NE(sink, nullptr);

    ASSERT_EQ(Add(sink), S_OK);
    ASSERT_EQ(platform::ReadJournalLines("notifications.jsonl").size(), 1u);
    ASSERT_TRUE(WaitForNotifyCalls(1));
    ASSERT_TRUE(quilltest::WaitUntil([&] {
        PumpMessages(10);
        return !commands.empty();
    }));
    EXPECT_EQ(commands, std::vector<WPARAM>{13});

    std::vector<platform::Json> calls = bus_->Calls();
    ASSERT_EQ(calls.size(), 1u);
    platform::Json& call = calls[0];
    EXPECT_EQ(call["app_name"], "Quillmoor Test");
    EXPECT_EQ(call["summary"], "New Text Message");
    EXPECT_EQ(call["body"], "1 &lt; 2 &amp;&amp; \"it's\"\nFrom: &lt;b&gt;Bob&lt;/b&gt;");
    EXPECT_EQ(call["actions"], platform::Json({"cmd:11", "Reply", "cmd:13", "Delete"}));
    EXPECT_EQ(call["hints"], platform::Json({{"suppress-sound", true}}));
    EXPECT_EQ(call["expire_timeout"], 15000);
    EXPECT_EQ(call["replaces_id"], 0);
    EXPECT_EQ(call["app_icon"], "file://" + platform::ShellJournalPath("Quillmoor Test.svg").string());
    EXPECT_TRUE(std::filesystem::exists(platform::ShellJournalPath("Quillmoor Test.svg")));
    EXPECT_EQ(bus_->Calls("GetCapabilities").size(), 1u);
    DestroyWindow(sink);
}

// A server that reads no markup gets the characters as they are, and one
// without actions gets no buttons.
TEST_F(DesktopNotificationTest, PlainServerGetsPlainTextAndNoButtons) {
    ASSERT_TRUE(bus_->StartNotificationServer({"--capabilities", "body"}));
    ASSERT_EQ(Add(), S_OK);
    ASSERT_TRUE(WaitForNotifyCalls(1));
    platform::Json call = bus_->Calls()[0];
    EXPECT_EQ(call["body"], "1 < 2 && \"it's\"\nFrom: <b>Bob</b>");
    EXPECT_EQ(call["actions"], platform::Json::array());
}

// The journal is written and the call returns while the server has not
// answered; the bubble is given up after its second, and the next server
// still gets the next bubble.
TEST_F(DesktopNotificationTest, SilentOrFailingServerDelaysNothingAndLosesNothingOfTheJournal) {
    ASSERT_TRUE(bus_->StartNotificationServer({"--never-answer"}));
    ASSERT_EQ(Add(), S_OK);
    EXPECT_EQ(platform::ReadJournalLines("notifications.jsonl").size(), 1u);
    EXPECT_GE(platform::DesktopBubblesPending(), 1u);
    ASSERT_TRUE(quilltest::WaitUntil([] { return platform::DesktopBubblesPending() == 0; }));
    EXPECT_EQ(bus_->Calls().size(), 1u);

    ASSERT_TRUE(bus_->StartNotificationServer({"--fail"}));
    ASSERT_EQ(Add(), S_OK);
    ASSERT_TRUE(WaitForNotifyCalls(2));
    ASSERT_TRUE(quilltest::WaitUntil([] { return platform::DesktopBubblesPending() == 0; }));

    ASSERT_TRUE(bus_->StartNotificationServer({}));
    ASSERT_EQ(Add(), S_OK);
    EXPECT_TRUE(WaitForNotifyCalls(3));
    EXPECT_EQ(platform::ReadJournalLines("notifications.jsonl").size(), 3u);
}

// No server, no session bus, a Notify that cannot be sent, the switch off:
// the journal has every bubble and nothing fails; the server that comes later
// gets only what was sent while it runs.
TEST_F(DesktopNotificationTest, WithoutServerOrBusOrSwitchedOffTheJournalStillHasEveryBubble) {
    // libsystemd is loaded for the first connection to the bus, not before
    // (unless an earlier test of this process connected).
    bool loadedBefore = LibraryLoaded("libsystemd.so.0");
    platform::FailCall("sd_bus_open_user", 0, platform::kForever);
    ASSERT_EQ(Add(), S_OK);
    EXPECT_TRUE(quilltest::WaitUntil([] { return platform::DesktopBubblesPending() == 0; }));
    EXPECT_GE(platform::CallCount("sd_bus_open_user"), 1u);
    if (!loadedBefore) {
        EXPECT_FALSE(LibraryLoaded("libsystemd.so.0"));
    }
    platform::ClearFailures();
    ASSERT_EQ(Add(), S_OK);  // nobody owns the service's name
    EXPECT_TRUE(quilltest::WaitUntil([] { return platform::DesktopBubblesPending() == 0; }));
    EXPECT_TRUE(LibraryLoaded("libsystemd.so.0"));

    ASSERT_TRUE(bus_->StartNotificationServer({}));
    platform::FailCall("sd_bus_call_async");
    ASSERT_EQ(Add(), S_OK);
    EXPECT_TRUE(quilltest::WaitUntil([] { return platform::DesktopBubblesPending() == 0; }));
    EXPECT_GE(platform::CallCount("sd_bus_call_async"), 1u);

    WriteSwitch(u"Bubbles", 0);
    ASSERT_EQ(Add(), S_OK);
    WriteSwitch(u"Bubbles", 1);
    ASSERT_EQ(Add(), S_OK);
    ASSERT_TRUE(WaitForNotifyCalls(1));
    EXPECT_TRUE(quilltest::WaitUntil([] { return platform::DesktopBubblesPending() == 0; }));
    EXPECT_EQ(bus_->Calls().size(), 1u);
    EXPECT_EQ(platform::ReadJournalLines("notifications.jsonl").size(), 5u);
}

}  // namespace
