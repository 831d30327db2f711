// The runtime directory lives as long as some program of the device runs:
// the test itself uses none of the device's windows or locks, so the
// programs it starts are the only ones that hold the directory.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/device/Device.h"
#include "platform/windows/Window.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/DeviceProcesses.h"
#include "testsupport/TestDevice.h"
#include "tools/phone/NewMessageNotifier.h"

namespace quilltest {
namespace {

class RuntimeDirLifetimeTest : public DeviceTest {
protected:
    ToolResult Run(const std::string& tool, const std::vector<std::string>& arguments) {
        return RunTool(TestProgramDir() / tool, arguments, device_.Root());
    }
    bool EngineRuns() { return !DeviceProcesses(device_.Root(), "quillrun").empty(); }
    bool NotifierRuns() {
        for (pid_t pid : DeviceProcesses(device_.Root(), "quillphone")) {
            std::ifstream commandLine("/proc/" + std::to_string(pid) + "/cmdline");
            std::string words((std::istreambuf_iterator<char>(commandLine)), std::istreambuf_iterator<char>());
            if (words.find(std::string(phone::kNotifierCommand) + '\0') != std::string::npos) return true;
        }
        return false;
    }
    // Closes the program of a window as a program of the device does, from
    // a child that ends normally: the test itself stays out of the
    // directory. The child's exit handlers give up its share of the
    // directory, which looking for the window made or joined; ended without
    // them, a child that comes after the last program has left makes the
    // directory again and leaves it behind. Whether a window of that class
    // was there and took it.
    bool CloseWindowOf(const char16_t* windowClass) {
        std::fflush(nullptr);
        pid_t child = ::fork();
        if (child == 0) {
            HWND window = FindWindowW(windowClass, nullptr);
            std::exit(window != nullptr && SendMessageW(window, WM_CLOSE, 0, 0) == 0 ? 0 : 1);
        }
        int status = -1;
        if (::waitpid(child, &status, 0) != child) return false;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    void CloseNotifier() { EXPECT_TRUE(CloseWindowOf(phone::kNotifierWindowClass)); }
    // The messaging application runs on after quillctl stop, as the phone's
    // own program does; the organizer's restart in the stop ends it and its
    // successor comes up a moment later. Closed, it ends for good.
    void CloseMessaging() {
        EXPECT_TRUE(WaitUntil([&] {
            if (DeviceProcesses(device_.Root(), "quilltmail").empty()) return true;
            CloseWindowOf(u"Inbox.MainWnd");
            return false;
        }));
    }
    void TearDown() override {
        EndDeviceProcesses(device_.Root(), "quillrun", 0);
        EndDeviceProcesses(device_.Root(), "quillphone", 0);
        EndDeviceProcesses(device_.Root(), "quilltmail", 0);
    }
};

TEST_F(RuntimeDirLifetimeTest, TheLastProgramToEndRemovesIt) {
    std::filesystem::path runtime = platform::RuntimeDirPath();
    ASSERT_EQ(Run("quillphone", {"install"}).exitCode, 0);
    ToolResult started = Run("quillctl", {"start"});
    ASSERT_EQ(started.exitCode, 0) << started.err;
    ASSERT_TRUE(WaitUntil([&] { return EngineRuns(); }));

    // quillctl has ended; the engine still holds the directory, and reaching
    // it still works.
    EXPECT_TRUE(std::filesystem::exists(runtime));
    ToolResult answered = Run("quillctl", {"command", "HIDE_ALL"});
    EXPECT_EQ(answered.exitCode, 0) << answered.err;
    EXPECT_EQ(answered.out, "0 messages hided successfully.\n");

    EXPECT_EQ(Run("quillctl", {"stop"}).exitCode, 0);
    EXPECT_TRUE(WaitUntil([&] { return !EngineRuns(); }));
    CloseMessaging();
    EXPECT_TRUE(WaitUntil([&] { return !std::filesystem::exists(runtime); }))
        << "left: " << runtime;

    // The next program makes it again.
    ToolResult again = Run("quillctl", {"command", "HIDE_ALL"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_TRUE(WaitUntil([&] { return EngineRuns(); }));
    EXPECT_TRUE(std::filesystem::exists(runtime));
    EXPECT_EQ(Run("quillctl", {"stop"}).exitCode, 0);
    CloseMessaging();
    EXPECT_TRUE(WaitUntil([&] { return !std::filesystem::exists(runtime); }));
}

TEST_F(RuntimeDirLifetimeTest, ARefusedDirectoryLeavesTheSystemInService) {
    // Its name made first and left open to others, as another user of the
    // machine can: every program of the device moves to one place beside it.
    std::filesystem::path predictable = platform::RuntimeDirPath();
    ASSERT_EQ(::mkdir(predictable.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(predictable.c_str(), 0777), 0);
    ASSERT_EQ(Run("quillphone", {"install"}).exitCode, 0);
    ToolResult started = Run("quillctl", {"start"});
    ASSERT_EQ(started.exitCode, 0) << started.err;
    ASSERT_TRUE(WaitUntil([&] { return EngineRuns(); }));
    ToolResult received = Run("quillphone", {"receive", "--from", "+3611", "--text", "hello"});
    EXPECT_EQ(received.exitCode, 0) << received.err;
    std::filesystem::path place = platform::RuntimeDirPath();
    EXPECT_NE(place, predictable);
    EXPECT_TRUE(std::filesystem::exists(place));
    EXPECT_EQ(DeviceProcesses(device_.Root(), "quillrun").size(), 1u) << "the programs met in one place";

    // The received message's bubble keeps the phone's notifier running
    // after the engine has stopped, and with it the place. Once the last
    // program ended, the place goes, and the next programs make a new one
    // (the refused directory is still there).
    EXPECT_EQ(Run("quillctl", {"stop"}).exitCode, 0);
    EXPECT_TRUE(WaitUntil([&] { return !EngineRuns(); }));
    ASSERT_TRUE(NotifierRuns());
    EXPECT_TRUE(std::filesystem::exists(place));
    CloseMessaging();
    CloseNotifier();
    EXPECT_TRUE(WaitUntil([&] { return !NotifierRuns(); }));
    EXPECT_TRUE(WaitUntil([&] { return !std::filesystem::exists(place); })) << "left: " << place;
    ToolResult again = Run("quillphone", {"receive", "--from", "+3611", "--text", "again"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(Run("quillctl", {"stop"}).exitCode, 0);
    CloseMessaging();
    CloseNotifier();
    std::filesystem::remove_all(predictable);
}

}  // namespace
}  // namespace quilltest
