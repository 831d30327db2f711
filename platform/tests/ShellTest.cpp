#include "platform/Shell.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <future>

#include "platform/FailureInjection.h"
#include "platform/FileSystem.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/TestDevice.h"

namespace {

using namespace std::chrono_literals;

class ShellTest : public quilltest::DeviceTest {
protected:
    void SetUp() override {
        std::filesystem::path dir = platform::FileSystemRoot() / "Program Files" / "Quillmoor";
        std::filesystem::create_directories(dir);
        // The probe writes its process id, then waits for the release file.
        script_ = dir / "probe.sh";
        std::ofstream(script_) << "#!/bin/sh\n"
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

    static BOOL Start(const char16_t* phonePath) {
        SHELLEXECUTEINFO info;
        info.cbSize = sizeof info;
        info.lpFile = phonePath;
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
