// The main window's menu bar as data: the "File" and "Message" menus with
// their entries, separators and pop-ups in order, and the "Minimize" button.
// The view builds its menus from this; tests read it without a window.
#pragma once

#include <span>
#include <string_view>

#include "platform/base/WinTypes.h"

struct MenuBarItem {
    enum class Kind { Command, Separator, Popup };
    Kind kind = Kind::Command;
    std::u16string_view caption;       // Command and Popup
    DWORD command = 0;                 // Command
    std::span<const MenuBarItem> items;  // Popup: its entries
};

struct MenuBarMenu {
    std::u16string_view caption;
    std::span<const MenuBarItem> items;
};

// "File", then "Message".
std::span<const MenuBarMenu> MenuBarMenus();

// The "Message" menu's entry that opens the tray's profile menu over the
// window, so that the keyboard reaches it too (its shortcut is Ctrl+P).
inline constexpr std::u16string_view PROFILE_MENU_CAPTION = u"Choose Profile...";

// The menu bar's third button and its command.
inline constexpr std::u16string_view MENU_BAR_MINIMIZE = u"Minimize";
