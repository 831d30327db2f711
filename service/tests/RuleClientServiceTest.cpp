// Into and out of service: the rule client's registration through its
// library, and the restart of the messaging application that makes the
// transport take it up.
#include <signal.h>

#include <filesystem>
#include <fstream>

#include "foundation/Startup.h"
#include "platform/base/FailureInjection.h"
#include "platform/device/Registry.h"
#include "platform/windows/Window.h"
#include "service/RuleClientService.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/TestDevice.h"
#include "tools/phone/FactorySetup.h"

namespace quilltest {
namespace {

constexpr char16_t kRulesKey[] = u"\\Software\\Microsoft\\Inbox\\Svc\\SMS\\Rules";
constexpr char16_t kClassText[] = u"{3ABABABE-BABA-BABA-BABA-BABABABABABA}";

bool InTransportList() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRulesKey, &key) != ERROR_SUCCESS) return false;
    DWORD type = 0;
    DWORD size = 0;
    bool found = RegQueryValueExW(key, kClassText, &type, nullptr, &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return found;
}

bool MessagingWindow() { return FindWindowW(MESSAGING_WINDOW_CLASS, nullptr) != nullptr; }

// The messaging applications running on this device (started by the shell,
// so no children of the test), found by their program and their device.
std::vector<pid_t> MessagingProcesses(const std::filesystem::path& device) {
    std::vector<pid_t> found;
    std::string marker = "QUILLMOOR_DEVICE=" + device.string();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code ignored;
        if (std::filesystem::read_symlink(entry.path() / "exe", ignored).filename() != "quilltmail") continue;
        std::ifstream environ(entry.path() / "environ", std::ios::binary);
        std::string variable;
        while (std::getline(environ, variable, '\0')) {
            if (variable == marker) found.push_back(static_cast<pid_t>(std::stoi(name)));
        }
    }
    return found;
}

class RuleClientServiceTest : public DeviceTest {
protected:
    void SetUp() override { ASSERT_TRUE(phone::SetUpFactoryDevice(TestProgramDir())); }
    // Every messaging application started ends on the WM_DESTROY it was
    // sent; none is left behind (those that are fail the test and are ended).
    void TearDown() override {
        EXPECT_TRUE(WaitUntil([&] { return MessagingProcesses(device_.Root()).empty(); }, std::chrono::seconds(5)));
        for (pid_t pid : MessagingProcesses(device_.Root())) ::kill(pid, SIGKILL);
    }
};

TEST_F(RuleClientServiceTest, StartAndStopRegisterAndRestartTheMessagingApplication) {
    StartRuleClient();
    EXPECT_TRUE(RuleClientRegistered());
    EXPECT_TRUE(InTransportList());
    EXPECT_TRUE(WaitUntil([] { return !MessagingWindow(); }));

    StopRuleClient();
    EXPECT_FALSE(RuleClientRegistered());
    EXPECT_FALSE(InTransportList());
    EXPECT_TRUE(WaitUntil([] { return !MessagingWindow(); }));
    StopRuleClient();
    EXPECT_FALSE(RuleClientRegistered());
    // Again in the same process, as the organizer's "Startup DLL" after its
    // "Shutdown DLL".
    StartRuleClient();
    EXPECT_TRUE(RuleClientRegistered());
    EXPECT_TRUE(InTransportList());
}

TEST_F(RuleClientServiceTest, RunningMessagingApplicationIsEnded) {
    ChildProcess running(TestProgramDir() / "quilltmail", {});
    ASSERT_TRUE(WaitUntil([] { return MessagingWindow(); }));
    RestartInbox();
    EXPECT_EQ(running.WaitExit(), 0);
}

TEST_F(RuleClientServiceTest, MissingLibraryStillRestartsTheMessagingApplication) {
    platform::FailCall("LoadLibraryW");
    ChildProcess running(TestProgramDir() / "quilltmail", {});
    ASSERT_TRUE(WaitUntil([] { return MessagingWindow(); }));
    StartRuleClient();
    EXPECT_FALSE(RuleClientRegistered());
    EXPECT_EQ(running.WaitExit(), 0);
}

TEST_F(RuleClientServiceTest, PrepareSettingsRegistersOnlyWhenMissing) {
    InstallRuleClientServiceHook();
    PrepareSettings();
    EXPECT_TRUE(RuleClientRegistered());
    // Registered already: the library is not loaded again.
    platform::ClearFailures();
    PrepareSettings();
    EXPECT_EQ(platform::CallCount("LoadLibraryW"), 0u);
}

}  // namespace
}  // namespace quilltest
