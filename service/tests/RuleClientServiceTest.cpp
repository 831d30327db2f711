// Into and out of service: the rule client's registration through its
// library, and the restart of the messaging application that makes the
// transport take it up.
#include <signal.h>

#include <filesystem>
#include <fstream>

#include "foundation/EngineProtocol.h"
#include "foundation/Mailbox.h"
#include "foundation/Settings.h"
#include "platform/base/FailureInjection.h"
#include "platform/device/FileSystem.h"
#include "platform/device/Registry.h"
#include "platform/windows/Window.h"
#include "service/PrepareSettings.h"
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

// Ends the device's messaging applications for good: killed, one starts no
// successor, and one that it started just before is found by the next look.
bool EndMessagingForGood(const std::filesystem::path& device) {
    return WaitUntil([&] {
               std::vector<pid_t> running = MessagingProcesses(device);
               for (pid_t pid : running) ::kill(pid, SIGKILL);
               return running.empty();
           }) &&
           WaitUntil([] { return !MessagingWindow(); });
}

class RuleClientServiceTest : public DeviceTest {
protected:
    void SetUp() override { ASSERT_TRUE(phone::SetUpFactoryDevice(TestProgramDir())); }
    // A messaging application that the device ends with WM_DESTROY starts
    // its successor, so one is left running after each restart; none may
    // outlive the test.
    void TearDown() override { EXPECT_TRUE(EndMessagingForGood(device_.Root())); }
};

TEST_F(RuleClientServiceTest, StartAndStopRegisterAndRestartTheMessagingApplication) {
    StartRuleClient();
    EXPECT_TRUE(RuleClientRegistered());
    EXPECT_TRUE(InTransportList());
    // The restart leaves the messaging application running.
    EXPECT_TRUE(WaitUntil([&] { return MessagingWindow() && MessagingProcesses(device_.Root()).size() == 1; }));

    StopRuleClient();
    EXPECT_FALSE(RuleClientRegistered());
    EXPECT_FALSE(InTransportList());
    EXPECT_TRUE(WaitUntil([&] { return MessagingWindow() && MessagingProcesses(device_.Root()).size() == 1; }));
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

// Each start of the organizer or of "quillctl start" brings into service
// only what is missing. Every program start is failed, so that no engine or
// messaging application runs; the shell's asks count the starts.
TEST_F(RuleClientServiceTest, PrepareSettingsStartsAndRegistersOnlyWhatIsMissing) {
    struct Case {
        const char* name;
        bool engineRuns;
        bool registered;
        std::uint32_t starts;  // the engine's and the messaging application's
    } cases[] = {
        {"nothing in service", false, false, 2},
        {"rule client registered", false, true, 1},
        {"engine running", true, false, 1},
        {"both in service", true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.registered) {
            StartRuleClient();
        } else {
            StopRuleClient();
        }
        ASSERT_TRUE(EndMessagingForGood(device_.Root()));
        HWND engine = c.engineRuns ? CreateWindowW(ENGINE_WINDOW_CLASS, ENGINE_WINDOW_TITLE,
                                                   [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; })
                                   : nullptr;
        ASSERT_EQ(engine != nullptr, c.engineRuns);
        platform::ClearFailures();
        platform::FailCall("ShellExecuteEx", 0, platform::kForever);
        PrepareSettings();
        EXPECT_EQ(platform::CallCount("ShellExecuteEx"), c.starts);
        // Registered already: the library is not loaded again.
        EXPECT_EQ(platform::CallCount("LoadLibraryW"), c.registered ? 0u : 1u);
        EXPECT_TRUE(RuleClientRegistered());
        EXPECT_EQ(EnginePath(), GetInstallDir() + u"\\quillrun.exe");
        EXPECT_EQ(GetFileAttributesW(OutputDir() + u"\\smsExport"), FILE_ATTRIBUTE_DIRECTORY);
        platform::ClearFailures();
        if (engine != nullptr) DestroyWindow(engine);
    }
}

}  // namespace
}  // namespace quilltest
