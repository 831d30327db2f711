/*
 * Translates the main window's command identifiers into actions and carries out the parts that
 * need no window. LookupCommand finds the kind and the word in a table, and the window passes the
 * word on to the function for that kind. Engine words travel as mailbox messages, either with a
 * wait for the reply (RunEngineCommand) or through an EngineSend callback that returns none. The
 * CurrentProfile setting and SelectionOperation are written before the engine or the dialog is
 * called on.
 */
#include "organizer/MessageCommands.h"

#include <array>

#include "foundation/EngineProtocol.h"
#include "foundation/Mailbox.h"
#include "foundation/Settings.h"
#include "operations/xBackup.h"
#include "operations/xExport.h"
#include "organizer/CommandIds.h"
#include "organizer/OrganizerState.h"
#include "platform/base/Utf.h"

namespace {

struct CommandEntry {
    DWORD id;
    CommandInfo info;
};

constexpr std::u16string_view kRestoreNormalQuestion =
    u"Do you really want to start Normal restore? This function restores the last state of your Message "
    u"Store. (All your messages will be at the original position.)";
constexpr std::u16string_view kRestoreExtraQuestion =
    u"Do you really want to start Extra restore? This function restores all your messages (previously "
    u"deleted messages as well) since install.";

// The words of the Selection rows must match the literals compared in RunSelectionCommand and
// SelectionAnswer. Another spelling of "Backup", for instance, would skip BeginBackup and
// EndBackup and get the export answer.
constexpr CommandEntry kCommands[] = {
    {IDM_EXIT, {CommandKind::Exit, {}, {}}},
    {IDM_ABOUT, {CommandKind::About, {}, {}}},
    {IDM_SETTINGS, {CommandKind::Settings, {}, {}}},
    {IDM_ORGANIZE_PROFILES, {CommandKind::OrganizeProfiles, {}, {}}},
    {IDM_ORGANIZE_RULES, {CommandKind::OrganizeRules, {}, {}}},
    {IDM_STARTUP_ENGINE, {CommandKind::StartupEngine, {}, {}}},
    {IDM_SHUTDOWN_ENGINE, {CommandKind::ShutdownEngine, {}, {}}},
    {IDM_STARTUP_DLL, {CommandKind::StartupDll, {}, {}}},
    {IDM_SHUTDOWN_DLL, {CommandKind::ShutdownDll, {}, {}}},
    {IDM_MINIMIZE, {CommandKind::Minimize, {}, {}}},
    {IDM_TITLE_OK, {CommandKind::Minimize, {}, {}}},
    {IDM_STORE_BYPROFILE, {CommandKind::Engine, ENGINE_CMD_STORE_BYPROFILE, {}}},
    {IDM_HIDE_ALL, {CommandKind::Engine, ENGINE_CMD_HIDE_ALL, {}}},
    {IDM_HIDE_BYSELECTION, {CommandKind::Selection, u"Hide", {}}},
    {IDM_HIDE_BYPROFILE, {CommandKind::Engine, ENGINE_CMD_HIDE_BYPROFILE, {}}},
    {IDM_UNHIDE_ALL, {CommandKind::Engine, ENGINE_CMD_UNHIDE_ALL, {}}},
    {IDM_UNHIDE_BYSELECTION, {CommandKind::Selection, u"Unhide", {}}},
    {IDM_UNHIDE_NEW, {CommandKind::Engine, ENGINE_CMD_UNHIDE_NEW, {}}},
    {IDM_BACKUP_ALL, {CommandKind::Engine, ENGINE_CMD_BACKUP_ALL, {}}},
    {IDM_BACKUP_BYSELECTION, {CommandKind::Selection, u"Backup", {}}},
    {IDM_BACKUP_BYPROFILE, {CommandKind::Engine, ENGINE_CMD_BACKUP_BYPROFILE, {}}},
    {IDM_RESTORE_NORMAL, {CommandKind::ConfirmedEngine, ENGINE_CMD_RESTORE_NORMAL, kRestoreNormalQuestion}},
    {IDM_RESTORE_EXTRA, {CommandKind::ConfirmedEngine, ENGINE_CMD_RESTORE_EXTRA, kRestoreExtraQuestion}},
    {IDM_EXPORT_ALL, {CommandKind::Engine, ENGINE_CMD_EXPORT_ALL, {}}},
    {IDM_EXPORT_BYSELECTION, {CommandKind::Selection, u"Export", {}}},
    {IDM_EXPORT_BYPROFILE, {CommandKind::Engine, ENGINE_CMD_EXPORT_BYPROFILE, {}}},
    {IDM_TRAY_SHOW, {CommandKind::ShowWindow, {}, {}}},
    {IDM_PROFILE_MENU, {CommandKind::ProfileMenu, {}, {}}},
    {IDM_IMPORT_MESSAGES, {CommandKind::ImportMessages, {}, {}}},
    {IDM_EXPORT_MESSAGES, {CommandKind::ExportMessages, {}, {}}},
};

}  // namespace

CommandInfo LookupCommand(DWORD id) {
    // Profiles have a range of identifiers instead of table rows. The position is not returned, so
    // the caller works it out from the identifier: 11002 means profile 2.
    if (id >= IDM_PROFILE_FIRST && id <= IDM_PROFILE_LAST) return {CommandKind::ChooseProfile, {}, {}};
    for (const CommandEntry& entry : kCommands) {
        if (entry.id == id) return entry.info;
    }
    // The defaults of CommandInfo give kind Unknown and empty texts.
    return {};
}

std::u16string RunEngineCommand(std::u16string_view word) {
    // The slot links the answer to this message, so it has to be handed on to GetMyReply.
    DWORD slot = SendMyMessage(ENGINE_MSG_COMMAND, word);
    return GetMyReply(slot, word);
}

// Drops the slot, so an answer to this message is not waited for.
void SendToEngine(std::u16string_view word) { SendMyMessage(ENGINE_MSG_COMMAND, word); }

void ChooseProfile(DWORD position, const EngineSend& send) {
    // The setting is stored first; in the other order the engine could reload while the old
    // position is still there.
    SetRegistryNum(u"CurrentProfile", position);
    send(ENGINE_CMD_CACHE_REFRESH);
}

std::u16string SelectionAnswer(std::u16string_view operation, DWORD count) {
    std::u16string number = platform::FromUtf8(std::to_string(count));
    if (operation == u"Hide") return number + u" messages hided successfully.";
    if (operation == u"Unhide") return number + u" messages unhided successfully.";
    if (operation == u"Backup") return u"Message backup was successfull. (" + number + u" messages)";
    // Every word other than the three above ends here, not just "Export".
    return number + u" messages exported successfully.";
}

// The order matters: the store watch goes off before the dialog handles any message and comes on
// again only after the archive or export is closed. A cancelled dialog runs the same closing
// steps, so the watch does not stay off after a cancel.
std::u16string RunSelectionCommand(std::u16string_view operation,
                                   const std::function<std::optional<DWORD>()>& runSelectionDialog,
                                   const EngineSend& send) {
    SelectionOperation = std::u16string(operation);
    send(ENGINE_CMD_STACK_TURN_OFF);
    if (operation == u"Backup") BeginBackup(0);
    if (operation == u"Export") BeginExport();
    std::optional<DWORD> count = runSelectionDialog();
    if (operation == u"Backup") EndBackup();
    if (operation == u"Export") EndExport();
    send(ENGINE_CMD_STACK_TURN_ON);
    // Tests whether there is a count, not its value: 0 still gives "0 messages hided
    // successfully.", and only a cancel gives "".
    return count ? SelectionAnswer(operation, *count) : u"";
}
