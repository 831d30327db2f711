// A test program that dies, even by SIGKILL, leaves no process of its
// devices behind: the engine its device started on its own (detached, no
// child of the test program) ends with it.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "testsupport/ChildProcess.h"
#include "testsupport/DeviceProcesses.h"
#include "testsupport/TestDevice.h"

namespace quilltest {
namespace {

class TestProgramEndTest : public DeviceTest {};

TEST_F(TestProgramEndTest, AKilledTestProgramLeavesNoProcessOfItsDevice) {
    std::filesystem::path output = device_.Root() / "owner.out";
    ChildProcess owner(TestProgramDir() / "device_owner", {output.string()});
    std::filesystem::path root;
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::ifstream(output) >> root;
            return !root.empty() && !DeviceProcesses(root, "quillrun").empty();
        },
        std::chrono::seconds(20)))
        << "the program's engine did not come up";
    ASSERT_TRUE(std::filesystem::exists(root));

    ASSERT_EQ(::kill(owner.Pid(), SIGKILL), 0);
    EXPECT_EQ(owner.WaitExit(), -SIGKILL);
    EXPECT_TRUE(WaitUntil([&] { return DeviceProcesses(root, "quillrun").empty(); })) << "its engine runs on";
    EXPECT_TRUE(WaitUntil([&] { return !std::filesystem::exists(root); })) << "its device is left: " << root;
    EndDeviceProcesses(root, "quillrun", 0);
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

}  // namespace
}  // namespace quilltest
