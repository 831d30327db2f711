#include "organizer/ui/OrganizerDialogs.h"

#include "organizer/ui/ProfileOrganizerDialog.h"
#include "organizer/ui/RuleOrganizerDialog.h"

OrganizerDialogs StandardDialogs() {
    OrganizerDialogs dialogs;
    dialogs.organizeProfiles = [](QWidget* owner, OrganizerApp& app) { ProfileOrganizerDialog(owner, app).exec(); };
    dialogs.organizeRules = [](QWidget* owner, OrganizerApp& app) { RuleOrganizerDialog(owner, app).exec(); };
    return dialogs;
}
