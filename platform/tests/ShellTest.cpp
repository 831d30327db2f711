#include "platform/shell/Shell.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <future>

#include "platform/base/FailureInjection.h"
#include "platform/base/Json.h"
#include "platform/device/FileSystem.h"
#include "platform/device/ProgramStart.h"
#include "platform/device/ShellJournal.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/TestDevice.h"

namespace {

using namespace std::chrono_literals;

class ShellTest : public quilltest::DeviceTest {
protected:
    void SetUp() override {
        std::filesystem::path dir = platform::FileSystemRoot() / "Program Files" / "Quillmoor";
        std::filesystem::create_directories(dir);
        // The probe notes where its standard streams lead and writes to its
        // error output, then writes its process id and waits for the release file.
        script_ = dir / "probe.sh";
        std::ofstream(script_) << "#!/bin/sh\n"
                                  "streams=\"$(readlink /proc/$$/fd/0) $(readlink /proc/$$/fd/1) $(readlink /proc/$$/fd/2)\"\n"
                                  "printf '%s\\n' $streams > \"$QUILLMOOR_DEVICE/probe.fds\"\n"
                                  "echo probe reports >&2\n"
                                  "echo \"$QUILLMOOR_SHOW_STATE\" > \"$QUILLMOOR_DEVICE/probe.show\"\n"
                                  "echo $$ > \"$QUILLMOOR_DEVICE/probe.pid.tmp\"\n"
                                  "mv \"$QUILLMOOR_DEVICE/probe.pid.tmp\" \"$QUILLMOOR_DEVICE/probe.pid\"\n"
                                  "while [ ! -e \"$QUILLMOOR_DEVICE/release\" ]; do sleep 0.01; done\n";
        ::chmod(script_.c_str(), 0700);
    }

    void TearDown() override {
        if (pid_ > 0) ::kill(pid_, SIGKILL);
    }

    // The probe's process id once it has written it.
    pid_t WaitForProbe() {
        std::filesystem::path file = device_.Root() / "probe.pid";
        quilltest::WaitUntil([&] { return std::filesystem::exists(file); });
        std::ifstream(file) >> pid_;
        return pid_;
    }

    static BOOL Start(const char16_t* phonePath, int showState = SW_SHOW) {
        SHELLEXECUTEINFO info;
        info.cbSize = sizeof info;
        info.lpFile = phonePath;
        info.nShow = showState;
        return ShellExecuteEx(&info);
    }

    std::filesystem::path script_;
    pid_t pid_ = -1;
};

// Whether the process is gone, a zombie counting as present.
bool Gone(pid_t pid) { return !std::filesystem::exists("/proc/" + std::to_string(pid)); }

TEST_F(ShellTest, StartsTheMappedProgramDetachedAndReturnsAtOnce) {
    // The phone path's letter case differs from the host's, as on the phone.
    auto started = std::async(std::launch::async, [] { return Start(u"\\program files\\QUILLMOOR\\Probe.sh"); });
    ASSERT_EQ(started.wait_for(10s), std::future_status::ready) << "ShellExecuteEx waited for the program";
    ASSERT_EQ(started.get(), TRUE);
    pid_t pid = WaitForProbe();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(::getsid(pid), pid) << "the program runs in a session of its own";
    EXPECT_NE(::getsid(pid), ::getsid(0));

    std::ofstream(device_.Root() / "release") << "go";
    EXPECT_TRUE(quilltest::WaitUntil([&] { return Gone(pid); })) << "the ended program was left a zombie";
    pid_ = -1;
}

// The started program holds none of its starter's streams: a pipe that reads
// the starter ends when the starter does. Its error output is kept in the log.
TEST_F(ShellTest, TheProgramGetsNoneOfTheStartersStreamsAndLogsItsErrors) {
    std::filesystem::path log = device_.Root() / "shell" / "programs.log";
    std::filesystem::create_directories(log.parent_path());
    std::ofstream(log) << "earlier\n";
    int output[2];
    ASSERT_EQ(::pipe(output), 0);
    int savedOut = ::dup(1);
    int savedErr = ::dup(2);
    ::dup2(output[1], 1);
    ::dup2(output[1], 2);
    ::close(output[1]);
    BOOL started = Start(u"\\Program Files\\Quillmoor\\probe.sh");
    ::dup2(savedOut, 1);
    ::dup2(savedErr, 2);
    ::close(savedOut);
    ::close(savedErr);
    ASSERT_EQ(started, TRUE);
    ASSERT_GT(WaitForProbe(), 0);

    // With the program still running, the pipe's last writer is gone.
    pollfd ended{output[0], POLLIN, 0};
    ASSERT_EQ(::poll(&ended, 1, 10000), 1) << "the program holds the starter's output open";
    char byte;
    EXPECT_EQ(::read(output[0], &byte, 1), 0) << "the program wrote to the starter's output";
    ::close(output[0]);
    std::ifstream fds(device_.Root() / "probe.fds");
    std::string in, out, err;
    std::getline(fds, in);
    std::getline(fds, out);
    std::getline(fds, err);
    EXPECT_EQ(in, "/dev/null");
    EXPECT_EQ(out, "/dev/null");
    EXPECT_EQ(std::filesystem::path(err), std::filesystem::canonical(log));
    std::ifstream logged(log);
    std::string text((std::istreambuf_iterator<char>(logged)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "earlier\nprobe reports\n") << "the log is appended to";

    std::ofstream(device_.Root() / "release") << "go";
    EXPECT_TRUE(quilltest::WaitUntil([&] { return Gone(pid_); }));
    pid_ = -1;
}

// The started program learns the show state it was started with; one that
// the shell did not start shows its window, and what a started program
// starts in turn does not inherit its starter's show state.
TEST_F(ShellTest, TheStartedProgramFindsItsShowState) {
    ::setenv("QUILLMOOR_SHOW_STATE", "7", 1);
    EXPECT_EQ(StartupShowState(), 7);
    EXPECT_EQ(std::getenv("QUILLMOOR_SHOW_STATE"), nullptr) << "the show state is left for the programs it starts";
    EXPECT_EQ(StartupShowState(), 7);
    for (int showState : {SW_HIDE, SW_SHOW}) {
        std::filesystem::remove(device_.Root() / "probe.pid");
        ASSERT_EQ(Start(u"\\Program Files\\Quillmoor\\probe.sh", showState), TRUE);
        ASSERT_GT(WaitForProbe(), 0);
        std::string noted;
        std::ifstream(device_.Root() / "probe.show") >> noted;
        EXPECT_EQ(noted, std::to_string(showState));
        std::ofstream(device_.Root() / "release") << "go";
        EXPECT_TRUE(quilltest::WaitUntil([&] { return Gone(pid_); }));
        std::filesystem::remove(device_.Root() / "release");
        pid_ = -1;
    }
}

// The parameters reach the program as its arguments, split as the shell
// splits them, and every start is in the journal of started programs.
TEST_F(ShellTest, ParametersBecomeArgumentsAndStartsAreJournaled) {
    std::filesystem::path echo = script_.parent_path() / "args.sh";
    std::ofstream(echo) << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$QUILLMOOR_DEVICE/args.tmp\"\n"
                           "mv \"$QUILLMOOR_DEVICE/args.tmp\" \"$QUILLMOOR_DEVICE/args\"\n";
    ::chmod(echo.c_str(), 0700);
    SHELLEXECUTEINFO info;
    info.cbSize = sizeof info;
    info.lpFile = u"\\Program Files\\Quillmoor\\args.sh";
    info.lpParameters = u"--compose \"Anna +36 1\"  x";
    ASSERT_EQ(ShellExecuteEx(&info), TRUE);
    std::filesystem::path args = device_.Root() / "args";
    ASSERT_TRUE(quilltest::WaitUntil([&] { return std::filesystem::exists(args); }));
    std::string text;
    std::getline(std::ifstream(args), text);
    EXPECT_EQ(text, "[--compose][Anna +36 1][x]");
    std::vector<std::string> started = platform::ReadJournalLines(kStartedProgramsJournal);
    ASSERT_EQ(started.size(), 1u);
    std::optional<platform::Json> line = platform::ParseJson(started[0]);
    ASSERT_TRUE(line) << started[0];
    EXPECT_EQ((*line)["file"], "\\Program Files\\Quillmoor\\args.sh");
    EXPECT_EQ((*line)["parameters"], "--compose \"Anna +36 1\"  x");
    // A start that fails is not journaled.
    EXPECT_EQ(Start(u"\\Program Files\\Quillmoor\\missing.exe"), FALSE);
    EXPECT_EQ(platform::ReadJournalLines(kStartedProgramsJournal).size(), 1u);
}

TEST(SplitParametersTest, BlanksSeparateAndQuotesKeepThemInside) {
    struct Case {
        const char* parameters;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"--compose +3630111", {"--compose", "+3630111"}},
        {" a \t b ", {"a", "b"}},
        {"\"two words\" x", {"two words", "x"}},
        {"\"\"", {""}},
        {"say\\\"hi\\\"", {"say\"hi\""}},
        {"half\"open quote", {"halfopen quote"}},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::SplitParameters(c.parameters), c.arguments) << c.parameters;
}

TEST_F(ShellTest, RefusesWhatCannotBeStarted) {
    std::filesystem::path plain = script_.parent_path() / "plain.txt";
    std::ofstream(plain) << "not a program";
    SHELLEXECUTEINFO wrongSize;
    wrongSize.cbSize = 60;
    wrongSize.lpFile = u"\\Program Files\\Quillmoor\\probe.sh";
    SHELLEXECUTEINFO noFile;
    noFile.cbSize = sizeof noFile;

    EXPECT_EQ(Start(u"\\Program Files\\Quillmoor\\missing.exe"), FALSE);
    EXPECT_EQ(Start(u"\\Program Files\\Quillmoor\\plain.txt"), FALSE);
    EXPECT_EQ(Start(u""), FALSE);
    EXPECT_EQ(ShellExecuteEx(&noFile), FALSE);
    EXPECT_EQ(ShellExecuteEx(&wrongSize), FALSE);
    EXPECT_EQ(ShellExecuteEx(nullptr), FALSE);
    platform::FailCall("ShellExecuteEx");
    EXPECT_EQ(Start(u"\\Program Files\\Quillmoor\\probe.sh"), FALSE);
    EXPECT_FALSE(std::filesystem::exists(device_.Root() / "probe.pid"));
}

}  // namespace
