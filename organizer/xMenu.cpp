#include "organizer/xMenu.h"

#include "foundation/FatalError.h"
#include "organizer/CommandIds.h"
#include "organizer/OrganizerState.h"

namespace {

struct StandardEntry {
    DWORD page;
    std::u16string_view caption;
    std::u16string_view description;
    DWORD icon;
    DWORD command;
};

// The program's menu tree, in entry-number order (the trailing comment).
constexpr StandardEntry kStandardEntries[] = {
    {0, u"Exit", u"Terminate the program", 0, 40005},  // 0
    {0, u"Minimize", u"Minimize the program window", 11, 40073},  // 1
    {0, u"About", u"Details about Quillmoor", 1, 40006},  // 2
    {0, u"Setting", u"Output directory setting", 15, 40013},  // 3
    {0, u"Profiles", u"Create, modify, delete Profiles", 12, 40028},  // 4
    {0, u"Rules", u"Create, modify, delete Rules", 14, 0},  // 5
    {0, u"Message Commands", u"All Message Commands", 10, 0},  // 6
    {5, u"Back", u"Go back upper level", 3, 999},  // 7
    {5, u"Whitelist", u"Create, modify, delete Whitelist Rules", 19, 40064},  // 8
    {5, u"Tone", u"Create, modify, delete Tone Rules", 17, 40064},  // 9
    {5, u"Store", u"Create, modify, delete Store Rules", 16, 40064},  // 10
    {5, u"Reply", u"Create, modify, delete Reply Rules", 13, 40064},  // 11
    {5, u"Hide", u"Create, modify, delete Hide Rules", 9, 40064},  // 12
    {5, u"Forward", u"Create, modify, delete Forward Rules", 8, 40064},  // 13
    {5, u"Export", u"Create, modify, delete Export Rules", 7, 40064},  // 14
    {5, u"Encrypt", u"Create, modify, delete Encrypt Rules", 6, 40064},  // 15
    {5, u"Blacklist", u"Create, modify, delete Blacklist Rules", 5, 40064},  // 16
    {5, u"Backup", u"Create, modify, delete Backup Rules", 4, 40064},  // 17
    {5, u"All Rules", u"Create, modify, delete Rules", 2, 40064},  // 18
    {6, u"Back", u"Go back upper level", 3, 999},  // 19
    {6, u"Export", u"Export Messages", 7, 0},  // 20
    {6, u"Restore", u"Restore Messages", 20, 0},  // 21
    {6, u"Backup", u"Backup Messages", 4, 0},  // 22
    {6, u"Unhide", u"Unhide Messages", 18, 0},  // 23
    {6, u"Hide", u"Hide Messages", 9, 0},  // 24
    {6, u"Store", u"Store Messages", 16, 0},  // 25
    {25, u"Back", u"Go back upper level", 3, 999},  // 26
    {25, u"Store by Profile", u"Store Messages by Profile", 22, 40076},  // 27
    {24, u"Back", u"Go back upper level", 3, 999},  // 28
    {24, u"Hide by Profile", u"Hide Messages by Profile", 22, 40057},  // 29
    {24, u"Hide by Selection", u"Hide Messages by Selection", 21, 40069},  // 30
    {24, u"Hide All", u"Hide all Messages", 9, 40068},  // 31
    {23, u"Back", u"Go back upper level", 3, 999},  // 32
    {23, u"Unhide New", u"Unhide new Messages", 18, 40052},  // 33
    {23, u"Unhide by Selection", u"Unhide Messages by Selection", 21, 40070},  // 34
    {23, u"Unhide All", u"Unhide all Messages", 18, 40051},  // 35
    {22, u"Back", u"Go back upper level", 3, 999},  // 36
    {22, u"Backup by Profile", u"Backup Messages by Profile", 22, 40054},  // 37
    {22, u"Backup by Selection", u"Backup Messages by Selection", 21, 40072},  // 38
    {22, u"Backup All", u"Backup all Messages", 4, 40071},  // 39
    {21, u"Back", u"Go back upper level", 3, 999},  // 40
    {21, u"Restore Extra", u"Restore all Messages since install", 20, 40056},  // 41
    {21, u"Restore Normal", u"Restore last state of Message Store", 20, 40055},  // 42
    {20, u"Back", u"Go back upper level", 3, 999},  // 43
    {20, u"Export by Profile", u"Export Messages by Profile", 22, 40093},  // 44
    {20, u"Export by Selection", u"Export Messages by Selection", 21, 40092},  // 45
    {20, u"Export All", u"Export all Messages", 7, 40053},  // 46
};

}  // namespace

DWORD xMenu::AddMenu(DWORD page, std::u16string_view caption, std::u16string_view description, DWORD icon,
                     DWORD command) {
    if (count_ >= MAX_MENU) FatalError(u"MAX_MENU exeed!", u"xMenu::AddMenu");
    DWORD entry = count_++;
    page_[entry] = page;
    caption_[entry] = std::u16string(caption);
    description_[entry] = std::u16string(description);
    icon_[entry] = icon;
    command_[entry] = command;
    return entry;
}

void xMenu::AddStandardEntries() {
    for (const StandardEntry& entry : kStandardEntries) {
        AddMenu(entry.page, entry.caption, entry.description, entry.icon, entry.command);
    }
}

std::vector<DWORD> xMenu::EntriesOfPage(DWORD page) const {
    std::vector<DWORD> entries;
    for (DWORD entry = count_; entry-- > 0;) {
        if (page_[entry] == page) entries.push_back(entry);
    }
    return entries;
}

xMenu::Activation xMenu::Activate(DWORD entry) const {
    Activation activation;
    if (command_[entry] == MENU_OPENS_PAGE) {
        activation.showsPage = true;
        activation.page = entry;
    } else if (command_[entry] == MENU_BACK) {
        activation.showsPage = true;
        activation.page = page_[page_[entry]];
    } else {
        if (command_[entry] == IDM_ORGANIZE_RULES) InitialRuleFilter = caption_[entry];
        activation.command = command_[entry];
    }
    return activation;
}
