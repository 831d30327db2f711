// Into and out of service: the rule client's registration through its
// library, and the restart of the messaging application that makes the
// transport take it up.
#include "foundation/settings.h"
#include "platform/FailureInjection.h"
#include "platform/Registry.h"
#include "platform/Window.h"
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

class RuleClientServiceTest : public DeviceTest {
protected:
    void SetUp() override { ASSERT_TRUE(phone::SetUpFactoryDevice(TestProgramDir())); }
    // The messaging application ends on the WM_DESTROY it was sent.
    void TearDown() override { EXPECT_TRUE(WaitUntil([] { return !MessagingWindow(); })); }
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
