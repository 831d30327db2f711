/*
 * Links the host programs into the phone's program directory and records that directory in the
 * registry, where ProgramsInstalled looks for it. InstallPrograms makes the directory, finds each
 * program through SiblingProgram and skips those that are absent.
 */
#include "tools/device/DeviceInstall.h"

#include "platform/device/FileSystem.h"
#include "platform/device/Registry.h"

namespace devicetools {
namespace {

struct Program {
    const char* hostName;
    const char16_t* phoneName;
};

// Host build names and the names the phone knows them by.
constexpr Program kPrograms[] = {
    {"quillrun", u"quillrun.exe"},
    {"quillmoor", u"quillmoor.exe"},
    {"libquillmoor.so", u"quillmoor.dll"},
    {"quillctl", u"quillctl.exe"},
    {"quillphone", u"quillphone.exe"},
};

// Creates each level from the top, as a directory needs its parent: for "\Program Files\Quillmoor"
// first the 14 characters "\Program Files", then all 24. Starting at 1 passes over the leading
// backslash. Results are ignored because a level may exist already.
void CreatePhoneDirectories(std::u16string_view path) {
    std::u16string walked;
    for (std::size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == u'\\') {
            walked = std::u16string(path.substr(0, i));
            CreateDirectoryW(walked, nullptr);
        }
    }
}

}  // namespace

std::vector<std::u16string> InstallPrograms(const std::filesystem::path& programDir) {
    CreatePhoneDirectories(kInstallDir);
    std::vector<std::u16string> installed;
    for (const Program& program : kPrograms) {
        std::filesystem::path source = SiblingProgram(programDir, program.hostName);
        std::error_code error;
        if (!std::filesystem::exists(source, error)) continue;
        std::filesystem::path link = platform::HostPath(std::u16string(kInstallDir) + u"\\" + program.phoneName);
        // create_symlink fails on a name that is taken, so an older link goes first; the program
        // it points to stays.
        std::filesystem::remove(link, error);
        std::filesystem::create_symlink(std::filesystem::canonical(source), link, error);
        if (!error) installed.emplace_back(program.phoneName);
    }
    platform::WriteRegistryText(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Apps\\TALVANE Quillmoor", u"InstallDir", kInstallDir);
    return installed;
}

std::filesystem::path SiblingProgram(const std::filesystem::path& programDir, const std::string& hostName) {
    std::error_code error;
    std::filesystem::path beside = programDir / hostName;
    if (std::filesystem::exists(beside, error)) return beside;
    std::filesystem::path installed = programDir / QUILL_PRIVATE_FROM_BIN / hostName;
    if (std::filesystem::exists(installed, error)) return installed;
    return beside;
}

// Throws when the link cannot be read.
std::filesystem::path RunningProgramDir() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }

}  // namespace devicetools
