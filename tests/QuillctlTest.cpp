// quillctl: the engine's commands, matches and profiles from the command line.
#include <gtest/gtest.h>

#include "foundation/settings.h"
#include "tests/EngineFixture.h"

namespace quilltest {
namespace {

class QuillctlTest : public EngineTest {};

TEST_F(QuillctlTest, StartCommandMatchAndStop) {
    AddMessage(u"SMS/Inbox", {u"111", u"a"});
    WriteRules({{{u"Reply", u"", u"", u"111", u"AND", u"", u"Busy", u"0"}, 1}});
    ToolResult started = RunQuillctl({"start"});
    EXPECT_EQ(started.exitCode, 0) << started.err;
    EXPECT_NE(started.out.find("in service"), std::string::npos);
    EXPECT_TRUE(WaitUntil([] { return EngineWindowExists(); }));

    ToolResult hidden = RunQuillctl({"command", "HIDE_ALL"});
    EXPECT_EQ(hidden.exitCode, 0) << hidden.err;
    EXPECT_EQ(hidden.out, "1 messages hided successfully.\n");

    ToolResult refreshed = RunQuillctl({"command", "CACHE_REFRESH"});
    EXPECT_EQ(refreshed.exitCode, 0) << refreshed.err;
    EXPECT_EQ(refreshed.out, "");

    ToolResult matched = RunQuillctl({"match", "--from", "Ann <111>", "--text", "hello"});
    EXPECT_EQ(matched.exitCode, 0) << matched.err;
    EXPECT_EQ(matched.out, "Reply|Busy|0|||||||||\n");
    ToolResult none = RunQuillctl({"match", "--from", "222", "--text", "hello"});
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.out, "");

    ToolResult stopped = RunQuillctl({"stop"});
    EXPECT_EQ(stopped.exitCode, 0);
    EXPECT_TRUE(WaitUntil([] { return !EngineWindowExists(); }));
}

TEST_F(QuillctlTest, UnknownWordReportsTheTimeOutWithNonZeroExit) {
    ToolResult result = RunQuillctl({"command", "NO_SUCH"});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_NE(result.err.find("GetMyReply TimeOut!"), std::string::npos) << result.err;
    // The request started the engine, as every sender does.
    EXPECT_TRUE(EngineWindowExists());
}

TEST_F(QuillctlTest, ProfileListsAndSwitchesTheCurrentProfile) {
    WriteRules({{{u"Hide", u"", u"", u"111", u"AND", u""}, 1u << 2}});
    ToolResult listed = RunQuillctl({"profile"});
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_EQ(listed.out, "* 0 General\n  1 Home\n  2 Meeting\n  3 Outdoor\n  4 Sleep\n");
    EXPECT_TRUE(MatchRows(u"111", u"x").empty());

    ToolResult switched = RunQuillctl({"profile", "2"});
    EXPECT_EQ(switched.exitCode, 0) << switched.err;
    EXPECT_EQ(CurrentProfile(), 2u);
    EXPECT_EQ(MatchRows(u"111", u"x"), std::vector<std::u16string>{u"Hide|||||||||||"});
    EXPECT_NE(RunQuillctl({"profile", "7"}).exitCode, 0);
    EXPECT_NE(RunQuillctl({"bogus"}).exitCode, 0);
}

// The desktop switches: on until set off, kept under the product's key, and
// read by the platform at the next bubble or sound.
TEST_F(QuillctlTest, DesktopShowsAndSetsTheSwitches) {
    ToolResult shown = RunQuillctl({"desktop"});
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_EQ(shown.out, "DesktopNotifications on\nDesktopSound on\n");
    EXPECT_TRUE(DesktopNotificationsOn());

    ToolResult off = RunQuillctl({"desktop", "sound", "off"});
    EXPECT_EQ(off.exitCode, 0) << off.err;
    EXPECT_EQ(off.out, "DesktopSound off\n");
    EXPECT_EQ(GetRegistryNum(DESKTOP_SOUND_VALUE), 0u);
    EXPECT_FALSE(DesktopSoundOn());
    EXPECT_EQ(RunQuillctl({"desktop", "notifications", "off"}).out, "DesktopNotifications off\n");
    EXPECT_EQ(RunQuillctl({"desktop", "notifications", "on"}).out, "DesktopNotifications on\n");
    EXPECT_EQ(RunQuillctl({"desktop"}).out, "DesktopNotifications on\nDesktopSound off\n");

    for (const std::vector<std::string>& wrong :
         {std::vector<std::string>{"desktop", "sound"}, {"desktop", "sound", "loud"}, {"desktop", "light", "on"}}) {
        EXPECT_EQ(RunQuillctl(wrong).exitCode, 2);
    }
    EXPECT_FALSE(DesktopSoundOn());
}

}  // namespace
}  // namespace quilltest
