/*
 * Hands one phone number from one process to another through a single registry value of the
 * current user: LeaveComposeRequest overwrites the value, TakeComposeRequest reads and deletes it.
 * Only one number can wait, so one left before the last was taken replaces it.
 */
#include "tools/messages/ComposeRequest.h"

#include "platform/device/Registry.h"
#include "platform/windows/Window.h"

namespace messages {
namespace {

constexpr char16_t kKey[] = u"Software\\Quillmoor\\Messages";
constexpr char16_t kValue[] = u"Compose";

}  // namespace

bool LeaveComposeRequest(const std::u16string& number) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, &key) != ERROR_SUCCESS) return false;
    // The size counts the terminating null, as REG_SZ data should: a 12-character number is stored
    // as 26 bytes.
    LONG written = RegSetValueExW(key, kValue, REG_SZ, reinterpret_cast<const BYTE*>(number.c_str()),
                                  static_cast<DWORD>((number.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
    return written == ERROR_SUCCESS;
}

std::optional<std::u16string> TakeComposeRequest() {
    // Read and removed together: two activations at once open it once.
    platform::RegistryTransaction transaction;
    std::u16string number;
    if (!platform::ReadRegistryText(HKEY_CURRENT_USER, kKey, kValue, &number)) return std::nullopt;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, &key) != ERROR_SUCCESS) return std::nullopt;
    LONG removed = RegDeleteValueW(key, kValue);
    RegCloseKey(key);
    // The number is handed out only once its removal has succeeded and any active transaction is
    // committed.
    if (removed != ERROR_SUCCESS || (transaction.Active() && !transaction.Commit())) return std::nullopt;
    if (number.empty()) return std::nullopt;
    return number;
}

}  // namespace messages
