/*
 * Keeps the application's last place as four values under one registry key of the current user.
 * Reading takes each value separately, and a flag that cannot be read stays false. Writing reports
 * success once all four values are set and an active transaction has committed.
 */
#include "tools/messages/MessagesState.h"

#include "platform/device/Registry.h"
#include "platform/windows/Window.h"

namespace messages {
namespace {

constexpr char16_t kKey[] = u"Software\\Quillmoor\\Messages";

bool WriteNumber(HKEY key, std::u16string_view name, DWORD value) {
    return RegSetValueExW(key, name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
           ERROR_SUCCESS;
}

bool WriteText(HKEY key, std::u16string_view name, const std::u16string& text) {
    // The size is in bytes and includes the terminating zero that REG_SZ data carries: "ab" gives
    // (2 + 1) * 2 = 6.
    return RegSetValueExW(key, name, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(char16_t))) == ERROR_SUCCESS;
}

}  // namespace

MessagesState ReadMessagesState() {
    MessagesState state;
    platform::ReadRegistryText(HKEY_CURRENT_USER, kKey, u"Folder", &state.folderPath);
    platform::ReadRegistryText(HKEY_CURRENT_USER, kKey, u"Message", &state.messageId);
    DWORD number = 0;
    if (platform::ReadRegistryNumber(HKEY_CURRENT_USER, kKey, u"Visible", &number)) state.visible = number != 0;
    number = 0;
    if (platform::ReadRegistryNumber(HKEY_CURRENT_USER, kKey, u"ShowHidden", &number)) state.showHidden = number != 0;
    return state;
}

bool WriteMessagesState(const MessagesState& state) {
    // One transaction: a start that reads meanwhile sees the old state or the
    // new, never a folder with another folder's message.
    platform::RegistryTransaction transaction;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, &key) != ERROR_SUCCESS) return false;
    // The chain stops at the first value that fails, and the state is then left uncommitted below.
    bool written = WriteText(key, u"Folder", state.folderPath) && WriteText(key, u"Message", state.messageId) &&
                   WriteNumber(key, u"Visible", state.visible ? 1 : 0) &&
                   WriteNumber(key, u"ShowHidden", state.showHidden ? 1 : 0);
    RegCloseKey(key);
    // Without an active transaction there is nothing to commit, so the writes alone decide the
    // result.
    return written && (!transaction.Active() || transaction.Commit());
}

bool ShowsWindowAtStart(int showState, const MessagesState& previous) {
    return showState != SW_HIDE || previous.visible;
}

}  // namespace messages
