// The command identifiers of the organizer's main window: what the menu bar,
// the icon menu and the tray menu send it as WM_COMMAND.
#pragma once

#include "platform/base/WinTypes.h"

inline constexpr DWORD IDM_TITLE_OK = 1;  // the OK button of the window's title bar
inline constexpr DWORD IDM_EXIT = 40005;
inline constexpr DWORD IDM_ABOUT = 40006;
inline constexpr DWORD IDM_SETTINGS = 40013;
inline constexpr DWORD IDM_ORGANIZE_PROFILES = 40028;
inline constexpr DWORD IDM_ORGANIZE_RULES = 40064;
inline constexpr DWORD IDM_STARTUP_ENGINE = 40085;
inline constexpr DWORD IDM_SHUTDOWN_ENGINE = 40086;
inline constexpr DWORD IDM_STARTUP_DLL = 40090;
inline constexpr DWORD IDM_SHUTDOWN_DLL = 40089;
inline constexpr DWORD IDM_MINIMIZE = 40073;
inline constexpr DWORD IDM_STORE_BYPROFILE = 40076;
inline constexpr DWORD IDM_HIDE_ALL = 40068;
inline constexpr DWORD IDM_HIDE_BYSELECTION = 40069;
inline constexpr DWORD IDM_HIDE_BYPROFILE = 40057;
inline constexpr DWORD IDM_UNHIDE_ALL = 40051;
inline constexpr DWORD IDM_UNHIDE_BYSELECTION = 40070;
inline constexpr DWORD IDM_UNHIDE_NEW = 40052;
inline constexpr DWORD IDM_BACKUP_ALL = 40071;
inline constexpr DWORD IDM_BACKUP_BYSELECTION = 40072;
inline constexpr DWORD IDM_BACKUP_BYPROFILE = 40054;
inline constexpr DWORD IDM_RESTORE_NORMAL = 40055;
inline constexpr DWORD IDM_RESTORE_EXTRA = 40056;
inline constexpr DWORD IDM_EXPORT_ALL = 40053;
inline constexpr DWORD IDM_EXPORT_BYSELECTION = 40092;
inline constexpr DWORD IDM_EXPORT_BYPROFILE = 40093;
inline constexpr DWORD IDM_IMPORT_MESSAGES = 40094;
inline constexpr DWORD IDM_EXPORT_MESSAGES = 40095;
// The tray's profile menu, opened over the window: the keyboard's way to it,
// since no key reaches the tray.
inline constexpr DWORD IDM_PROFILE_MENU = 40096;

// The tray menu: 11000 + n makes profile n current; 11050 shows the window.
inline constexpr DWORD IDM_PROFILE_FIRST = 11000;
inline constexpr DWORD IDM_PROFILE_LAST = 11016;
inline constexpr DWORD IDM_TRAY_SEPARATOR = 11049;
inline constexpr DWORD IDM_TRAY_SHOW = 11050;
