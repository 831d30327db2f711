/*
 * Binds both pickers to dialogs that need just the owner window, so the OrganizerApp argument goes
 * unused.
 */
#include "organizer/ui/RulePickers.h"

#include "organizer/ui/FolderPicker.h"
#include "organizer/ui/ToneChooser.h"

RulePickers StandardPickers() {
    RulePickers pickers;
    pickers.selectFolder = [](QWidget* owner, OrganizerApp&) { return RunFolderPicker(owner); };
    pickers.selectTone = [](QWidget* owner, OrganizerApp&) { return RunToneChooser(owner); };
    return pickers;
}
