// The contacts application: "contacts add", "list", "remove" and "import".
// Every change goes through the contacts database, which notifies the
// windows that watch it (the engine rebuilds its cache from them).
#pragma once

#include "tools/phone/CommandLine.h"

namespace phone {

// contacts add --first F --last L [--title --middle --suffix --categories "A, B"
//              --mobile --home --home2 --home-fax --business --business2
//              --business-fax --assistant --car --pager --radio] [--json]
// contacts list [--json]
// contacts remove ID [--json]
// contacts import FILE.vcf [--json]: a card whose contact is there already
//     (every field the same: imported before, or repeated in the file) is
//     counted as already there ("already_there" in the JSON), not added again
int Contacts(const Arguments& arguments);

}  // namespace phone
