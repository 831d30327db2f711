/*
 * Checks a typed output directory, switches the setting to it and moves the data files over; at
 * start it replaces a setting that cannot work. The typed text is trimmed first and then tested,
 * and only a directory that passes reaches the setting and the disk. The start's repair uses the
 * same refusal test, so both agree on which directories can be made.
 */
#include "organizer/OutputDirChange.h"

#include "foundation/DataFiles.h"
#include "foundation/LogFile.h"
#include "foundation/Settings.h"
#include "platform/device/FileSystem.h"

namespace {

constexpr std::u16string_view kPlace = u"SettingsDialog";

bool IsDirectory(std::u16string_view path) {
    if (path.empty()) return true;  // the device's root
    DWORD attributes = GetFileAttributesW(path);
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would
    // pass as a directory.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The directory that holds `dir` ("" for the root), trailing backslashes
// aside.
std::u16string_view ParentOf(std::u16string_view dir) {
    while (!dir.empty() && dir.back() == u'\\') dir.remove_suffix(1);
    // "\Card\Data" gives "\Card"; "\Data" is cut at 0 and gives "", the root, as does a name
    // without a backslash.
    std::size_t cut = dir.rfind(u'\\');
    return cut == std::u16string_view::npos ? std::u16string_view() : dir.substr(0, cut);
}

}  // namespace

std::u16string OutputDirFromText(std::u16string_view typed) {
    std::u16string dir(typed.substr(0, LEN_OUTPUT_DIR));
    // A lone "\" becomes "" here and is then refused as empty.
    if (!dir.empty() && dir.back() == u'\\') dir.pop_back();
    return dir;
}

std::u16string OutputDirRefusal(std::u16string_view dir) {
    if (dir.empty()) return OUTPUT_DIR_EMPTY;
    // A file needs its own test: its parent exists, so the check below would accept it.
    if (GetFileAttributesW(dir) != INVALID_FILE_ATTRIBUTES && !IsDirectory(dir)) {
        return u"\"" + std::u16string(dir) + u"\" is a file, not a directory.";
    }
    std::u16string_view parent = ParentOf(dir);
    if (!IsDirectory(parent)) {
        return u"The directory \"" + std::u16string(parent) +
               u"\" does not exist. Choose an output directory in an existing one.";
    }
    return u"";
}

std::u16string ChangeOutputDir(std::u16string_view typed) {
    std::u16string newDir = OutputDirFromText(typed);
    std::u16string refusal = OutputDirRefusal(newDir);
    if (!refusal.empty()) return refusal;
    // Read before the setting changes; afterwards OutputDir() would name the new directory and the
    // moves would have no source.
    std::u16string oldDir = OutputDir();
    SetRegistryStr(u"OutputDir", newDir);
    MyCreateDir(newDir, u"", u"");
    // The moves below need "Settings" and "smsBackup" to exist in the new directory.
    for (std::u16string_view part : {u"Settings", u"smsBackup", u"smsExport"}) MyCreateDir(newDir, part, u"");
    for (std::u16string_view file : MOVED_DATA_FILES) {
        MoveFileW(JoinPath(oldDir, file, u"", kPlace), JoinPath(newDir, file, u"", kPlace));
    }
    return u"";
}

void RepairOutputDirSetting() {
    std::u16string dir = OutputDir();
    // An empty setting gets its default from the start's own preparation.
    if (dir.empty() || IsDirectory(dir) || OutputDirRefusal(dir).empty()) return;
    // The log lives under the output directory: it is written once the
    // setting names one that can be made.
    SetRegistryStr(u"OutputDir", GetInstallDir());
    LogText(u"OutputDir \"" + dir + u"\" cannot be made; the default output directory is used instead.");
}
