// The tray icon's menu: one entry per profile in list order, the current one
// checked, a separator, then the program's name, which shows the window.
#pragma once

#include <string>
#include <vector>

#include "platform/base/WinTypes.h"

class xProfile;

struct TrayMenuEntry {
    bool separator = false;
    std::u16string caption;
    DWORD command = 0;  // 11000 + position for a profile, 11050 for "Quillmoor"
    bool checked = false;
};

// The entries for `profiles` with profile `current` checked.
std::vector<TrayMenuEntry> BuildTrayMenu(const xProfile& profiles, DWORD current);
