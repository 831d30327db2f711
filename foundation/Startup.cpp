#include "foundation/Startup.h"

#include <string>

#include "foundation/DataFiles.h"
#include "foundation/Settings.h"

namespace {

ServiceHooks installedHooks;

}  // namespace

void SetServiceHooks(const ServiceHooks& hooks) { installedHooks = hooks; }

void PrepareSettings() {
    if (OutputDir().empty()) SetRegistryStr(u"OutputDir", GetInstallDir());
    SetRegistryStr(u"EnginePath", GetInstallDir() + u"\\quillrun.exe");
    if (installedHooks.startEngineIfMissing) installedHooks.startEngineIfMissing();
    if (installedHooks.registerRuleClientIfMissing) installedHooks.registerRuleClientIfMissing();
    std::u16string output = OutputDir();
    for (const char16_t* directory : {u"Settings", u"smsBackup", u"smsExport"}) {
        MyCreateDir(output, directory, u"");
    }
}
