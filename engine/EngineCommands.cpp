/*
 * Turns a command word from a slot into work and writes the answer back. RunCommandWord tries the
 * control words first and then looks for a row in kBulkCommands, which RunBulkCommand carries out:
 * watch off, archive opened, walk or restore, archive closed, watch on, answer formatted. A
 * further bulk command needs just a row, as long as an existing preparation and operation serve
 * it.
 */
#include "engine/EngineCommands.h"

#include <memory>
#include <string>

#include "engine/BulkCommands.h"
#include "engine/EngineArchive.h"
#include "foundation/EngineProtocol.h"
#include "foundation/Mailbox.h"
#include "platform/base/Utf.h"
#include "store/Session.h"

namespace {

enum class Preparation { None, BackupClearMarks, Backup, Export };

struct BulkCommand {
    std::u16string_view word;
    Preparation preparation;
    // The walk's operation name; empty for a restore.
    std::u16string_view operation;
    // Read only when `operation` is empty. The walk rows hold 0 here, which is also
    // RESTORE_MODE_EXTRA, so this value cannot tell a restore from a walk.
    DWORD restoreMode;
    // The answer around the count: prefix, count, suffix.
    std::u16string_view before;
    std::u16string_view after;
};

constexpr std::u16string_view kStored = u" messages stored successfully.";
constexpr std::u16string_view kHided = u" messages hided successfully.";
constexpr std::u16string_view kUnhided = u" messages unhided successfully.";
constexpr std::u16string_view kBackup = u"Message backup was successfull. (";
constexpr std::u16string_view kRestore = u"Message restore was successfull. (";
constexpr std::u16string_view kExported = u" messages exported successfully.";

constexpr BulkCommand kBulkCommands[] = {
    {ENGINE_CMD_STORE_BYPROFILE, Preparation::None, u"Store", 0, u"", kStored},
    {ENGINE_CMD_HIDE_ALL, Preparation::None, u"HideAll", 0, u"", kHided},
    {ENGINE_CMD_HIDE_BYPROFILE, Preparation::None, u"Hide", 0, u"", kHided},
    {ENGINE_CMD_UNHIDE_ALL, Preparation::None, u"UnhideAll", 0, u"", kUnhided},
    {ENGINE_CMD_UNHIDE_NEW, Preparation::None, u"UnhideNew", 0, u"", kUnhided},
    {ENGINE_CMD_BACKUP_ALL, Preparation::BackupClearMarks, u"BackupAll", 0, kBackup, u" messages)"},
    {ENGINE_CMD_BACKUP_BYPROFILE, Preparation::Backup, u"Backup", 0, kBackup, u" messages)"},
    {ENGINE_CMD_RESTORE_NORMAL, Preparation::None, u"", RESTORE_MODE_NORMAL, kRestore, u" messages)"},
    {ENGINE_CMD_RESTORE_EXTRA, Preparation::None, u"", RESTORE_MODE_EXTRA, kRestore, u" messages)"},
    {ENGINE_CMD_EXPORT_ALL, Preparation::Export, u"ExportAll", 0, u"", kExported},
    {ENGINE_CMD_EXPORT_BYPROFILE, Preparation::Export, u"Export", 0, u"", kExported},
};

const BulkCommand* FindBulkCommand(std::u16string_view word) {
    for (const BulkCommand& command : kBulkCommands) {
        if (command.word == word) return &command;
    }
    return nullptr;
}

// Returns null for Preparation::None: those commands run without an archive.
std::unique_ptr<MessageArchive> Prepare(Preparation preparation) {
    switch (preparation) {
        case Preparation::BackupClearMarks: return OpenBackupArchive(true);
        case Preparation::Backup: return OpenBackupArchive(false);
        case Preparation::Export: return OpenExportArchive();
        case Preparation::None: break;
    }
    return nullptr;
}

// With a count of 12, BACKUP_ALL gives "Message backup was successfull. (12 messages)" and
// HIDE_ALL gives "12 messages hided successfully."; the space after the number comes from the
// suffix.
std::u16string FormatAnswer(const BulkCommand& command, DWORD count) {
    // "%d": the count as a signed decimal number.
    std::u16string answer(command.before);
    answer += platform::DecimalText(static_cast<int>(count));
    answer += command.after;
    return answer;
}

// Switches the store watch on again after a command, once the command's own
// changes have passed it.
void TurnWatchOn(EngineObjects& objects) {
    ScopedSession session;
    objects.barrier.TurnOn(*objects.stack, *objects.store, session.Get());
    session.Logoff();
}

std::u16string RunBulkCommand(EngineObjects& objects, const BulkCommand& command) {
    // Off before the archive is prepared, so that the whole command, its preparation and clean-up
    // included, runs unwatched.
    objects.barrier.TurnOff(*objects.stack);
    DWORD count = 0;
    {
        // The inner block ends the archive's life: EndBackup or EndExport has run before the watch
        // is switched on and the answer reports success.
        std::unique_ptr<MessageArchive> archive = Prepare(command.preparation);
        if (command.operation.empty()) {
            count = RunRestore(command.restoreMode);
        } else {
            // The context borrows the rules, the cache and the archive, so it must not outlive
            // this block; the archive pointer is null for the store, hide and unhide commands.
            BulkContext context{*objects.rules, *objects.cache, archive.get()};
            count = MakeRules(context, command.operation);
        }
    }
    TurnWatchOn(objects);
    return FormatAnswer(command, count);
}

}  // namespace

void RefreshRules(EngineObjects& objects) {
    // The cache reads the table it was built from: it is rebuilt from the new
    // one before anything can use it again.
    auto rules = std::make_unique<xRule>();
    objects.cache->Refresh(*rules);
    // This assignment destroys the old table, so it has to follow the cache's refresh. Moving the
    // pointer leaves the new table at the same address, and the reference just given to the cache
    // stays valid.
    objects.rules = std::move(rules);
}

std::optional<std::u16string> RunCommandWord(EngineObjects& objects, std::u16string_view word) {
    if (word == ENGINE_CMD_CACHE_REFRESH) {
        RefreshRules(objects);
        return std::nullopt;
    }
    if (word == ENGINE_CMD_STACK_TURN_ON) {
        TurnWatchOn(objects);
        return std::nullopt;
    }
    if (word == ENGINE_CMD_STACK_TURN_OFF) {
        objects.barrier.TurnOff(*objects.stack);
        return std::nullopt;
    }
    // The table comes last; a word found nowhere ends in the same empty result as a control
    // command.
    if (const BulkCommand* command = FindBulkCommand(word)) return RunBulkCommand(objects, *command);
    return std::nullopt;
}

void RunEngineCommand(EngineObjects& objects, DWORD slot) {
    // The word is copied out of the slot first, because an answer is written over it in the same
    // slot.
    std::u16string word = ReadSlot(slot);
    if (std::optional<std::u16string> answer = RunCommandWord(objects, word)) WriteSlot(slot, *answer);
}
