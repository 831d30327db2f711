// quillmodem with a fake ModemManager (tests/modem/fake_modemmanager.py) on
// a private bus that the test starts (dbus-daemon) and stops by pid: single
// and multipart messages, one completed after it was signalled, messages on
// the modem at start, a modem removed and another added, a Reply rule's
// answer through Sms.Send, a failed send kept and retried, and a kill
// between the store and the modem's delete.
#include <signal.h>
#include <stdlib.h>
#include <systemd/sd-bus.h>

#include "testsupport/Environment.h"
#include "tests/ModemFixture.h"

namespace quilltest {
namespace {

// Plays the network and the modem towards a running quillmodem and checks what comes of it. The
// bus daemon, the fake and the bridge are separate processes that meet on one private bus, and the
// test joins them with its own connection to steer the fake. A test starts the fake, adds a modem,
// presets rules or faults, and then starts the bridge, so what is on the modem by then counts as
// found at start. Results are read from the bridge's log, the phone's message folders and the
// fake's own records. As the processes run on their own, most checks poll until a state is
// reached.
constexpr char kControl[] = "org.quillmoor.FakeModemManager";
constexpr char kControlPath[] = "/org/quillmoor/FakeModemManager";
constexpr char kService[] = "org.freedesktop.ModemManager1";
// Receive() and the expected texts spell the same number out as narrow literals, so a change here
// has to be made there too, or the Reply rules no longer match.
constexpr char16_t kNumber[] = u"+3630111";
constexpr char kStamp[] = "2026-12-18T16:40:15+01:00";

// SetUp brings up only the bus. The fake and the bridge are left to each test, because what
// differs between the tests is what the modem holds, or whether there is one, when the bridge
// starts.
class ModemManagerBridgeTest : public ModemTest {
protected:
    void SetUp() override {
        ModemTest::SetUp();
        std::filesystem::path socket = Scratch() / "bus";
        // The policy lets every client own names: the fake needs that for ModemManager's name, and
        // one test takes another application's name itself.
        WriteFile(Scratch() / "bus.conf",
                  "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                  " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                  "<busconfig><type>session</type><listen>unix:path=" + socket.string() + "</listen>"
                  "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
                  "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>\n");
        // With --nofork the daemon stays the direct child, so bus_ holds the process that really
        // serves the bus and can end it.
        bus_ = std::make_unique<ChildProcess>(
            "/usr/bin/dbus-daemon", std::vector<std::string>{"--config-file=" + (Scratch() / "bus.conf").string(),
                                                             "--nofork", "--nosyslog"});
        // sd_bus_open_system() takes its address from this variable, so it has to be set before
        // the connection is opened. Without it the test would talk to the machine's real system
        // bus.
        SetEnvironment("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + socket.string());
        // The socket may be there a moment before the bus listens on it.
        ASSERT_TRUE(WaitUntil([&] { return sd_bus_open_system(&control_) >= 0; }));
    }

    // Ends things in the reverse order of their start: the bridges while the bus and the fake
    // still answer them, then the test's connection, the fake, and the bus last.
    void TearDown() override {
        for (auto& modem : modems_) StopQuillmodem(*modem);
        // The call returns null and accepts null, so this also works when SetUp failed before a
        // connection was made, and control_ is not left dangling.
        control_ = sd_bus_flush_close_unref(control_);
        fake_.reset();
        bus_.reset();
        SetEnvironment("DBUS_SYSTEM_BUS_ADDRESS", std::nullopt);
        ModemTest::TearDown();
    }

    void StartFakeModemManager() {
        std::filesystem::path ready = Scratch() / "fake.ready";
        // The shell is there only to append stderr to a file, which is shown if the fake does not
        // come up. Its exec replaces the shell with Python, so fake_ holds the fake itself and not
        // a shell in front of it.
        fake_ = std::make_unique<ChildProcess>(
            "/bin/sh", std::vector<std::string>{"-c", "exec /usr/bin/python3 '" QUILL_TESTS_DIR
                                                      "/modem/fake_modemmanager.py' '" + ready.string() +
                                                      "' 2>>'" + (Scratch() / "fake.err").string() + "'"});
        ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(ready); })) << FileText(Scratch() / "fake.err");
    }

    ChildProcess& StartBridge(std::vector<std::string> options = {}) {
        options.insert(options.begin(), "--modemmanager");
        // The log keeps the lines of earlier runs, so the wait is for one more than there were
        // before this start. Taken after the start, the count could already include the new line
        // and the wait would fail.
        std::size_t runs = Count(ModemLog(), "running with ModemManager");
        ChildProcess& bridge = StartQuillmodem(options);
        // Once it runs it follows the signals.
        EXPECT_TRUE(WaitUntil([&] { return Count(ModemLog(), "running with ModemManager") > runs; })) << ModemLog();
        return bridge;
    }

    // Matches may overlap, as the search goes on one character after each hit: "aa" is found twice
    // in "aaa".
    static std::size_t Count(const std::string& text, const std::string& part) {
        std::size_t count = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
        return count;
    }

    // The fake's control calls.
    std::string CallForText(const char* method, const char* signature = "", ...) {
        // Calls one method of the fake and turns its answer into text: a string or path as it is,
        // a number in decimal, an array of strings as one line each. An empty answer or a failed
        // call gives an empty string; the failure is recorded, but the test goes on.
        sd_bus_error error{};  // SD_BUS_ERROR_NULL (a C compound literal)
        sd_bus_message* reply = nullptr;
        va_list arguments;
        va_start(arguments, signature);
        sd_bus_message* call = nullptr;
        int result = sd_bus_message_new_method_call(control_, &call, kService, kControlPath, kControl, method);
        // The arguments are read by the signature alone, unchecked by the compiler: "osssb" takes
        // four const char* and an int, "u" an unsigned 32-bit number. A std::string has to be
        // passed as c_str().
        if (result >= 0) result = sd_bus_message_appendv(call, signature, arguments);
        va_end(arguments);
        if (result >= 0) result = sd_bus_call(control_, call, 0, &error, &reply);
        sd_bus_message_unref(call);
        EXPECT_GE(result, 0) << method << ": " << (error.message ? error.message : "");
        sd_bus_error_free(&error);
        std::string text;
        char type = 0;
        const char* contents = nullptr;
        if (reply != nullptr && sd_bus_message_peek_type(reply, &type, &contents) > 0 && (type == 'o' || type == 's')) {
            const char* value = nullptr;
            sd_bus_message_read_basic(reply, type, &value);
            // The value points into the reply, so it is copied before the reply is released below.
            text = value;
        } else if (reply != nullptr && type == 'u') {
            std::uint32_t number = 0;
            sd_bus_message_read_basic(reply, 'u', &number);
            text = std::to_string(number);
        } else if (reply != nullptr && type == 'a') {
            sd_bus_message_enter_container(reply, 'a', "s");
            const char* value = nullptr;
            while (sd_bus_message_read_basic(reply, 's', &value) > 0) text += std::string(value) + "\n";
        }
        sd_bus_message_unref(reply);
        return text;
    }
    std::string AddModem() { return CallForText("AddModem"); }
    // Returns the path of the new message, by which Complete addresses it and under which the
    // fake's Calls list its Delete.
    std::string Receive(const std::string& modem, const std::string& text, bool complete = true,
                        const std::string& stamp = kStamp) {
        return CallForText("Receive", "osssb", modem.c_str(), "+3630111", text.c_str(), stamp.c_str(),
                           complete ? 1 : 0);
    }
    std::size_t MessagesOnModem(const std::string& modem) {
        // After a failed call the text is empty and std::stoul throws, so a failure cannot pass
        // for a count of zero.
        return std::stoul(CallForText("MessageCount", "o", modem.c_str()));
    }
    std::string Calls() { return CallForText("Calls"); }
    std::string Sent() { return CallForText("Sent"); }

    // The whole list has to match, in order, so a duplicate or an unexpected message fails it as
    // well. The second comparison prints both lists when the wait ran out.
    void WaitForInbox(const std::vector<std::string>& texts) {
        EXPECT_TRUE(WaitUntil([&] { return TextsIn("SMS/Inbox") == texts; })) << ModemLog();
        EXPECT_EQ(TextsIn("SMS/Inbox"), texts);
    }

    std::unique_ptr<ChildProcess> bus_;
    std::unique_ptr<ChildProcess> fake_;
    // Owned by the fixture and released in TearDown.
    sd_bus* control_ = nullptr;
};

// A phone's own SMS application on the session bus takes SMS off the modem
// too: quillmodem warns of it at its start, and says nothing without one.
TEST_F(ModemManagerBridgeTest, WarnsOfAnotherSmsConsumerOnTheSessionBus) {
    StartFakeModemManager();
    AddModem();
    // The private bus stands in for the session bus as well.
    EnvironmentSettings session{"DBUS_SESSION_BUS_ADDRESS=unix:path=" + (Scratch() / "bus").string()};
    auto runOnce = [&] {
        // Does what StartBridge() does, which has no way to pass the session bus address.
        std::size_t runs = Count(ModemLog(), "running with ModemManager");
        ChildProcess& bridge = StartQuillmodem({"--modemmanager"}, session);
        EXPECT_TRUE(WaitUntil([&] { return Count(ModemLog(), "running with ModemManager") > runs; })) << ModemLog();
        EXPECT_EQ(StopQuillmodem(bridge), 0);
    };
    runOnce();
    EXPECT_EQ(Count(ModemLog(), "warning:"), 0u) << ModemLog();

    // Owning the name is all the test's connection does here, so the name alone has to bring the
    // warning. The log still holds the first run, so the count of one below covers both runs.
    ASSERT_GE(sd_bus_request_name(control_, "sm.puri.Chatty", 0), 0);
    runOnce();
    EXPECT_EQ(Count(ModemLog(), "quillmodem: warning: Chats (Chatty) (sm.puri.Chatty) takes SMS off the modem too"), 1u)
        << ModemLog();
}

TEST_F(ModemManagerBridgeTest, DeliversMessagesAtStartAndAsTheyComeAndDeletesThem) {
    StartFakeModemManager();
    std::string modem = AddModem();
    // Added before the bridge listens, so no signal announces it: the bridge has to find it by
    // looking at what the modem holds.
    Receive(modem, "there before the start", true, "2026-12-18T15:00:00Z");
    StartBridge();
    WaitForInbox({"there before the start"});

    Receive(modem, "single part", true, "2026-12-18T16:41:00+01:00");
    // Too long for one SMS: in the 7-bit alphabet, at 153 characters a part, it takes three (153 +
    // 153 + 94).
    const std::string multipart(400, 'm');
    Receive(modem, multipart, true, "2026-12-18T16:42:00+01:00");
    // Still being received: delivered only once ModemManager has all of it.
    std::string partial = Receive(modem, "first part of", false, "2026-12-18T16:43:00+01:00");
    WaitForInbox({"there before the start", "single part", multipart});
    // The three complete messages are gone and the partial one is still there; deleting it early
    // would lose the rest of its text.
    EXPECT_TRUE(WaitUntil([&] { return MessagesOnModem(modem) == 1; })) << Calls();
    CallForText("Complete", "os", partial.c_str(), "first part of three, completed");
    WaitForInbox({"there before the start", "single part", multipart, "first part of three, completed"});
    EXPECT_TRUE(WaitUntil([&] { return MessagesOnModem(modem) == 0; })) << Calls();
    // One for each of the four messages, so none was deleted twice or deleted as a partial.
    EXPECT_EQ(Count(Calls(), "Delete "), 4u);

    // Delivered with the network's timestamp: 15:00 UTC.
    std::vector<JsonObject> inbox = PhoneArray({"list", "SMS/Inbox"});
    ASSERT_FALSE(inbox.empty());
    ToolResult show = RunQuillphone({"show", *inbox[0]["entryid"], "--json"});
    // 2026-12-18T15:00:00Z as file time ticks.
    EXPECT_NE(show.out.find("\"0x0E060040\": 134420796000000000"), std::string::npos) << show.out;
}

TEST_F(ModemManagerBridgeTest, ModemRemovedAndAnotherAddedIsFollowed) {
    StartFakeModemManager();
    std::string first = AddModem();
    StartBridge();
    Receive(first, "through the first modem");
    WaitForInbox({"through the first modem"});
    CallForText("RemoveModem", "o", first.c_str());
    // Waits until the bridge has dealt with the removal, so that the second modem is added to a
    // bridge that has none.
    EXPECT_TRUE(WaitUntil([&] { return ModemLog().find("modem " + first + " went away") != std::string::npos; }))
        << ModemLog();
    std::string second = AddModem();
    Receive(second, "through the second modem", true, "2026-12-18T16:50:00Z");
    WaitForInbox({"through the first modem", "through the second modem"});
    EXPECT_TRUE(WaitUntil([&] { return MessagesOnModem(second) == 0; }));
}

TEST_F(ModemManagerBridgeTest, ReplyRuleLeavesThroughSmsSend) {
    // The last value is the delay in seconds; with 0 the answer does not wait in the schedule.
    WriteRules({{{u"Reply", u"", u"", kNumber, u"AND", u"", u"I am driving", u"0"}, 1}});
    Control(u"CACHE_REFRESH");
    StartFakeModemManager();
    std::string modem = AddModem();
    StartBridge();
    Receive(modem, "meet me at 5");
    // The fake's whole record is compared, so a second copy of the answer would fail the test.
    EXPECT_TRUE(WaitUntil([&] { return Sent() == "+3630111|I am driving\n"; })) << ModemLog();
    EXPECT_TRUE(WaitUntil([&] { return TextsIn("SMS/Sent Items") == std::vector<std::string>{"I am driving"}; }));
    EXPECT_TRUE(TextsIn("SMS/Outbox").empty());
    // The sent message does not stay in the modem's memory either.
    EXPECT_TRUE(WaitUntil([&] { return MessagesOnModem(modem) == 0; })) << Calls();
}

TEST_F(ModemManagerBridgeTest, QuillphoneSendLeavesThroughTheModemWhileTheBridgeRuns) {
    StartFakeModemManager();
    AddModem();
    // A long look: the message leaves when it is submitted, told to the
    // bridge's window, not at the next look.
    ChildProcess& bridge = StartBridge({"--poll", "30"});
    JsonObject queued = PhoneObject({"send", "--to", "+3630222", "--text", "on my way"});
    // The phone command only queues the message, and names the program that will send it.
    EXPECT_EQ(queued["sent"], "false");
    EXPECT_EQ(queued["queued"], "quillmodem --modemmanager");
    EXPECT_TRUE(WaitUntil([&] { return Sent() == "+3630222|on my way\n"; })) << ModemLog();
    EXPECT_TRUE(WaitUntil([&] { return TextsIn("SMS/Sent Items") == std::vector<std::string>{"on my way"}; }));
    // The phone's own radio did not carry it.
    EXPECT_TRUE(PhoneArray({"sent"}).empty());
    // Without the bridge the phone sends by itself again.
    EXPECT_EQ(StopQuillmodem(bridge), 0);
    EXPECT_EQ(PhoneObject({"send", "--to", "+3630222", "--text", "alone"})["sent"], "true");
}

TEST_F(ModemManagerBridgeTest, FailedSendStaysInTheOutboxAndIsRetried) {
    WriteRules({{{u"Reply", u"", u"", kNumber, u"AND", u"", u"I am driving", u"0"}, 1}});
    Control(u"CACHE_REFRESH");
    StartFakeModemManager();
    std::string modem = AddModem();
    // Far more failures than the test waits for, so sending keeps failing until the count is set
    // back to 0 below.
    CallForText("FailSends", "u", 1000u);
    StartBridge({"--retry-after", "0.1", "--poll", "0.05"});
    Receive(modem, "meet me at 5");
    // The first attempt and at least two retries. The checks that follow show that the retries
    // made no further copies in the Outbox.
    EXPECT_TRUE(WaitUntil([&] { return Count(Calls(), "Send ") >= 3; })) << ModemLog();
    EXPECT_EQ(TextsIn("SMS/Outbox"), std::vector<std::string>{"I am driving"});
    EXPECT_TRUE(TextsIn("SMS/Sent Items").empty());
    EXPECT_NE(ModemLog().find("sending SMS to +3630111 failed: Sms.Send of"), std::string::npos) << ModemLog();
    EXPECT_NE(ModemLog().find("no network; kept in the Outbox"), std::string::npos) << ModemLog();

    CallForText("FailSends", "u", 0u);
    EXPECT_TRUE(WaitUntil([&] { return Sent() == "+3630111|I am driving\n"; })) << ModemLog();
    EXPECT_TRUE(WaitUntil([&] { return TextsIn("SMS/Outbox").empty(); }));
    // Read without waiting: the message has to be in Sent Items by the time the Outbox is seen
    // empty.
    EXPECT_EQ(TextsIn("SMS/Sent Items"), std::vector<std::string>{"I am driving"});
}

TEST_F(ModemManagerBridgeTest, KilledBetweenTheStoreAndTheDeleteStoresOnce) {
    StartFakeModemManager();
    std::string modem = AddModem();
    // Set before the message arrives, so that its delete is recorded in Calls but does not take
    // effect, which holds the bridge between its two steps.
    CallForText("HangDeletes", "b", 1);
    ChildProcess& first = StartBridge();
    std::string sms = Receive(modem, "stored before the kill");
    // The delete comes only after the store: once it is asked for, the store holds the message.
    EXPECT_TRUE(WaitUntil([&] { return Calls().find("Delete " + sms) != std::string::npos; })) << ModemLog();
    first.Kill();
    EXPECT_EQ(TextsIn("SMS/Inbox"), std::vector<std::string>{"stored before the kill"});
    EXPECT_EQ(MessagesOnModem(modem), 1u);

    CallForText("HangDeletes", "b", 0);
    StartBridge();
    // The delete is awaited first, as the bridge is done with the message only then; an Inbox
    // checked earlier could miss a second copy still to come.
    EXPECT_TRUE(WaitUntil([&] { return MessagesOnModem(modem) == 0; })) << ModemLog();
    EXPECT_EQ(TextsIn("SMS/Inbox"), std::vector<std::string>{"stored before the kill"});
    EXPECT_NE(ModemLog().find("already delivered: SMS from +3630111 (22 characters) of " + sms), std::string::npos)
        << ModemLog();
}

TEST_F(ModemManagerBridgeTest, KeptMessagesStayOnTheModemAndAreNotStoredTwice) {
    StartFakeModemManager();
    std::string modem = AddModem();
    std::string sms = Receive(modem, "keep me");
    ChildProcess& first = StartBridge({"--keep"});
    WaitForInbox({"keep me"});
    // An orderly stop, unlike the kill in the test before: the message stays on the modem because
    // of --keep, not because a delete was cut off.
    EXPECT_EQ(StopQuillmodem(first), 0);
    EXPECT_EQ(MessagesOnModem(modem), 1u);
    // At the next start the modem still holds it: recognised, and now deleted.
    StartBridge();
    EXPECT_TRUE(WaitUntil([&] { return MessagesOnModem(modem) == 0; })) << ModemLog();
    EXPECT_EQ(TextsIn("SMS/Inbox"), std::vector<std::string>{"keep me"});
    EXPECT_NE(ModemLog().find("already delivered: SMS from +3630111 (7 characters) of " + sms), std::string::npos);
}

TEST_F(ModemManagerBridgeTest, BadMessageIsLoggedAndLeftOnTheModem) {
    StartFakeModemManager();
    std::string modem = AddModem();
    StartBridge();
    // Called directly, as Receive() has a fixed sender and this message needs an empty one.
    CallForText("Receive", "osssb", modem.c_str(), "", "from nobody", kStamp, 1);
    // 102400 characters, well over the limit of 40800 named in the log line below.
    Receive(modem, std::string(100 * 1024, 'x'));
    // Sent last, so its arrival shows that the two bad messages before it did not stop the bridge.
    // The exact Inbox list also shows that neither was stored.
    Receive(modem, "a good one after them");
    WaitForInbox({"a good one after them"});
    EXPECT_TRUE(WaitUntil([&] { return MessagesOnModem(modem) == 2; })) << Calls();
    EXPECT_NE(ModemLog().find("the number is empty"), std::string::npos) << ModemLog();
    EXPECT_NE(ModemLog().find("the text is longer than 40800 characters"), std::string::npos) << ModemLog();
}

// The bus is up but the fake is not started, so ModemManager's name has no owner. The program has
// to end by itself, with exit code 1, instead of waiting for a modem service to appear.
TEST_F(ModemManagerBridgeTest, WithoutModemManagerItEndsWithAClearMessage) {
    ToolResult result = RunQuillmodem({"--modemmanager"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("ModemManager is not running"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace quilltest
