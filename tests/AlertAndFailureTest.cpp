// The new-message alert, and a platform failure in the middle of a bulk
// command.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "engine/AlertPage.h"
#include "foundation/EngineProtocol.h"
#include "foundation/Mailbox.h"
#include "platform/base/FailureInjection.h"
#include "platform/base/Json.h"
#include "platform/base/Utf.h"
#include "platform/shell/Notification.h"
#include "platform/device/ShellJournal.h"
#include "platform/base/TestClock.h"
#include "tests/EngineFixture.h"
#include "testsupport/FakeDesktopOpener.h"

namespace quilltest {
namespace {

class AlertTest : public EngineTest {
protected:
    // A desktop that can make calls: the page keeps its Call button.
    FakeDesktopOpener desktop_{device_.Root() / "desktop", true};
};

// The rule client writes the message text and the sender as HTML text: the
// engine puts them into the page as they are, so "<" and "&" show as such.
TEST_F(AlertTest, AlertPageShowsTheTextAndItsButtonsReportBack) {
    AddMessage(u"SMS/Inbox", {u"111", u"kept"});
    StartEngineProcess();
    const std::u16string text = u"1 &lt; 2 &amp;&amp; 3 &gt; 2</p><p>From: Bob &lt;+3630&gt;";
    SendMyMessage(ENGINE_MSG_ALERT, text);

    std::vector<std::string> lines = platform::ReadJournalLines("notifications.jsonl");
    ASSERT_EQ(lines.size(), 1u);
    std::optional<platform::Json> line = platform::ParseJson(lines[0]);
    ASSERT_TRUE(line) << lines[0];
    std::u16string page = ALERT_PAGE_HEAD + text + ALERT_PAGE_TAIL;
    EXPECT_EQ((*line)["html"], platform::ToUtf8(page));
    EXPECT_EQ((*line)["title"], "New Text Message");
    EXPECT_EQ((*line)["sinkClass"], platform::ToUtf8(ENGINE_WINDOW_CLASS));

    // An alert about no message: Close is done, the others have nothing to
    // act on and say so; the store is unchanged and the engine still serves.
    for (WPARAM button : {11, 12, 13, 14}) {
        LRESULT answer = -1;
        EXPECT_TRUE(platform::PressNotificationButton(0, button, &answer));
        EXPECT_EQ(answer, button == 14 ? 0 : 1) << button;
    }
    EXPECT_EQ(Command(u"UNHIDE_ALL"), u"0 messages unhided successfully.");
    EXPECT_EQ(SubjectsIn(u"SMS/Inbox"), SubjectList{u"kept"});
    EXPECT_TRUE(EngineWindowExists());
}

TEST_F(AlertTest, LongAlertTextIsCutToFitThePage) {
    StartEngineProcess();
    SendMyMessage(ENGINE_MSG_ALERT, std::u16string(900, u'x'));
    std::vector<std::string> lines = platform::ReadJournalLines("notifications.jsonl");
    ASSERT_EQ(lines.size(), 1u);
    std::u16string page = ALERT_PAGE_HEAD + std::u16string(MAX_ALERT_TEXT, u'x') + ALERT_PAGE_TAIL;
    std::optional<platform::Json> line = platform::ParseJson(lines[0]);
    ASSERT_TRUE(line) << lines[0];
    EXPECT_EQ((*line)["html"], platform::ToUtf8(page));
}

class FailureTest : public EngineTest {
protected:
    // Sends a command that ends the engine and expects the sender's wait for
    // the answer to run out. The send returns once the engine has ended, so
    // no answer can come: the wait passes on the test clock.
    void EndingCommandTimesOut(std::u16string_view word) {
        platform::TestClock clock(platform::TestClock::Waits::Pass);
        EXPECT_FATAL_ERROR(Command(word), "GetMyReply TimeOut!", "GetMyReply");
        EXPECT_EQ(clock.Elapsed(), std::chrono::seconds(1));
    }
};

// A failing messaging call during a bulk command shows its text and place and
// ends the engine; the sender's wait runs out; the next request starts a new
// engine, which serves.
TEST_F(FailureTest, FailingCallEndsTheEngineAndTheNextRequestStartsANewOne) {
    AddMessage(u"SMS/Inbox", {u"111", u"a"});
    std::filesystem::path errors = device_.Root() / "engine.err";
    ChildProcess& engine = StartEngineProcess(
        {"QUILLMOOR_FAIL=" + platform::FailureSpec("IMAPIFolder::GetHierarchyTable", 0, platform::kForever)},
        errors);
    EndingCommandTimesOut(u"HIDE_ALL");
    EXPECT_EQ(engine.WaitExit(), std::optional<int>(0));
    std::ifstream in(errors);
    std::stringstream report;
    report << in.rdbuf();
    EXPECT_NE(report.str().find("GetHierarchyTable failed."), std::string::npos) << report.str();
    EXPECT_NE(report.str().find("MakeRulesRec"), std::string::npos) << report.str();
    EXPECT_EQ(SubjectsIn(u"SMS/Inbox"), SubjectList{u"a"});

    EXPECT_EQ(Command(u"HIDE_ALL"), u"1 messages hided successfully.");
}

TEST_F(FailureTest, FailingMoveEndsTheEngineWithItsPlace) {
    AddMessage(u"SMS/Inbox", {u"111", u"a"});
    std::filesystem::path errors = device_.Root() / "engine.err";
    ChildProcess& engine =
        StartEngineProcess({"QUILLMOOR_FAIL=" + platform::FailureSpec("IMAPIFolder::CopyMessages")}, errors);
    EndingCommandTimesOut(u"HIDE_ALL");
    EXPECT_EQ(engine.WaitExit(), std::optional<int>(0));
    std::ifstream in(errors);
    std::stringstream report;
    report << in.rdbuf();
    EXPECT_NE(report.str().find("CopyMessages failed."), std::string::npos) << report.str();
    EXPECT_NE(report.str().find("HideMessage"), std::string::npos) << report.str();
}

// The store watch reads where a moved message now lies; a failing read ends
// the engine at the watch's place.
TEST_F(FailureTest, FailingReadOfTheMovedMessageEndsTheEngine) {
    WriteRules({{{u"Store", u"", u"", u"333", u"AND", u"", u"SMS/Archive", u"Move after send"}, 1}});
    std::filesystem::path errors = device_.Root() / "engine.err";
    // The message arrives with one write (no recipients, no body), which the
    // watch expects; at the move, the first read of its properties is the
    // watch's copy of it and the second its parent folder.
    ChildProcess& engine =
        StartEngineProcess({"QUILLMOOR_FAIL=" + platform::FailureSpec("IMessage::GetProps", 1)}, errors);
    std::vector<BYTE> sent = AddMessage(u"SMS/Outbox", {u"333", u"sent"});
    MoveMessage(sent, u"SMS/Outbox", u"SMS/Sent Items");
    EXPECT_EQ(engine.WaitExit(kWatchTimeout), std::optional<int>(0));
    std::ifstream in(errors);
    std::stringstream report;
    report << in.rdbuf();
    EXPECT_NE(report.str().find("CMAPIAdviseSink::OnNotify: GetProps failed."), std::string::npos) << report.str();
    EXPECT_EQ(SubjectsIn(u"SMS/Sent Items"), SubjectList{u"sent"});
}

// A failing start-up step shows its message with the place "BeginApp" and
// ends the engine with exit code 0.
TEST_F(FailureTest, FailingStartUpStepsEndTheEngine) {
    const std::pair<const char*, const char*> cases[] = {
        {"CoInitializeEx", "CoInitializeEx failed."},
        {"MAPIInitialize", "MAPIInitialize failed."},
        {"IMAPISession::Advise", "Advise failed."},
        {"CeOpenDatabase", "CeOpenDatabase failed."},
    };
    for (const auto& [call, text] : cases) {
        SCOPED_TRACE(call);
        ToolResult engine = RunTool(ProgramDir() / "quillrun", {}, device_.Root(),
                                    {"QUILLMOOR_FAIL=" + platform::FailureSpec(call)});
        EXPECT_EQ(engine.exitCode, 0);
        EXPECT_NE(engine.err.find(text), std::string::npos) << engine.err;
        EXPECT_NE(engine.err.find("BeginApp"), std::string::npos) << engine.err;
        EXPECT_FALSE(EngineWindowExists());
    }
}

}  // namespace
}  // namespace quilltest
