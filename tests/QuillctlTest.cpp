// quillctl: the engine's commands, matches and profiles from the command line.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "foundation/settings.h"
#include "platform/FileSystem.h"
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

TEST_F(QuillctlTest, FirstMatchOnANewDeviceMakesTheDefaultsAtOnce) {
    std::filesystem::remove(platform::HostPath(OutputDir() + u"\\Settings\\Rules.dat"));
    std::filesystem::remove(platform::HostPath(OutputDir() + u"\\Settings\\Profiles.dat"));
    auto start = std::chrono::steady_clock::now();
    ToolResult matched = RunQuillctl({"match", "--from", "111", "--text", "hello"});
    EXPECT_EQ(matched.exitCode, 0) << matched.err;
    EXPECT_EQ(matched.out, "");
    ToolResult refreshed = RunQuillctl({"command", "CACHE_REFRESH"});  // still without a rule file
    EXPECT_EQ(refreshed.exitCode, 0) << refreshed.err;
    auto took = std::chrono::steady_clock::now() - start;
    // A wait for a missing file costs three seconds each time; without one
    // both answers come within the engine's start.
    EXPECT_LT(took, std::chrono::seconds(2));
    EXPECT_EQ(RunQuillctl({"profile"}).out, "* 0 General\n  1 Home\n  2 Meeting\n  3 Outdoor\n  4 Sleep\n");
}

}  // namespace
}  // namespace quilltest
