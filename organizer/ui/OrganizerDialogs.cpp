#include "organizer/ui/OrganizerDialogs.h"

#include "foundation/EngineProtocol.h"
#include "organizer/OrganizerApp.h"
#include "organizer/OrganizerState.h"
#include "organizer/ui/BusyWork.h"
#include "organizer/ui/MessageSelectionDialog.h"
#include "organizer/ui/ProfileOrganizerDialog.h"
#include "organizer/ui/RuleOrganizerDialog.h"
#include "organizer/ui/SettingsDialog.h"

OrganizerDialogs StandardDialogs() {
    OrganizerDialogs dialogs;
    dialogs.organizeProfiles = [](QWidget* owner, OrganizerApp& app) { ProfileOrganizerDialog(owner, app).exec(); };
    dialogs.organizeRules = [](QWidget* owner, OrganizerApp& app) { RuleOrganizerDialog(owner, app).exec(); };
    dialogs.settings = [](QWidget* owner, OrganizerApp& app) {
        if (SettingsDialog(owner).exec() != QDialog::Accepted) return;
        // What the organizer and the engine hold came from the old
        // directory; the new one may have files of its own.
        app.ReloadRulesAndProfiles();
        SendToEngineBusy(owner, ENGINE_CMD_CACHE_REFRESH);
    };
    dialogs.messageSelection = [](QWidget* owner, OrganizerApp&) { return RunMessageSelection(owner, SelectionOperation); };
    return dialogs;
}
