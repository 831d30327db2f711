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
// contacts import FILE.vcf [--json]
int Contacts(const Arguments& arguments);

}  // namespace phone
