// The icon menu: a fixed tree of entries, each with a caption, a one-line
// description, a picture and what tapping it does. Pages are numbered by the
// entry that opens them (the start page is 0), so an entry's page names its
// parent entry and the tree needs no other link.
//
// The tree is built once at start-up (AddStandardEntries) and never changes.
// The view shows one page at a time (EntriesOfPage) and asks Activate what a
// tapped entry does. Plain C++: no window is needed to drive it.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/WinTypes.h"

// Capacity of the menu: entry numbers 0 to 99.
inline constexpr DWORD MAX_MENU = 100;

// An entry's command: 0 opens the page of the entry's own number, 999 goes
// back one page, anything else is a command identifier of the main window.
inline constexpr DWORD MENU_OPENS_PAGE = 0;
inline constexpr DWORD MENU_BACK = 999;

// Number of pictures the entries may name (icon indexes 0 to 29).
inline constexpr DWORD MENU_PICTURES = 30;

class xMenu {
public:
    xMenu() = default;
    xMenu(const xMenu&) = delete;
    xMenu& operator=(const xMenu&) = delete;

    // Appends an entry with copies of the texts and returns its number. The
    // 101st entry ends the program with "MAX_MENU exeed!" at "xMenu::AddMenu".
    DWORD AddMenu(DWORD page, std::u16string_view caption, std::u16string_view description, DWORD icon,
                  DWORD command);

    // Adds the program's fixed tree of 47 entries, in entry-number order.
    void AddStandardEntries();

    DWORD Count() const { return count_; }
    DWORD Page(DWORD entry) const { return page_[entry]; }
    const std::u16string& Caption(DWORD entry) const { return caption_[entry]; }
    const std::u16string& Description(DWORD entry) const { return description_[entry]; }
    DWORD Icon(DWORD entry) const { return icon_[entry]; }
    DWORD Command(DWORD entry) const { return command_[entry]; }

    // The entries shown on `page`, top to bottom: reverse entry-number order,
    // so that every sub-page ends with its "Back" entry.
    std::vector<DWORD> EntriesOfPage(DWORD page) const;

    // What tapping an entry does: show another page, or send a command to
    // the main window (after the caption of a rule item became the rule
    // organizer's initial filter, see Activate).
    struct Activation {
        bool showsPage = false;
        DWORD page = 0;     // when showsPage
        DWORD command = 0;  // otherwise
    };

    // Tapping `entry`: an entry that opens a page shows it; "Back" shows the
    // page on which the entry that opened the current page lies; any other
    // entry gives its command, and for the rule organizer's command (IDM_ORGANIZE_RULES)
    // its caption becomes InitialRuleFilter first.
    Activation Activate(DWORD entry) const;

private:
    DWORD count_ = 0;
    std::array<DWORD, MAX_MENU> page_{};
    std::array<std::u16string, MAX_MENU> caption_;
    std::array<std::u16string, MAX_MENU> description_;
    std::array<DWORD, MAX_MENU> icon_{};
    std::array<DWORD, MAX_MENU> command_{};
};
