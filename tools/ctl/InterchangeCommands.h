// "quillctl import" and "quillctl export": messages in and out of the
// formats people already hold (interchange/).
//
//   quillctl import FILE [--format android-xml|gammu|csv] [--json]
//     The format is recognised from the file's opening when not given.
//     Prints each refused record ("refused: line 12: unknown type \"9\" ...")
//     and then "added A, skipped S (already there), refused R"; with --json
//     one object {"format", "added", "skipped", "refused", "complete",
//     "refusals": [{"line", "column", "reason"}]} ("column" 0 when only the
//     line is known). Progress goes to the standard error when it is a
//     terminal. Exit code 0, 1 when anything was refused or the file cannot
//     be read, 2 for wrong arguments.
//
//   quillctl export FILE --format android-xml|csv [--folder PATH ...] [--json]
//     Every message of the shown stores, or of the folders named. Prints
//     "exported N messages (R records) to FILE"; with --json {"messages",
//     "records", "file"}. Exit code 0, 1 when the file cannot be written or
//     a folder does not exist, 2 for wrong arguments.
//
// The engine's store watch runs on during an import: it takes a message
// for one just read only at a change of its flags alone, and for one just
// sent only at its move into Sent Items, while an import makes each message
// whole in its folder (and a watch switched off would stay off after a kill
// of the import). The import never starts the engine.
#pragma once

#include "tools/ctl/ControlCommands.h"

namespace control {

int Import(const Arguments& arguments);
int Export(const Arguments& arguments);

}  // namespace control
