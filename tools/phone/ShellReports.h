// What the phone showed, played and sent: "notifications", "sounds" and
// "sent", read from the device's shell journals.
#pragma once

#include "tools/phone/CommandLine.h"

namespace phone {

// notifications [--json]: [{"title", "html", ...}] in the order shown.
// notifications press ID BUTTON [--json]: presses a button of the latest
// notification whose "id" is ID, as the shell would (WM_COMMAND to its sink
// window, waiting for its answer); BUTTON is the button's label ("Reply",
// any letter case) or its command number (11). Prints what was pressed
// ({"id", "button", "command"} with --json); exit code 1 when there is no
// such notification or button, its window is gone or the window answers
// that the button could not do its work, 2 for wrong arguments.
int Notifications(const Arguments& arguments);
// sounds [--json]: [{"file", "flags"}], "file" null for a stop.
int Sounds(const Arguments& arguments);
// sent [--json]: [{"to", "text", "entryid"}] in the order sent.
int Sent(const Arguments& arguments);

}  // namespace phone
