// What the phone showed, played and sent: "notifications", "sounds" and
// "sent", read from the device's shell journals.
#pragma once

#include "tools/phone/CommandLine.h"

namespace phone {

// notifications [--json]: [{"title", "html", ...}] in the order shown.
int Notifications(const Arguments& arguments);
// sounds [--json]: [{"file", "flags"}], "file" null for a stop.
int Sounds(const Arguments& arguments);
// sent [--json]: [{"to", "text", "entryid"}] in the order sent.
int Sent(const Arguments& arguments);

}  // namespace phone
