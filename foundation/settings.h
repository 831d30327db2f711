// The settings in the registry key "SOFTWARE\Apps\Quillmoor" under
// HKEY_LOCAL_MACHINE, read afresh at every use so that all programs see each
// other's writes at once.
#pragma once

#include <string>
#include <string_view>

#include "platform/WinTypes.h"

// A string value of the settings key; "" when the key or value is missing or
// holds another type. Texts are cut at 4,999 characters.
std::u16string GetRegistryStr(std::u16string_view name);

// Writes a REG_SZ value, creating the key when needed. Failures end the
// program with "RegCreateKeyEx failed." or "RegSetValueEx failed." at
// "SetRegistryStr".
void SetRegistryStr(std::u16string_view name, std::u16string_view value);

// A REG_SZ value whose data holds, after the text's terminating zero, a
// second zero-terminated text `tail`: every reader of the value's text
// (GetRegistryStr) sees `text` alone. Fails as SetRegistryStr does, at
// "SetRegistryStr".
void SetRegistryStrWithTail(std::u16string_view name, std::u16string_view text, std::u16string_view tail);

// The text of a REG_SZ value (cut at 4,999 characters, as GetRegistryStr)
// and in `tail` what follows its terminating zero up to the next ("" when
// nothing does, or the value is missing), read together in one look-up.
std::u16string GetRegistryStrWithTail(std::u16string_view name, std::u16string* tail);

// A REG_DWORD value of the settings key; 0 when missing or of another type.
DWORD GetRegistryNum(std::u16string_view name);

// Writes a REG_DWORD value, creating the key when needed. Failures end the
// program as SetRegistryStr does, at "SetRegistryNum".
void SetRegistryNum(std::u16string_view name, DWORD value);

// `InstallDir` under "SOFTWARE\Apps\TALVANE Quillmoor"; "" when missing.
std::u16string GetInstallDir();

// The output directory, the engine path and the current profile position.
std::u16string OutputDir();
std::u16string EnginePath();
DWORD CurrentProfile();

// Hooks that PrepareSettings calls in its third step. The engine and rule
// client libraries install them; missing hooks are skipped.
struct ServiceHooks {
    void (*startEngineIfMissing)() = nullptr;
    void (*registerRuleClientIfMissing)() = nullptr;
};
void SetServiceHooks(const ServiceHooks& hooks);

// The organizer's settings preparation at start-up: OutputDir defaults to the
// installation directory, EnginePath is the installation directory followed
// by "\quillrun.exe", the engine is started and the rule client registered
// when missing, and Settings, smsBackup and smsExport are created.
void PrepareSettings();
