/*
 * Builds the menu in display order; the profile at position 2 gets command 11002, and a `current`
 * past the last profile leaves every entry unchecked.
 */
#include "organizer/TrayMenu.h"

#include "organizer/CommandIds.h"
#include "rules/xProfile.h"

std::vector<TrayMenuEntry> BuildTrayMenu(const xProfile& profiles, DWORD current) {
    std::vector<TrayMenuEntry> entries;
    for (DWORD position = 0; position < profiles.Count(); ++position) {
        entries.push_back({false, profiles.Name(position), IDM_PROFILE_FIRST + position, position == current});
    }
    entries.push_back({true, {}, IDM_TRAY_SEPARATOR, false});
    entries.push_back({false, u"Quillmoor", IDM_TRAY_SHOW, false});
    return entries;
}
