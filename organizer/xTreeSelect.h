// The tree builder of the selection dialogs: walks every message store the
// operation shows, every folder and, for the message selection, every
// message, into a SelectionTree; and applies the message selection's
// operation to the messages the user checked.
//
// Modes: 0 (folder picker) gives stores and folders with their display
// names; 1 (message selection) adds the messages of each folder after its
// subfolders, and labels stores and folders "%s (%d)" with the number of
// messages below them. Stores by operation: "Hide" and EXPORT_MESSAGES
// show every store but "Hided" (the hidden messages are exported only by
// unhiding them first), "Unhide" only "Hided", anything else (the folder
// picker's empty operation too) every store.
//
// Every message of every shown store is listed: the message table has no
// fixed capacity.
//
// A failing store call ends the program through FatalError at the routine's
// name: "MAPILogonEx failed.", "GetMsgStoresTable failed.", "SetColumns
// failed.", "Logoff failed." at "xTreeSelect::GetStores";
// "GetHierarchyTable failed.", "SetColumns failed." at
// "xTreeSelect::GetFolders"; "GetContentTable failed.", "SetColumns failed."
// at "xTreeSelect::GetMessages"; "OpenEntry failed." (also for an entry that
// is no message) at "xTreeSelect::GetRecipient". Folders open through the
// program's xStore (ProgramStore()) and report as it does.
//
// Used by one thread at a time: the dialogs build and apply on a worker
// thread while the window waits.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "organizer/SelectionTree.h"
#include "platform/messaging/MapiSession.h"

// The operation of the File menu's "Export Messages...": the stores the
// export of messages into another program's file covers.
inline constexpr char16_t EXPORT_MESSAGES[] = u"Export Messages";

// One message item of the message selection: its item, entry id and folder
// path.
struct SelectionEntry {
    TreeItem item = NO_TREE_ITEM;
    std::vector<BYTE> entryId;
    std::u16string folderPath;
};

class xTreeSelect {
public:
    // Fills `tree` (not owned; it must outlive the object) in `mode` for
    // `operation`; the message table starts empty.
    xTreeSelect(SelectionTree& tree, DWORD mode, std::u16string_view operation);
    xTreeSelect(const xTreeSelect&) = delete;
    xTreeSelect& operator=(const xTreeSelect&) = delete;

    // Logs on, adds a top-level item for every store the operation shows
    // with its folders (and messages) below it, logs off.
    void GetStores();

    // Adds the subfolders of the folder `path` under `parent`, recursively,
    // and returns the number of messages below them (0 in mode 0). Needs the
    // session of GetStores.
    DWORD GetFolders(std::u16string_view path, TreeItem parent);

    // Adds the messages of the folder `path` under `parent`, in contents-table
    // order, each labelled by its sender's name, else its sender's address,
    // else its recipients' names, followed by " [subject]" when the row has a
    // subject. Returns how many it added.
    DWORD GetMessages(std::u16string_view path, TreeItem parent);

    // The recipients of the message `entryId`, separated by ", ": each by its
    // display name, or by its address (the number) where it has none; "" when
    // its recipient table cannot be read.
    std::u16string GetRecipient(std::span<const BYTE> entryId);

    // Called now and then while ApplySelection works: how many of the
    // checked messages it has handled, and how many are checked.
    using Progress = std::function<void(DWORD handled, DWORD checked)>;

    // Applies the operation to every checked message (partly checked items
    // do not count), in the order they were added: "Hide" and "Unhide" move
    // it (counting 1 each), "Backup" and "Export" give it to the program's
    // current backup or export (counting what those report). Logs on and off
    // with SessionLogon / SessionLogoff. Returns the count.
    DWORD ApplySelection(const Progress& progress = {});

    // How many messages are checked now.
    DWORD CheckedCount() const;

    DWORD Mode() const { return mode_; }
    const std::u16string& Operation() const { return operation_; }
    const std::vector<SelectionEntry>& Messages() const { return messages_; }
    // The tree item's entry in the message table, or null for a store or folder.
    const SelectionEntry* EntryOf(TreeItem item) const;

private:
    bool ShowsStore(std::u16string_view name) const;

    SelectionTree& tree_;
    DWORD mode_;
    std::u16string operation_;
    IMAPISession* session_ = nullptr;
    std::vector<SelectionEntry> messages_;
};

// The label of a store or folder in mode 1: "%s (%d)".
std::u16string CountedLabel(std::u16string_view name, DWORD count);
