// What the other programs and the engine say to each other: the engine
// window they find it by, the window messages it serves (wParam names the
// mailbox slot that holds the request, Mailbox.h), and the text commands of
// ENGINE_MSG_COMMAND with whether each answers.
//
// The engine, the organizer, the rule client and quillctl all take these
// from here, so that a sender and the engine can never disagree on a number,
// a word or whether to wait for an answer.
#pragma once

#include <string_view>

#include "platform/base/WinTypes.h"

// The engine window's class and title; FindWindowW finds the engine by both.
inline constexpr char16_t ENGINE_WINDOW_CLASS[] = u"QUILLMOORENGINE";
inline constexpr char16_t ENGINE_WINDOW_TITLE[] = u"QuillmoorEngine";

// The rule client asks which rules of the current profile an incoming
// message matches: request the row "sender|text|", answer the numbers of
// the slots that hold the matching rule rows (engine/MatchRequest.h).
inline constexpr UINT ENGINE_MSG_MATCH = 21051;
// The rule client asks for the new-message bubble: request the alert text,
// no answer.
inline constexpr UINT ENGINE_MSG_ALERT = 21052;
// A text command (the words below): a bulk command answers one line with a
// count, a control command answers nothing.
inline constexpr UINT ENGINE_MSG_COMMAND = 21053;
// The rule client hands over work that goes on after it has returned, no
// answer (PendingRequests.h builds and reads the rows). A reply due later:
// row "due|number|text|", due in milliseconds (Clock.h).
inline constexpr UINT ENGINE_MSG_PENDING_REPLY = 21054;
// A tone to repeat: row "sound|repetition|entry id in hex|arrival|", the
// repetition as the Tone rule's Details2 holds it ("Repat 5 times").
inline constexpr UINT ENGINE_MSG_TONE_REPEAT = 21055;

// The control commands: reload the rule table and rebuild the contacts
// cache; switch the store watch's id stack on and off around work that
// moves messages itself.
inline constexpr char16_t ENGINE_CMD_CACHE_REFRESH[] = u"CACHE_REFRESH";
inline constexpr char16_t ENGINE_CMD_STACK_TURN_ON[] = u"STACK_TURN_ON";
inline constexpr char16_t ENGINE_CMD_STACK_TURN_OFF[] = u"STACK_TURN_OFF";

// The bulk message commands (engine/EngineCommands.h runs them).
inline constexpr char16_t ENGINE_CMD_STORE_BYPROFILE[] = u"STORE_BYPROFILE";
inline constexpr char16_t ENGINE_CMD_HIDE_ALL[] = u"HIDE_ALL";
inline constexpr char16_t ENGINE_CMD_HIDE_BYPROFILE[] = u"HIDE_BYPROFILE";
inline constexpr char16_t ENGINE_CMD_UNHIDE_ALL[] = u"UNHIDE_ALL";
inline constexpr char16_t ENGINE_CMD_UNHIDE_NEW[] = u"UNHIDE_NEW";
inline constexpr char16_t ENGINE_CMD_BACKUP_ALL[] = u"BACKUP_ALL";
inline constexpr char16_t ENGINE_CMD_BACKUP_BYPROFILE[] = u"BACKUP_BYPROFILE";
inline constexpr char16_t ENGINE_CMD_RESTORE_NORMAL[] = u"RESTORE_NORMAL";
inline constexpr char16_t ENGINE_CMD_RESTORE_EXTRA[] = u"RESTORE_EXTRA";
inline constexpr char16_t ENGINE_CMD_EXPORT_ALL[] = u"EXPORT_ALL";
inline constexpr char16_t ENGINE_CMD_EXPORT_BYPROFILE[] = u"EXPORT_BYPROFILE";

struct EngineCommandWord {
    std::u16string_view word;
    // Whether the engine writes an answer into the command's slot. A sender
    // waits (GetMyReply) only for these: the slot of any other command keeps
    // its request, and waiting for it would only time out.
    bool answers;
};

// Every command word the engine knows.
inline constexpr EngineCommandWord ENGINE_COMMANDS[] = {
    {ENGINE_CMD_CACHE_REFRESH, false},   {ENGINE_CMD_STACK_TURN_ON, false},
    {ENGINE_CMD_STACK_TURN_OFF, false},  {ENGINE_CMD_STORE_BYPROFILE, true},
    {ENGINE_CMD_HIDE_ALL, true},         {ENGINE_CMD_HIDE_BYPROFILE, true},
    {ENGINE_CMD_UNHIDE_ALL, true},       {ENGINE_CMD_UNHIDE_NEW, true},
    {ENGINE_CMD_BACKUP_ALL, true},       {ENGINE_CMD_BACKUP_BYPROFILE, true},
    {ENGINE_CMD_RESTORE_NORMAL, true},   {ENGINE_CMD_RESTORE_EXTRA, true},
    {ENGINE_CMD_EXPORT_ALL, true},       {ENGINE_CMD_EXPORT_BYPROFILE, true},
};

// The command `text` names: the whole text equals its word, letter case
// counting (as the engine compares). nullptr for any other text.
const EngineCommandWord* FindEngineCommand(std::u16string_view text);
