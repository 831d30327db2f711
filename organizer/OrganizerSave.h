// The files an OK of the rule or profile organizer writes, as texts taken
// from the program's tables when OK is pressed.
//
// The dialogs write them on a worker thread, behind the busy indicator,
// while the window goes on painting. The rule table and the profile list are
// the GUI thread's alone (they have no lock): OK changes them there, before
// the writing starts, and the worker holds nothing but these copies.
#pragma once

#include <optional>
#include <string>

#include "platform/base/WinTypes.h"

struct OrganizerSave {
    // The profile file's text (xProfile::FileText); none when the profiles
    // are not saved.
    std::optional<std::string> profileText;
    // CurrentProfile's new value; none when it stays.
    std::optional<DWORD> currentProfile;
    // The rule file's text (xRule::PrepareSave).
    std::string ruleText;

    // Writes, in this order: the profile file, CurrentProfile, the rule file
    // kept beside itself first when it has unreadable lines
    // (KeepUnreadableRuleFile), the rule file, and "CACHE_REFRESH" to the
    // engine, which then finds all of them in place. From any thread;
    // touches no table. Failures end the program as xProfile::Save's and
    // xRule::Save's do.
    void Write() const;
};
