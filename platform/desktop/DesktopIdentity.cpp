/*
 * Keeps the program's desktop identity in one process-wide record behind a mutex and answers
 * questions about it. Each function first takes a copy of the record, so files and the registry
 * are read without holding the lock.
 */
#include "platform/desktop/DesktopIdentity.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/device/Registry.h"
#include "platform/device/ShellJournal.h"

namespace platform {
namespace {

// Built at first use, so a call made while other static objects are being initialised finds it
// ready.
std::mutex& IdentityMutex() {
    static std::mutex mutex;
    return mutex;
}

DesktopIdentity& Identity() {
    static DesktopIdentity identity;
    return identity;
}

bool SwitchedOn(const std::u16string& key, const std::u16string& value) {
    if (key.empty() || value.empty()) return true;
    // A missing key name, value name or registry value means on; just a stored 0 switches off.
    DWORD setting = 1;
    if (!ReadRegistryNumber(HKEY_LOCAL_MACHINE, key, value, &setting)) return true;
    return setting != 0;
}

}  // namespace

void SetDesktopIdentity(const DesktopIdentity& identity) {
    std::lock_guard lock(IdentityMutex());
    Identity() = identity;
}

DesktopIdentity GetDesktopIdentity() {
    std::lock_guard lock(IdentityMutex());
    return Identity();
}

std::string DesktopAppName() {
    std::string name = GetDesktopIdentity().appName;
    if (!name.empty()) return name;
    return program_invocation_short_name != nullptr ? program_invocation_short_name : "";
}

std::string DesktopIconUri() {
    DesktopIdentity identity = GetDesktopIdentity();
    if (identity.iconSvg.empty()) return "";
    std::string fileName = (identity.appName.empty() ? std::string("program") : identity.appName) + ".svg";
    std::filesystem::path file = ShellJournalPath(fileName.c_str());
    // For a missing file file_size reports an error and returns the largest number, which differs
    // from the icon's size, so the file is written.
    std::error_code error;
    // Written once per device; a program of another version rewrites its own.
    if (std::filesystem::file_size(file, error) != identity.iconSvg.size()) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << identity.iconSvg;
        // Flushing brings out a failed open or write before the URI is handed out.
        if (!out.flush()) return "";
    }
    return "file://" + file.string();
}

bool DesktopNotificationsSwitchedOn() {
    DesktopIdentity identity = GetDesktopIdentity();
    return SwitchedOn(identity.settingsKey, identity.notificationsValue);
}

bool DesktopSoundSwitchedOn() {
    DesktopIdentity identity = GetDesktopIdentity();
    return SwitchedOn(identity.settingsKey, identity.soundValue);
}

}  // namespace platform
