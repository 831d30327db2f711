/*
 * Holds the menu bar's contents as compile-time tables. Small helpers make the entries, the pop-up
 * arrays come next, the two menu arrays refer to those through spans, and kMenus joins the menus
 * in bar order. Captions and spans point at constant data that lives as long as the program, so a
 * caller may keep what MenuBarMenus returns.
 */
#include "organizer/MenuBarLayout.h"

#include "organizer/CommandIds.h"

namespace {

using Kind = MenuBarItem::Kind;

// The values are given by position, so they must follow the member order of MenuBarItem, as in
// kSeparator and Popup.
constexpr MenuBarItem Command(std::u16string_view caption, DWORD command) {
    return {Kind::Command, caption, command, {}};
}
constexpr MenuBarItem kSeparator{Kind::Separator, {}, 0, {}};
// Keeps a view of `items`, not a copy, so the argument has to be an array that outlives the entry,
// as the namespace-level arrays below do.
constexpr MenuBarItem Popup(std::u16string_view caption, std::span<const MenuBarItem> items) {
    return {Kind::Popup, caption, 0, items};
}

constexpr MenuBarItem kFile[] = {
    Command(u"Startup Engine", IDM_STARTUP_ENGINE), Command(u"Shutdown Engine", IDM_SHUTDOWN_ENGINE),
    kSeparator,
    Command(u"Startup DLL", IDM_STARTUP_DLL),       Command(u"Shutdown DLL", IDM_SHUTDOWN_DLL),
    kSeparator,
    Command(u"Import Messages...", IDM_IMPORT_MESSAGES), Command(u"Export Messages...", IDM_EXPORT_MESSAGES),
    kSeparator,
    Command(u"Settings", IDM_SETTINGS),
    kSeparator,
    Command(u"About", IDM_ABOUT),                   Command(u"Exit", IDM_EXIT),
};

// The pop-up arrays have to stand before kMessage, which takes spans over them.
constexpr MenuBarItem kStore[] = {Command(u"Store by Profile", IDM_STORE_BYPROFILE)};
constexpr MenuBarItem kHide[] = {Command(u"Hide All", IDM_HIDE_ALL),
                                 Command(u"Hide by Selection", IDM_HIDE_BYSELECTION),
                                 Command(u"Hide by Profile", IDM_HIDE_BYPROFILE)};
constexpr MenuBarItem kUnhide[] = {Command(u"Unhide All", IDM_UNHIDE_ALL),
                                   Command(u"Unhide by Selection", IDM_UNHIDE_BYSELECTION),
                                   Command(u"Unhide New", IDM_UNHIDE_NEW)};
constexpr MenuBarItem kBackup[] = {Command(u"Backup All", IDM_BACKUP_ALL),
                                   Command(u"Backup by Selection", IDM_BACKUP_BYSELECTION),
                                   Command(u"Backup by Profile", IDM_BACKUP_BYPROFILE)};
constexpr MenuBarItem kRestore[] = {Command(u"Restore Normal", IDM_RESTORE_NORMAL),
                                    Command(u"Restore Extra", IDM_RESTORE_EXTRA)};
constexpr MenuBarItem kExport[] = {Command(u"Export All", IDM_EXPORT_ALL),
                                   Command(u"Export by Selection", IDM_EXPORT_BYSELECTION),
                                   Command(u"Export by Profile", IDM_EXPORT_BYPROFILE)};

constexpr MenuBarItem kMessage[] = {
    Command(u"Organize Profiles", IDM_ORGANIZE_PROFILES),
    Command(PROFILE_MENU_CAPTION, IDM_PROFILE_MENU),
    Command(u"Organize Rules", IDM_ORGANIZE_RULES),
    kSeparator,
    Popup(u"Store", kStore),
    Popup(u"Hide", kHide),
    Popup(u"Unhide", kUnhide),
    Popup(u"Backup", kBackup),
    Popup(u"Restore", kRestore),
    Popup(u"Export", kExport),
};

// Each span takes its length from its array, so an entry added to a menu needs no count changed
// here.
constexpr MenuBarMenu kMenus[] = {{u"File", kFile}, {u"Message", kMessage}};

}  // namespace

std::span<const MenuBarMenu> MenuBarMenus() { return kMenus; }
