// The moves that hide, unhide and store one message.
//
// Hiding moves a message into the hidden-messages store "Hided", under a
// folder path that repeats the path it came from ("SMS/Inbox" is hidden in
// "Hided/SMS/Inbox"), so unhiding needs no other record: it moves the
// message back to the path without the leading "Hided/". A Store rule moves a
// message into the folder its Details1 names.
//
// Each move is one IMAPIFolder::CopyMessages with MESSAGE_MOVE of one entry;
// the folders are opened (and created when missing) with the program's
// xStore (ProgramStore()) on the copy's session. The copy supplies only its
// session, folder path and entry id. A failing move ends the program through
// FatalError with "CopyMessages failed." at the operation's name; the folder
// opens report as xStore::OpenFolder does.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/base/WinTypes.h"
#include "rules/xRule.h"
#include "store/qMsg.h"

// The first part of every hidden path: the hidden-messages store's name.
inline constexpr char16_t HIDED_STORE[] = u"Hided";

// "Hided/" followed by `folderPath`.
std::u16string HiddenPath(std::u16string_view folderPath);

// The path a hidden message goes back to: `hiddenPath` without its first six
// characters ("Hided/"). A path that does not begin with "Hided/" names no
// hidden folder and gives "" (the callers never pass one).
std::u16string UnhiddenPath(std::u16string_view hiddenPath);

// Names the open folder of `path` for the moves made while it exists: a move
// of a message whose folder path is `path` (through `session`) uses `folder`
// as its source instead of opening the path again. A walk that has just
// loaded the folder's messages makes one, since the source of every move is
// the folder it is reading. Scopes nest; the innermost counts.
class MoveSourceScope {
public:
    MoveSourceScope(IMAPISession* session, IMAPIFolder* folder, std::u16string_view path);
    ~MoveSourceScope();
    MoveSourceScope(const MoveSourceScope&) = delete;
    MoveSourceScope& operator=(const MoveSourceScope&) = delete;

    // The folder for a message of `session` at `path`, or null.
    static IMAPIFolder* Find(IMAPISession* session, std::u16string_view path);

private:
    IMAPISession* session_;
    IMAPIFolder* folder_;
    std::u16string path_;
    MoveSourceScope* outer_;
};

// Moves the message from its folder path to its hidden path. Returns 0.
int HideMessage(qMsg& message);

// Moves the message from its (hidden) folder path back to the unhidden path.
// A message whose folder path is not a hidden path is left where it is.
// Returns 0.
int UnhideMessage(qMsg& message);

// Whether a Store rule's folder path names a folder to store into
// (NamesFolderBelowTop). A path that does not ("", a store's name alone, a
// damaged line) would put the message where no bulk command finds it, so the
// rule stores nothing: the message stays where it is (in the rule client,
// the receive folder, where the transport delivered it), and the log says
// why.
bool StoreRuleNamesAFolder(std::u16string_view path);

// Waits 2000 ms (so that the program whose change was noticed is done with
// the message), then moves the message from the folder `parentId` names to
// the folder of the Store rule at `rule` of `rules` (its Details1). A parent
// that does not open as a folder ends the program with "OpenEntry failed."
// at "StoreMessage1". Returns 1; 0, at once and moving nothing, when the
// rule's path names no folder (StoreRuleNamesAFolder). Engine only.
int StoreMessage1(qMsg& message, const xRule& rules, DWORD rule, std::span<const BYTE> parentId);

// Moves the message from its folder path to the rule's folder, unless the
// two paths are equal (exact comparison) or the rule's path names no folder
// (StoreRuleNamesAFolder). Returns 1 when it moved the message, 0 when it
// did not. Engine only.
int StoreMessage2(qMsg& message, const xRule& rules, DWORD rule);
