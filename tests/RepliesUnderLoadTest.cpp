// Many receivers at once while the engine is killed twice: every message
// ends where its rules say, or, when its receive reported a failure, stays
// in the inbox; no message gets another message's rule answer.
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "tests/PhoneFixture.h"

namespace quilltest {
namespace {

using namespace std::chrono_literals;

class RepliesUnderLoadTest : public PhoneTest {};

TEST_F(RepliesUnderLoadTest, EveryMessageGetsItsOwnRulesAnswer) {
    // Sender 1 is hidden, sender 2 has no rule, sender 3 is stored in SMS/Three.
    WriteRules({{{u"Hide", u"", u"", u"+3611", u"AND", u""}, 1},
                {{u"Store", u"", u"", u"+3633", u"AND", u"", u"SMS/Three", u"Immediately after receive"}, 1}});
    Control(u"CACHE_REFRESH");

    // Fewer than the 2,000 receives from 50 receivers that first showed the
    // fault: with the rule rows the engine posts, the mailbox's ring of 51
    // slots still wraps several times over while 20 receivers wait on it.
    constexpr int kReceivers = 20;
    constexpr int kEach = 8;
    std::filesystem::path results = device_.Root() / "results";
    std::filesystem::create_directories(results);
    std::vector<std::unique_ptr<ChildProcess>> receivers;
    for (int r = 0; r < kReceivers; ++r) {
        // Each line: the text, then the exit code of its receive.
        std::string script =
            "i=0; while [ $i -lt " + std::to_string(kEach) + " ]; do s=$(( (i + $1) % 3 + 1 )); "
            "t=\"m$1-$i-$s\"; \"$0\" receive --from \"+36$s$s\" --text \"$t\" >/dev/null 2>&1; "
            "echo \"$t $?\" >>\"$2\"; i=$((i + 1)); done";
        receivers.push_back(std::make_unique<ChildProcess>(
            "/bin/sh", std::vector<std::string>{"-c", script, (ProgramDir() / "quillphone").string(),
                                                std::to_string(r), (results / std::to_string(r)).string()}));
    }
    // Kill the engine twice while the receivers run, after a quarter and after
    // half of the receives have ended (receives are too quick for a fixed
    // pause to land inside the run); the next request starts a new engine.
    auto receivesDone = [&] {
        int lines = 0;
        for (int r = 0; r < kReceivers; ++r) {
            std::ifstream in(results / std::to_string(r));
            lines += static_cast<int>(std::count(std::istreambuf_iterator<char>(in), {}, '\n'));
        }
        return lines;
    };
    for (int quarter = 1; quarter <= 2; ++quarter) {
        // Twenty files read every few milliseconds would take the processor
        // from the receives they count.
        ASSERT_TRUE(WaitUntil([&] { return receivesDone() >= quarter * kReceivers * kEach / 4; }, 10s, 10ms));
        ASSERT_TRUE(WaitUntil([&] { return !EnginePids().empty(); }));
        for (pid_t pid : EnginePids()) ::kill(pid, SIGKILL);
        // The kill landed among the receives, with more of them to come.
        EXPECT_LT(receivesDone(), kReceivers * kEach);
    }
    for (auto& receiver : receivers) EXPECT_EQ(receiver->WaitExit(120s), std::optional<int>(0));

    std::map<std::string, int> exitCodes;
    for (int r = 0; r < kReceivers; ++r) {
        std::ifstream in(results / std::to_string(r));
        std::string text;
        int code = 0;
        while (in >> text >> code) exitCodes[text] = code;
    }
    ASSERT_EQ(exitCodes.size(), static_cast<std::size_t>(kReceivers * kEach));
    std::map<std::string, std::vector<std::string>> foldersOf;
    for (const JsonObject& message : PhoneArray({"list"})) {
        foldersOf[message.at("text").value_or("")].push_back(message.at("folder").value_or(""));
    }
    int failed = 0;
    for (const auto& [text, code] : exitCodes) {
        SCOPED_TRACE(text);
        char sender = text.back();
        std::string expected = code != 0 || sender == '2' ? "SMS/Inbox"
                               : sender == '1'           ? "Hided/SMS/Inbox"
                                                         : "SMS/Three";
        // A receive that failed leaves the message in the inbox, as the phone keeps it.
        if (code != 0) ++failed;
        EXPECT_EQ(foldersOf[text], std::vector<std::string>{expected}) << "exit code " << code;
    }
    // The kills cost a few receives at most.
    EXPECT_LT(failed, kReceivers * kEach / 4);
}

}  // namespace
}  // namespace quilltest
