// The runtime directory lives as long as some program of the device runs:
// the test itself uses none of the device's windows or locks, so the
// programs it starts are the only ones that hold the directory.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/device/Device.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/DeviceProcesses.h"
#include "testsupport/TestDevice.h"

namespace quilltest {
namespace {

class RuntimeDirLifetimeTest : public DeviceTest {
protected:
    ToolResult Run(const std::string& tool, const std::vector<std::string>& arguments) {
        return RunTool(TestProgramDir() / tool, arguments, device_.Root());
    }
    bool EngineRuns() { return !DeviceProcesses(device_.Root(), "quillrun").empty(); }
    void TearDown() override { EndDeviceProcesses(device_.Root(), "quillrun", 0); }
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
    EXPECT_TRUE(WaitUntil([&] { return !std::filesystem::exists(runtime); }))
        << "left: " << runtime;

    // The next program makes it again.
    ToolResult again = Run("quillctl", {"command", "HIDE_ALL"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_TRUE(WaitUntil([&] { return EngineRuns(); }));
    EXPECT_TRUE(std::filesystem::exists(runtime));
    EXPECT_EQ(Run("quillctl", {"stop"}).exitCode, 0);
    EXPECT_TRUE(WaitUntil([&] { return !std::filesystem::exists(runtime); }));
}

}  // namespace
}  // namespace quilltest
