// The organizer program's start and end, and the objects it holds for its
// life: the profile list, the rule table, the store access and the icon menu.
//
// Starting the organizer brings the system into service (the engine runs, the
// rule client is registered); its normal end takes it out of service again.
// An end through FatalError skips EndApp, so the engine keeps running and the
// rule client stays registered. Plain C++: the window is the view's business.
#pragma once

#include <memory>

#include "organizer/xMenu.h"
#include "rules/xProfile.h"
#include "rules/xRule.h"
#include "store/xStore.h"

// The main window's title, by which a second start finds the first.
inline constexpr char16_t ORGANIZER_WINDOW_TITLE[] = u"Quillmoor";

class OrganizerApp {
public:
    OrganizerApp() = default;
    ~OrganizerApp();
    OrganizerApp(const OrganizerApp&) = delete;
    OrganizerApp& operator=(const OrganizerApp&) = delete;

    // Refuses a device whose system is not version 4 ("Sorry this program is
    // running only on WM2003SE!" at "Quillmoor"), prepares the settings
    // (starting the engine when its window is missing and registering the rule
    // client when it is not registered), initialises COM ("CoInitializeEx
    // failed." at "BeginApp") and creates the program's objects in order.
    void BeginApp();

    // Destroys the objects in reverse order, ends COM, stops the engine and
    // unregisters the rule client. Does nothing when BeginApp did not run.
    void EndApp();

    // Loads the rule table and the profile list again from the output
    // directory's files, after the output directory changed: what the
    // program held came from the old one, and the next save would write it
    // over the new directory's own files. Does nothing before BeginApp.
    void ReloadRulesAndProfiles();

    xProfile& Profiles() { return *profiles_; }
    xRule& Rules() { return *rules_; }
    xStore& Store() { return *store_; }
    xMenu& Menu() { return *menu_; }

private:
    std::unique_ptr<xProfile> profiles_;
    std::unique_ptr<xRule> rules_;
    std::unique_ptr<xStore> store_;
    std::unique_ptr<xMenu> menu_;
    bool begun_ = false;
};

// The single-instance test of a start: when a window titled "Quillmoor" runs
// already, asks it to show itself and come to the front and returns true (the
// new start then ends with exit code 0); false when there is none.
bool HandOverToRunningInstance();
