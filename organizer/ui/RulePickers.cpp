#include "organizer/ui/RulePickers.h"

#include "organizer/ui/FolderPicker.h"

RulePickers StandardPickers() {
    RulePickers pickers;
    pickers.selectFolder = [](QWidget* owner, OrganizerApp&) { return RunFolderPicker(owner); };
    return pickers;
}
