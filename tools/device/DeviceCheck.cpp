/*
 * Answers whether a device exists and whether the programs are on it, and reports the first thing
 * missing. RequireInstalled runs RequireDevice first, because reading the registry would open a
 * device that is not there.
 */
#include "tools/device/DeviceCheck.h"

#include "platform/device/Device.h"
#include "platform/device/Registry.h"
#include "tools/device/ToolErrors.h"

namespace devicetools {

bool RequireDevice(const char* program) {
    if (platform::DeviceExists()) return true;
    ReportError(program, "no device at " + platform::DeviceRootPath().string() + ": run quillphone install", 1);
    return false;
}

bool ProgramsInstalled() {
    std::u16string installDir;
    // An InstallDir that is present but empty counts as not installed.
    return platform::ReadRegistryText(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Apps\\TALVANE Quillmoor", u"InstallDir",
                                      &installDir) &&
           !installDir.empty();
}

bool RequireInstalled(const char* program) {
    if (!RequireDevice(program)) return false;
    if (ProgramsInstalled()) return true;
    ReportError(program, "Quillmoor is not installed on this device (run: quillphone install)", 1);
    return false;
}

}  // namespace devicetools
