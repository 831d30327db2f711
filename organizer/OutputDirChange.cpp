#include "organizer/OutputDirChange.h"

#include "foundation/DataFiles.h"
#include "foundation/Settings.h"
#include "platform/device/FileSystem.h"

namespace {

constexpr std::u16string_view kPlace = u"SettingsDialog";

}  // namespace

std::u16string OutputDirFromText(std::u16string_view typed) {
    std::u16string dir(typed.substr(0, LEN_OUTPUT_DIR));
    if (!dir.empty() && dir.back() == u'\\') dir.pop_back();
    return dir;
}

void ChangeOutputDir(std::u16string_view typed) {
    std::u16string oldDir = OutputDir();
    std::u16string newDir = OutputDirFromText(typed);
    SetRegistryStr(u"OutputDir", newDir);
    MyCreateDir(newDir, u"", u"");
    for (std::u16string_view part : {u"Settings", u"smsBackup", u"smsExport"}) MyCreateDir(newDir, part, u"");
    for (std::u16string_view file : MOVED_DATA_FILES) {
        MoveFileW(JoinPath(oldDir, file, u"", kPlace), JoinPath(newDir, file, u"", kPlace));
    }
}
