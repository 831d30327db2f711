#include "organizer/ui/OrganizerDialogs.h"

#include "organizer/OrganizerState.h"
#include "organizer/ui/MessageSelectionDialog.h"
#include "organizer/ui/SettingsDialog.h"

OrganizerDialogs StandardDialogs() {
    OrganizerDialogs dialogs;
    dialogs.settings = [](QWidget* owner, OrganizerApp&) { SettingsDialog(owner).exec(); };
    dialogs.messageSelection = [](QWidget* owner, OrganizerApp&) { return RunMessageSelection(owner, SelectionOperation); };
    return dialogs;
}
