/*
 * Holds the menu as parallel arrays indexed by entry number and turns a tapped entry into either a
 * page to show or a command to send. The fixed table is appended in order, so a row's position
 * becomes its entry number, and other rows name that number as their page. A view lists a page
 * with EntriesOfPage and passes the tapped entry to Activate, which changes nothing in the menu;
 * remembering the current page is left to the caller.
 */
#include "organizer/xMenu.h"

#include "foundation/FatalError.h"
#include "foundation/RuleVocabulary.h"
#include "organizer/CommandIds.h"
#include "organizer/OrganizerState.h"
#include "organizer/RuleList.h"

namespace {

// One row of the table below. Its page is the position of the row that opens that page, so
// inserting or moving a row shifts numbers that other rows refer to.
struct StandardEntry {
    DWORD page;
    std::u16string_view caption;
    std::u16string_view description;
    DWORD icon;
    DWORD command;
};

// The program's menu tree, in entry-number order (the trailing comment). The
// captions of the Rules page are the action words: Activate hands them to the
// rule organizer as its filter.
constexpr StandardEntry kStandardEntries[] = {
    {0, u"Exit", u"Terminate the program", 0, IDM_EXIT},  // 0
    {0, u"Minimize", u"Minimize the program window", 11, IDM_MINIMIZE},  // 1
    {0, u"About", u"Details about Quillmoor", 1, IDM_ABOUT},  // 2
    {0, u"Setting", u"Output directory setting", 15, IDM_SETTINGS},  // 3
    {0, u"Profiles", u"Create, modify, delete Profiles", 12, IDM_ORGANIZE_PROFILES},  // 4
    {0, u"Rules", u"Create, modify, delete Rules", 14, MENU_OPENS_PAGE},  // 5
    {0, u"Message Commands", u"All Message Commands", 10, MENU_OPENS_PAGE},  // 6
    {5, u"Back", u"Go back upper level", 3, MENU_BACK},  // 7
    {5, ACTION_WHITELIST, u"Create, modify, delete Whitelist Rules", 19, IDM_ORGANIZE_RULES},  // 8
    {5, ACTION_TONE, u"Create, modify, delete Tone Rules", 17, IDM_ORGANIZE_RULES},  // 9
    {5, ACTION_STORE, u"Create, modify, delete Store Rules", 16, IDM_ORGANIZE_RULES},  // 10
    {5, ACTION_REPLY, u"Create, modify, delete Reply Rules", 13, IDM_ORGANIZE_RULES},  // 11
    {5, ACTION_HIDE, u"Create, modify, delete Hide Rules", 9, IDM_ORGANIZE_RULES},  // 12
    {5, ACTION_FORWARD, u"Create, modify, delete Forward Rules", 8, IDM_ORGANIZE_RULES},  // 13
    {5, ACTION_EXPORT, u"Create, modify, delete Export Rules", 7, IDM_ORGANIZE_RULES},  // 14
    {5, ACTION_ENCRYPT, u"Create, modify, delete Encrypt Rules", 6, IDM_ORGANIZE_RULES},  // 15
    {5, ACTION_BLACKLIST, u"Create, modify, delete Blacklist Rules", 5, IDM_ORGANIZE_RULES},  // 16
    {5, ACTION_BACKUP, u"Create, modify, delete Backup Rules", 4, IDM_ORGANIZE_RULES},  // 17
    {5, ALL_RULES, u"Create, modify, delete Rules", 2, IDM_ORGANIZE_RULES},  // 18
    {6, u"Back", u"Go back upper level", 3, MENU_BACK},  // 19
    {6, u"Export", u"Export Messages", 7, MENU_OPENS_PAGE},  // 20
    {6, u"Restore", u"Restore Messages", 20, MENU_OPENS_PAGE},  // 21
    {6, u"Backup", u"Backup Messages", 4, MENU_OPENS_PAGE},  // 22
    {6, u"Unhide", u"Unhide Messages", 18, MENU_OPENS_PAGE},  // 23
    {6, u"Hide", u"Hide Messages", 9, MENU_OPENS_PAGE},  // 24
    {6, u"Store", u"Store Messages", 16, MENU_OPENS_PAGE},  // 25
    {25, u"Back", u"Go back upper level", 3, MENU_BACK},  // 26
    {25, u"Store by Profile", u"Store Messages by Profile", 22, IDM_STORE_BYPROFILE},  // 27
    {24, u"Back", u"Go back upper level", 3, MENU_BACK},  // 28
    {24, u"Hide by Profile", u"Hide Messages by Profile", 22, IDM_HIDE_BYPROFILE},  // 29
    {24, u"Hide by Selection", u"Hide Messages by Selection", 21, IDM_HIDE_BYSELECTION},  // 30
    {24, u"Hide All", u"Hide all Messages", 9, IDM_HIDE_ALL},  // 31
    {23, u"Back", u"Go back upper level", 3, MENU_BACK},  // 32
    {23, u"Unhide New", u"Unhide new Messages", 18, IDM_UNHIDE_NEW},  // 33
    {23, u"Unhide by Selection", u"Unhide Messages by Selection", 21, IDM_UNHIDE_BYSELECTION},  // 34
    {23, u"Unhide All", u"Unhide all Messages", 18, IDM_UNHIDE_ALL},  // 35
    {22, u"Back", u"Go back upper level", 3, MENU_BACK},  // 36
    {22, u"Backup by Profile", u"Backup Messages by Profile", 22, IDM_BACKUP_BYPROFILE},  // 37
    {22, u"Backup by Selection", u"Backup Messages by Selection", 21, IDM_BACKUP_BYSELECTION},  // 38
    {22, u"Backup All", u"Backup all Messages", 4, IDM_BACKUP_ALL},  // 39
    {21, u"Back", u"Go back upper level", 3, MENU_BACK},  // 40
    {21, u"Restore Extra", u"Restore all Messages since install", 20, IDM_RESTORE_EXTRA},  // 41
    {21, u"Restore Normal", u"Restore last state of Message Store", 20, IDM_RESTORE_NORMAL},  // 42
    {20, u"Back", u"Go back upper level", 3, MENU_BACK},  // 43
    {20, u"Export by Profile", u"Export Messages by Profile", 22, IDM_EXPORT_BYPROFILE},  // 44
    {20, u"Export by Selection", u"Export Messages by Selection", 21, IDM_EXPORT_BYSELECTION},  // 45
    {20, u"Export All", u"Export all Messages", 7, IDM_EXPORT_ALL},  // 46
};

}  // namespace

DWORD xMenu::AddMenu(DWORD page, std::u16string_view caption, std::u16string_view description, DWORD icon,
                     DWORD command) {
    // count_ is the next free number, so with 100 entries it equals MAX_MENU and the arrays have
    // no slot left; the check must come before the writes.
    if (count_ >= MAX_MENU) FatalError(u"MAX_MENU exeed!", u"xMenu::AddMenu");
    DWORD entry = count_++;
    page_[entry] = page;
    caption_[entry] = std::u16string(caption);
    description_[entry] = std::u16string(description);
    icon_[entry] = icon;
    command_[entry] = command;
    return entry;
}

// Needs an empty menu, since the page numbers in the table are absolute: row 7 is the "Back" of
// the Rules page only if "Rules" really got number 5.
void xMenu::AddStandardEntries() {
    for (const StandardEntry& entry : kStandardEntries) {
        AddMenu(entry.page, entry.caption, entry.description, entry.icon, entry.command);
    }
}

std::vector<DWORD> xMenu::EntriesOfPage(DWORD page) const {
    std::vector<DWORD> entries;
    // DWORD is unsigned, so the test comes before the decrement: the loop visits count_ - 1 down
    // to 0, and an empty menu ends it at once. Page 25 gives 27 and then 26, its "Back".
    for (DWORD entry = count_; entry-- > 0;) {
        if (page_[entry] == page) entries.push_back(entry);
    }
    return entries;
}

// Expects a number that AddMenu returned; an unfilled slot holds command 0 and would read as an
// entry that opens a page.
xMenu::Activation xMenu::Activate(DWORD entry) const {
    Activation activation;
    if (command_[entry] == MENU_OPENS_PAGE) {
        activation.showsPage = true;
        activation.page = entry;
    } else if (command_[entry] == MENU_BACK) {
        activation.showsPage = true;
        // Goes from the "Back" entry to its page, and from there to the page holding the opener.
        // Entry 26 lies on page 25 and entry 25 on page 6, so page 6 is shown; entry 7 leads
        // through 5 to 0, the start page.
        activation.page = page_[page_[entry]];
    } else {
        // The filter lies outside the menu and is set before the command is returned, so it is
        // ready when the caller sends that command. Other commands leave the previous filter as it
        // was.
        if (command_[entry] == IDM_ORGANIZE_RULES) InitialRuleFilter = caption_[entry];
        activation.command = command_[entry];
    }
    return activation;
}
