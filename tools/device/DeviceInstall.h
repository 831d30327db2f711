// Putting the built programs onto a device, as the phone's installer does:
// links under "\Program Files\Quillmoor" to the host programs, the
// installation key's InstallDir, and the phone's factory set-up that the
// system relies on.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace devicetools {

// The phone directory the programs are installed into.
inline constexpr char16_t kInstallDir[] = u"\\Program Files\\Quillmoor";

// Links each program of `programDir` that exists (quillrun, quillmoor, the
// rule client library, the tools) under kInstallDir with its phone name
// ("quillrun.exe", "quillmoor.exe", "quillmoor.dll"), replacing older links,
// and writes InstallDir. Returns the phone names installed.
std::vector<std::u16string> InstallPrograms(const std::filesystem::path& programDir);

// The directory of the running program, where its sibling programs are built.
std::filesystem::path RunningProgramDir();

// The host file of program `hostName` ("quillrun", "libquillmoor.so") beside
// the programs of `programDir`: in `programDir` itself (the build tree), or
// else in the private folder of an installation (bin/../lib/quillmoor), where
// the programs a user never starts are installed. The path in `programDir`
// when neither exists.
std::filesystem::path SiblingProgram(const std::filesystem::path& programDir, const std::string& hostName);

}  // namespace devicetools
