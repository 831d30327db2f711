/*
 * Puts a device into service for a benchmark and takes it out again. BringIntoService works in a
 * fixed order: programs, settings and directories, then the data files, then the engine, and the
 * rule client last. A missing engine window or an unopened settings file ends the program.
 */
#include "bench/support/BenchSettings.h"

#include <cstdio>
#include <cstdlib>

#include "bench/BenchDevice.h"
#include "foundation/DataFiles.h"
#include "foundation/EngineProtocol.h"
#include "foundation/Mailbox.h"
#include "foundation/Settings.h"
#include "foundation/Startup.h"
#include "platform/base/Utf.h"
#include "platform/windows/Window.h"
#include "service/RuleClientService.h"
#include "testsupport/ChildProcess.h"
#include "tools/device/DeviceInstall.h"

namespace quillbench {

void WriteSettingsFile(std::u16string_view name, const std::string& content) {
    MyCreateDir(OutputDir(), u"Settings", u"");
    // Mode `w` replaces earlier content, so a benchmark can write its own Rules.dat over the one
    // from BringIntoService.
    OwnedFile file = MyCreateFile(OutputDir(), u"Settings", u"", name, u"w");
    if (!file) EndWithFailure("writing the settings file " + platform::ToUtf8(name));
    std::fwrite(content.data(), 1, content.size(), file.get());
}

void WriteProfilesAndRules(const std::string& rules) {
    WriteSettingsFile(u"Profiles.dat", "General\nHome\nMeeting\nOutdoor\nSleep\n");
    WriteSettingsFile(u"Rules.dat", rules);
}

// A benchmark running from build/x/bench gets build/x/bin.
std::filesystem::path ProgramDir() { return devicetools::RunningProgramDir().parent_path() / "bin"; }

void BringIntoService(const std::string& rules) {
    devicetools::InstallPrograms(ProgramDir());
    WriteInstallationSettings();
    CreateDataDirectories();
    WriteProfilesAndRules(rules);
    StartEngine();
    // Waits for the window, so the rule client starts only once the engine can be found.
    if (!quilltest::WaitUntil([] { return FindWindowW(ENGINE_WINDOW_CLASS, ENGINE_WINDOW_TITLE) != nullptr; })) {
        EndWithFailure("starting the engine", "its window did not come");
    }
    StartRuleClient();
}

void LeaveService() {
    StopEngine();
    StopRuleClient();
}

}  // namespace quillbench
