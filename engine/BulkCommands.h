// The bulk message commands' walk: every folder of every message store (with
// one filter on the store's name), each message loaded whole and handed to
// one operation.
//
// Operation names: "HideAll", "UnhideAll", "UnhideNew", "BackupAll",
// "ExportAll" act on every message; "Hide", "Backup", "Export" and "Store"
// act only on messages for which the current profile has a rule with that
// action (any method). Names that begin with "Hide" walk every store but
// "Hided"; names that begin with "Unhide" walk only "Hided"; the others walk
// every store. Messages lying directly in a store's top folder are never
// visited. Folders are visited depth-first in the order of the hierarchy
// tables, a folder's own messages before its subfolders.
//
// A message that another program deleted between the reading of its
// folder's table and its opening (a transport taking it over) is passed
// over and adds nothing to the count. Every other failing messaging call of
// the walk ends the engine through FatalError at "MakeRules",
// "MakeRulesRec" or the message copy's place; what was done before stays,
// except that the moves of the hiding, unhiding and storing walks are
// committed in groups (engine/MoveGroup.h): the moves of the group under way
// are undone, their messages left whole where they were.
#pragma once

#include <string>
#include <string_view>

#include "engine/xCache.h"
#include "platform/messaging/MapiSession.h"
#include "platform/base/WinTypes.h"
#include "rules/xRule.h"
#include "store/qMsg.h"

// The per-message operations of the backup archive and the export, reached
// only while a backup writer or an exporter exists (between the preparation
// and the clean-up of one command).
class MessageArchive {
public:
    virtual ~MessageArchive() = default;
    // 1 for a message appended to the archive as a new record, 0 for one
    // whose existing record was updated.
    virtual DWORD BackupMessage(qMsg& message) = 0;
    // 1 for a message exported now, 0 for one already in the export index.
    virtual DWORD ExportMessage(qMsg& message) = 0;
};

// What a walk works with: the rules and the contacts cache of the engine, and
// the current archive (null when the command has none).
struct BulkContext {
    const xRule& rules;
    const xCache& cache;
    MessageArchive* archive = nullptr;
};

// Walks the stores and returns the sum of the counts of all messages.
DWORD MakeRules(BulkContext& context, std::u16string_view operation);

// Walks the subfolders of `folder` (whose path is `path`) recursively and
// returns the sum of the counts of their messages.
DWORD MakeRulesRec(BulkContext& context, IMAPISession* session, std::u16string_view operation,
                   IMAPIFolder* folder, std::u16string_view path);

// Applies the operation to one loaded message; returns what it adds to the count.
DWORD ApplyToMessage(BulkContext& context, qMsg& message, std::u16string_view operation);

// The first rule of the current profile with `action` (and `method`, unless
// empty) that matches the message's sender and text, else the first that
// matches one of its recipients in their order; NO_RULE when none does. The
// text is the subject, the body, or both joined by one space.
DWORD FindMessageRule(const xCache& cache, const qMsg& message, std::u16string_view action,
                      std::u16string_view method);

// The text FindMessageRule matches against.
std::u16string MessageMatchText(const qMsg& message);

// Whether the operation moves messages (hiding, unhiding, storing), so that
// its walk commits them in groups.
bool MovesMessages(std::u16string_view operation);

// Whether a walk for `operation` visits the store named `storeName`.
bool WalksStore(std::u16string_view operation, std::u16string_view storeName);
