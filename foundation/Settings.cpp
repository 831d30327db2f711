/*
 * Reads and writes the program's registry values under HKEY_LOCAL_MACHINE. Reads fall back to an
 * empty text or 0, while writes pass through WriteValue, which ends the program when the key or
 * value cannot be written. Each thread keeps a snapshot of the output directory: OutputDir() fills
 * it while an OutputDirScope lives, and WriteValue drops it when that value is written. Static
 * initialization also gives the platform the program's desktop identity.
 */
#include "foundation/Settings.h"

#include "foundation/FatalError.h"
#include "platform/desktop/DesktopIdentity.h"
#include "platform/device/Registry.h"
#include "platform/base/Utf.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace {

constexpr char16_t kSettingsKey[] = u"SOFTWARE\\Apps\\Quillmoor";
constexpr char16_t kInstallKey[] = u"SOFTWARE\\Apps\\TALVANE Quillmoor";

// Strings are read into a buffer of 5,000 characters, the terminator included.
constexpr std::size_t kLongestText = 4999;
// The installation directory is read into a buffer of 500 characters.
constexpr std::size_t kLongestInstallDir = 499;

// The program's mark (a quill over a speech bubble), as the organizer draws it.
constexpr char kProgramIconSvg[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64"><rect x="3.84" y="6.4" width="56.32" height="39.68" rx="10.24" fill="#2b6cb0"/><polygon points="15.36,44.8 12.8,58.88 28.16,44.8" fill="#2b6cb0"/><path d="M19.2 39.68C25.6 21.76 39.68 11.52 51.2 8.96C46.08 21.76 33.28 32 19.2 39.68Z" fill="#fff"/><line x1="20.48" y1="38.4" x2="47.36" y2="12.8" stroke="#2b6cb0" stroke-width="1.6"/></svg>)";

platform::DesktopIdentity ProgramDesktopIdentity() {
    platform::DesktopIdentity identity;
    identity.appName = "Quillmoor";
    identity.iconSvg = kProgramIconSvg;
    identity.settingsKey = kSettingsKey;
    identity.notificationsValue = DESKTOP_NOTIFICATIONS_VALUE;
    identity.soundValue = DESKTOP_SOUND_VALUE;
    return identity;
}

// Set as the program starts, before any bubble or sound: every program of the
// system links this file, the rule client library too.
[[maybe_unused]] const bool desktopIdentitySet = (platform::SetDesktopIdentity(ProgramDesktopIdentity()), true);

std::u16string ReadText(std::u16string_view key, std::u16string_view name, std::size_t longest) {
    std::u16string text;
    platform::ReadRegistryText(HKEY_LOCAL_MACHINE, key, name, &text);
    if (text.size() > longest) text.resize(longest);
    return text;
}

constexpr char16_t kOutputDirValue[] = u"OutputDir";

// The output directory as the thread's outermost OutputDirScope read it.
struct OutputDirSnapshot {
    // Number of scopes alive on this thread; at 0, OutputDir() bypasses the snapshot.
    int depth = 0;
    // An optional rather than a plain text, so that an empty directory still counts as read and is
    // not looked up again.
    std::optional<std::u16string> value;
};
// Being per thread, it needs no lock, but a write on one thread leaves another thread's open
// snapshot as it was.
thread_local OutputDirSnapshot outputDirSnapshot;

// A write of the value `name` (compared as the registry compares names)
// makes a snapshot of it read afresh.
void Written(std::u16string_view name) {
    if (outputDirSnapshot.value && platform::FoldCase(name) == platform::FoldCase(kOutputDirValue)) {
        outputDirSnapshot.value.reset();
    }
}

// Opens the settings key for writing; ends the program when it cannot.
HKEY OpenForWriting(std::u16string_view place) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, &key) != ERROR_SUCCESS) {
        FatalError(u"RegCreateKeyEx failed.", place);
    }
    return key;
}

// `size` is in bytes, not characters. The snapshot is dropped before the write, so it is gone even
// if the write fails, and the key is closed before a failure is reported.
void WriteValue(std::u16string_view name, DWORD type, const void* data, DWORD size,
                std::u16string_view place) {
    Written(name);
    HKEY key = OpenForWriting(place);
    LONG status = RegSetValueExW(key, name, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) FatalError(u"RegSetValueEx failed.", place);
}

}  // namespace

std::u16string GetRegistryStr(std::u16string_view name) { return ReadText(kSettingsKey, name, kLongestText); }

std::u16string GetRegistryStr(std::u16string_view name, std::size_t longest) {
    return ReadText(kSettingsKey, name, longest);
}

void SetRegistryStr(std::u16string_view name, std::u16string_view value) {
    // A view need not end in a zero, so the copy supplies the terminator that is stored with the
    // text.
    std::u16string text(value);
    // Counts the terminator too: "abc" gives (3 + 1) * 2 = 8 bytes.
    WriteValue(name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)),
               u"SetRegistryStr");
}

void SetRegistryStrWithTail(std::u16string_view name, std::u16string_view text, std::u16string_view tail) {
    std::u16string data(text);
    data += u'\0';
    data += tail;
    WriteValue(name, REG_SZ, data.c_str(), static_cast<DWORD>((data.size() + 1) * sizeof(char16_t)),
               u"SetRegistryStr");
}

std::u16string GetRegistryStrWithTail(std::u16string_view name, std::u16string* tail, std::size_t longest) {
    tail->clear();
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    if (!platform::ReadRegistryValue(HKEY_LOCAL_MACHINE, kSettingsKey, name, &type, &data) || type != REG_SZ) {
        return u"";
    }
    // The division drops an odd last byte: 7 bytes give 3 characters.
    std::u16string all(data.size() / sizeof(char16_t), u'\0');
    if (!all.empty()) std::memcpy(all.data(), data.data(), all.size() * sizeof(char16_t));
    // Without a zero, find gives npos and min turns it into the full size, so the whole data is
    // the text and the tail stays empty.
    std::size_t end = std::min(all.size(), all.find(u'\0'));
    if (end < all.size()) {
        // For "ab", zero, "c", zero, the size is 5, end is 2 and tailEnd is 4, so the tail is 4 -
        // 2 - 1 = 1 character from index 3. When the first zero is the last character, the tail's
        // length comes to 0.
        std::size_t tailEnd = std::min(all.size(), all.find(u'\0', end + 1));
        tail->assign(all, end + 1, tailEnd - end - 1);
    }
    // Cut only after the tail is copied out, since shrinking first would lose it; `longest` does
    // not limit the tail.
    all.resize(std::min(end, longest));
    return all;
}

DWORD GetRegistryNum(std::u16string_view name) {
    DWORD value = 0;
    return platform::ReadRegistryNumber(HKEY_LOCAL_MACHINE, kSettingsKey, name, &value) ? value : 0;
}

void SetRegistryNum(std::u16string_view name, DWORD value) {
    WriteValue(name, REG_DWORD, &value, sizeof(value), u"SetRegistryNum");
}

std::u16string GetInstallDir() { return ReadText(kInstallKey, u"InstallDir", kLongestInstallDir); }

std::u16string OutputDir() {
    if (outputDirSnapshot.depth == 0) return GetRegistryStr(kOutputDirValue);
    if (!outputDirSnapshot.value) outputDirSnapshot.value = GetRegistryStr(kOutputDirValue);
    return *outputDirSnapshot.value;
}

OutputDirScope::OutputDirScope() { ++outputDirSnapshot.depth; }

OutputDirScope::~OutputDirScope() {
    // An inner scope's end only lowers the depth, from 2 to 1 say, and keeps the value for the
    // outer one.
    if (--outputDirSnapshot.depth == 0) outputDirSnapshot.value.reset();
}
std::u16string EnginePath() { return GetRegistryStr(u"EnginePath"); }
DWORD CurrentProfile() { return GetRegistryNum(u"CurrentProfile"); }

bool DesktopNotificationsOn() { return platform::DesktopNotificationsSwitchedOn(); }
bool DesktopSoundOn() { return platform::DesktopSoundSwitchedOn(); }
