#include "organizer/ui/OrganizerDialogs.h"

#include "organizer/OrganizerState.h"
#include "organizer/ui/MessageSelectionDialog.h"

OrganizerDialogs StandardDialogs() {
    OrganizerDialogs dialogs;
    dialogs.messageSelection = [](QWidget* owner, OrganizerApp&) { return RunMessageSelection(owner, SelectionOperation); };
    return dialogs;
}
