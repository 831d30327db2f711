/*
 * Prepares the stored paths and data folders; the settings come first, because the folders go
 * under the output directory they may have just filled in.
 */
#include "foundation/Startup.h"

#include <string>

#include "foundation/DataFiles.h"
#include "foundation/Settings.h"

void WriteInstallationSettings() {
    if (OutputDir().empty()) SetRegistryStr(u"OutputDir", GetInstallDir());
    SetRegistryStr(u"EnginePath", GetInstallDir() + u"\\quillrun.exe");
}

void CreateDataDirectories() {
    std::u16string output = OutputDir();
    for (const char16_t* directory : {u"Settings", u"smsBackup", u"smsExport"}) {
        MyCreateDir(output, directory, u"");
    }
}
