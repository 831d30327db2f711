// The engine process: one instance per device, its window, its end, and
// requests it does not know.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "foundation/EngineProtocol.h"
#include "foundation/Mailbox.h"
#include "platform/base/TestClock.h"
#include "platform/base/Utf.h"
#include "platform/windows/Window.h"
#include "tests/EngineFixture.h"

namespace quilltest {
namespace {

class EngineProcessTest : public EngineTest {};

TEST_F(EngineProcessTest, SecondEngineEndsAtOnceAndTheFirstServes) {
    ChildProcess& first = StartEngineProcess();
    ChildProcess second(ProgramDir() / "quillrun", {});
    EXPECT_EQ(second.WaitExit(), std::optional<int>(0));
    EXPECT_FALSE(first.WaitExit(std::chrono::milliseconds(0)).has_value());
    EXPECT_EQ(Command(u"HIDE_ALL"), u"0 messages hided successfully.");
}

TEST_F(EngineProcessTest, EnginesStartedTogetherLeaveOne) {
    std::vector<std::unique_ptr<ChildProcess>> engines;
    for (int i = 0; i < 6; ++i) engines.push_back(std::make_unique<ChildProcess>(ProgramDir() / "quillrun",
                                                                                  std::vector<std::string>{}));
    ASSERT_TRUE(WaitUntil([] { return EngineWindowExists(); }));
    auto ended = [&] {
        return std::count_if(engines.begin(), engines.end(), [](auto& engine) {
            return engine->WaitExit(std::chrono::milliseconds(0)) == std::optional<int>(0);
        });
    };
    EXPECT_TRUE(WaitUntil([&] { return ended() == 5; }));
    // The one left serves, and still runs after it has served.
    EXPECT_EQ(Command(u"UNHIDE_ALL"), u"0 messages unhided successfully.");
    EXPECT_EQ(ended(), 5);
    EXPECT_EQ(EnginePids().size(), 1u);
    StopEngines();
}

TEST_F(EngineProcessTest, CloseAndShellOkEndTheEngineWithExitCodeZero) {
    ChildProcess& engine = StartEngineProcess();
    StopEngine();
    EXPECT_EQ(engine.WaitExit(), std::optional<int>(0));
    EXPECT_FALSE(EngineWindowExists());

    ChildProcess& again = StartEngineProcess();
    SendMessageW(FindWindowW(ENGINE_WINDOW_CLASS, ENGINE_WINDOW_TITLE), WM_COMMAND, 1, 0);
    EXPECT_EQ(again.WaitExit(), std::optional<int>(0));
}

// A text that is no command word leaves the slot as it was: the sender's
// wait runs out. Control commands answer nothing either, and the bubble's
// button commands are accepted without effect.
TEST_F(EngineProcessTest, UnknownWordAndControlCommandsWriteNothing) {
    StartEngineProcess();
    for (std::u16string_view word : {u"NO_SUCH_COMMAND", u"hide_all", u"", u"HIDE_ALL ", u"CACHE_REFRESH",
                                      u"STACK_TURN_OFF", u"STACK_TURN_ON"}) {
        DWORD slot = SendMyMessage(ENGINE_MSG_COMMAND, word);
        EXPECT_EQ(ReadSlot(slot), word);
    }
    {
        // The engine has handled the request when the send returns: no answer
        // can come while the reply is waited for, on the test clock.
        platform::TestClock clock(platform::TestClock::Waits::Pass);
        EXPECT_FATAL_ERROR(Command(u"NO_SUCH_COMMAND"), "GetMyReply TimeOut!", "GetMyReply");
        EXPECT_EQ(clock.Elapsed(), std::chrono::seconds(1));
    }
    HWND window = FindWindowW(ENGINE_WINDOW_CLASS, ENGINE_WINDOW_TITLE);
    // Buttons of an alert the engine never showed: Close is done, the others
    // cannot act and say so; other commands are no buttons.
    for (WPARAM command : {11, 12, 13}) EXPECT_EQ(SendMessageW(window, WM_COMMAND, command, 0), 1) << command;
    for (WPARAM command : {14, 99}) EXPECT_EQ(SendMessageW(window, WM_COMMAND, command, 0), 0) << command;
    EXPECT_EQ(Command(u"HIDE_ALL"), u"0 messages hided successfully.");
}

// The senders decide by the protocol's table alone whether to wait for an
// answer: the engine must answer exactly the words the table says answer.
TEST_F(EngineProcessTest, EveryCommandWordAnswersAsTheProtocolSays) {
    StartEngineProcess();
    for (const EngineCommandWord& command : ENGINE_COMMANDS) {
        SCOPED_TRACE(platform::ToUtf8(command.word));
        DWORD slot = SendMyMessage(ENGINE_MSG_COMMAND, command.word);
        EXPECT_EQ(ReadSlot(slot) != command.word, command.answers);
    }
}

// A sender that finds no engine window starts the engine through EnginePath.
TEST_F(EngineProcessTest, ARequestStartsTheEngine) {
    ASSERT_FALSE(EngineWindowExists());
    EXPECT_EQ(Command(u"UNHIDE_NEW"), u"0 messages unhided successfully.");
    EXPECT_TRUE(EngineWindowExists());
}

}  // namespace
}  // namespace quilltest
