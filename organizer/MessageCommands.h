// What each command identifier of the main window does, as data, and the
// parts of the commands that need no window: engine commands through the
// mailbox, the profile choice, and the frame of the "by Selection" commands.
//
// The main window's view looks a command up (LookupCommand) and carries out
// its kind; whatever talks to the engine or the stores is here, so tests run
// it without a window.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/WinTypes.h"

enum class CommandKind {
    Unknown,          // not a command of the main window
    Exit,             // close the main window: the program ends
    About,            // the About box
    Settings,         // the settings dialog
    OrganizeProfiles, // the profile organizer
    OrganizeRules,    // the rule organizer, opened with InitialRuleFilter
    StartupEngine,    // StartEngine
    ShutdownEngine,   // StopEngine
    StartupDll,       // StartRuleClient
    ShutdownDll,      // StopRuleClient
    Minimize,         // hide the main window; rules keep being applied
    Engine,           // send `word` to the engine and show its answer
    ConfirmedEngine,  // ask `confirmation` (OK / Cancel), then as Engine
    Selection,        // the message selection dialog with the operation `word`
    ChooseProfile,    // make profile (id - 11000) the current profile
    ProfileMenu,      // open the tray's profile menu over the main window
    ShowWindow,       // show the main window and bring it to the front
    ImportMessages,   // choose another program's message file and import it
    ExportMessages,   // choose a file and export the messages into it
};

struct CommandInfo {
    CommandKind kind = CommandKind::Unknown;
    std::u16string_view word;          // engine command word, or selection operation
    std::u16string_view confirmation;  // question asked before a ConfirmedEngine command
};

// The command behind identifier `id`; kind Unknown for any other identifier.
CommandInfo LookupCommand(DWORD id);

// Sends the command word to the engine (starting it when its window is
// missing) and returns its one-line answer. Ends the program with
// "SendMessage failed. TimeOut!" when no engine window appears and with
// "GetMyReply TimeOut!" when no answer comes.
std::u16string RunEngineCommand(std::u16string_view word);

// How a command word reaches the engine without waiting for an answer:
// SendMyMessage by default; the window sends it off its GUI thread.
using EngineSend = std::function<void(std::u16string_view word)>;

// SendMyMessage(ENGINE_MSG_COMMAND, word).
void SendToEngine(std::u16string_view word);

// Makes profile `position` the current profile and asks the engine to reload
// its rules ("CACHE_REFRESH" through `send`), also when it was current.
void ChooseProfile(DWORD position, const EngineSend& send = SendToEngine);

// A "by Selection" command: sets SelectionOperation, switches the engine's
// store watch off, opens the backup archive or the export around
// `runSelectionDialog` (which returns how many messages it handled, or none
// when the user cancelled it), switches the watch on again and returns the
// answer to show, such as "3 messages hided successfully.", or "" after a
// cancel: nothing was done, so nothing is reported as done.
// "STACK_TURN_OFF" and "STACK_TURN_ON" go through `send`.
std::u16string RunSelectionCommand(std::u16string_view operation,
                                   const std::function<std::optional<DWORD>()>& runSelectionDialog,
                                   const EngineSend& send = SendToEngine);

// The answer shown after a selection command of `operation` handled `count`
// messages.
std::u16string SelectionAnswer(std::u16string_view operation, DWORD count);
