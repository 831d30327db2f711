// The phone's registry, kept in the device's registry.db (SQLite, WAL).
//
// Keys live under three roots; key and value names compare without regard to
// letter case. Every write is committed at once and so is visible to every
// process of the device. Values hold REG_SZ (UTF-16 text with its terminating
// zero, as bytes) or REG_DWORD (4 bytes), stored byte for byte as given.
// Every call can be made to fail through failure injection by its name.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/WinTypes.h"

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

struct HKEY__;
using HKEY = HKEY__*;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000000u));
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u));

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;

inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Opens `subKey` below `parent` (a root or an open key), creating it and its
// missing parents. `*result` must be closed with RegCloseKey.
LONG RegCreateKeyExW(HKEY parent, std::u16string_view subKey, HKEY* result,
                     DWORD* disposition = nullptr);

// Opens an existing key; ERROR_FILE_NOT_FOUND when it does not exist.
LONG RegOpenKeyExW(HKEY parent, std::u16string_view subKey, HKEY* result);

// Releases an open key (roots are ignored).
LONG RegCloseKey(HKEY key);

// Reads a value. With `data` null only `*type` and `*dataSize` are set; with a
// buffer smaller than the value, ERROR_MORE_DATA and the needed size.
// ERROR_FILE_NOT_FOUND when the value is missing.
LONG RegQueryValueExW(HKEY key, std::u16string_view valueName, DWORD* type, BYTE* data,
                      DWORD* dataSize);

// Writes a value, replacing one of the same name (any letter case).
LONG RegSetValueExW(HKEY key, std::u16string_view valueName, DWORD type, const BYTE* data,
                    DWORD dataSize);

LONG RegDeleteValueW(HKEY key, std::u16string_view valueName);

// Deletes `subKey` with its values and every key below it.
LONG RegDeleteKeyW(HKEY parent, std::u16string_view subKey);

// The name of the index-th direct subkey (in name order); ERROR_NO_MORE_ITEMS past the end.
LONG RegEnumKeyExW(HKEY key, DWORD index, std::u16string* name);

// The name of the index-th value of the key (in name order); ERROR_NO_MORE_ITEMS past the end.
LONG RegEnumValueW(HKEY key, DWORD index, std::u16string* name);

namespace platform {

// Conveniences for the system's own code and tools: a REG_SZ as text ("" and
// false when missing or of another type) and a REG_SZ write.
bool ReadRegistryText(HKEY root, std::u16string_view key, std::u16string_view name,
                      std::u16string* text);

class SqliteDatabase;

// Makes the registry calls of this thread within its scope one transaction:
// their writes become visible to other processes together at Commit, or not
// at all (rolled back when the scope ends without Commit). Other threads of
// the process wait for the registry meanwhile. When the transaction cannot be
// begun (failure injection "RegistryTransaction"), Active() is false and the
// calls commit one by one as usual.
class RegistryTransaction {
public:
    RegistryTransaction();
    ~RegistryTransaction();
    RegistryTransaction(const RegistryTransaction&) = delete;
    RegistryTransaction& operator=(const RegistryTransaction&) = delete;

    bool Active() const { return database_ != nullptr; }

    // Commits the writes; false (and rolled back) when that fails (failure
    // injection "RegistryTransaction::Commit") or the transaction is not active.
    bool Commit();

private:
    std::unique_lock<std::recursive_mutex> lock_;
    SqliteDatabase* database_ = nullptr;  // the open transaction's database
};

// Makes the registry reads of this thread within its scope one read
// transaction: SQLite takes and gives back the registry's read lock once
// instead of for every look-up (two lock calls each), and the reads see one
// state of the registry: what other processes write meanwhile shows after
// the scope. Other threads of the process wait for the registry meanwhile.
// A write inside the scope ends its read transaction first and commits as
// without the scope (or joins a RegistryTransaction); the reads after it run
// one by one again. Inside a RegistryTransaction it joins that. Scopes nest.
// A scope covers reads made at once: it never wraps a wait for another
// program's write, which it would not see.
class RegistryReadScope {
public:
    RegistryReadScope();
    ~RegistryReadScope();
    RegistryReadScope(const RegistryReadScope&) = delete;
    RegistryReadScope& operator=(const RegistryReadScope&) = delete;

private:
    std::unique_lock<std::recursive_mutex> lock_;
    SqliteDatabase* database_ = nullptr;  // the database the scope reads
};

// A REG_DWORD as a number; false (value untouched) when missing or of another type.
bool ReadRegistryNumber(HKEY root, std::u16string_view key, std::u16string_view name, DWORD* value);

// The type and bytes of a value under `root`\`key`, in one look-up (settings
// are read at every use, so this is the path they take). False when the key or
// the value is missing; fails on demand as RegOpenKeyExW and RegQueryValueExW.
bool ReadRegistryValue(HKEY root, std::u16string_view key, std::u16string_view name, DWORD* type,
                       std::vector<BYTE>* data);
LONG WriteRegistryText(HKEY root, std::u16string_view key, std::u16string_view name,
                       std::u16string_view text);

}  // namespace platform

#pragma GCC visibility pop
