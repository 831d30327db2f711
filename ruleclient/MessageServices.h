// The services that the rule client's actions use inside ProcessMessage: the
// folder path of a folder, sending a new text message, putting a taken-over
// message back into the receive folder, the phone's own new-message sound
// and the new-message alert.
//
// Every failure ends the process through FatalError with the failing call's
// text and the routine's name as place ("OpenEntry failed." at
// "GetMyFolder").
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/messaging/MapiStore.h"
#include "store/qMsg.h"

// The phone's settings for incoming text messages and the name of their sound.
inline constexpr char16_t SMS_NOTIFICATION_KEY[] =
    u"ControlPanel\\Notifications\\{A877D65B-239C-47a7-9304-0D347F580408}";
inline constexpr char16_t SMS_NOTIFICATION_WAVE[] = u"Wave";
// The value is read into a buffer of this many characters, terminator included.
inline constexpr std::size_t LEN_WAVE = 500;

// Sets the copy's folder path to the path of the folder `folderId`: the
// folder names up to (not including) "IPM.Root", preceded by the store's
// name ("SMS/Inbox"), opened through the copy's session. A folder that does
// not open as a folder is "OpenEntry failed.", unreadable properties
// "GetProps failed.". The walk also ends at a folder without a parent or
// that is its own parent, so a broken chain cannot loop. Returns 0.
int GetMyFolder(qMsg& copy, std::span<const BYTE> folderId);

// Creates a text message to `number` with `text` in the store's Outbox (the
// five properties and one "SMS" recipient of an outgoing SMS) and submits it.
// Places "MakeSendMessage": "GetProps failed.", "OpenEntry failed.",
// "CreateMessage failed.", "SetProps failed.", "ModifyRecipients failed.",
// "SubmitMessage failed.". Returns 0.
int MakeSendMessage(IMsgStore* store, std::u16string_view number, std::u16string_view text);

// Puts a new message with the copy's contents into the store's receive
// folder; the copy then refers to it. "GetGetReceiveFolder failed." at
// "DefaultStore", and what qMsg reports. Returns 0.
int DefaultStore(IMsgStore* store, qMsg& copy);

// The name of the phone's new-message sound (the value "Wave" of
// SMS_NOTIFICATION_KEY under HKEY_CURRENT_USER, at most LEN_WAVE - 1
// characters), or "" when it is not set.
std::u16string GetNotificationWave();

// Plays "\Windows\<wave>.wav" asynchronously; a missing sound is no failure.
// Returns 0.
int PlayDefaultTone();

// Has the engine show the new-message bubble with the subject and the sender
// (AlertText of IncomingMessageTexts.h, sent as ENGINE_MSG_ALERT; no answer
// awaited), about the message `entryId` (named after the request's text in
// upper-case hexadecimal, so that the bubble's buttons act on it). Returns 0.
int SendAlert(std::u16string_view sender, std::u16string_view subject, std::span<const BYTE> entryId = {});
