#include "organizer/ui/OrganizerDialogs.h"

OrganizerDialogs StandardDialogs() {
    OrganizerDialogs dialogs;
    return dialogs;
}
