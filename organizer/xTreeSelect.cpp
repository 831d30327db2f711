/*
 * Fills a selection tree with message stores, their folders and, in mode 1, the messages, then
 * carries out one operation on the checked messages. GetStores walks each shown store through
 * GetFolders, which calls itself for subfolders and GetMessages for contents, while the counts
 * travel back up into the labels. A message item's data is its index in messages_, where the entry
 * id and folder path wait for ApplySelection, so entries must keep their positions. The walk
 * shares its session through session_; ApplySelection holds one of its own.
 */
#include "organizer/xTreeSelect.h"

#include "foundation/FatalError.h"
#include "operations/Moves.h"
#include "operations/xBackup.h"
#include "operations/xExport.h"
#include "platform/base/Utf.h"
#include "store/Session.h"
#include "store/TableRows.h"
#include "store/qMsg.h"
#include "store/xStore.h"

namespace {

constexpr std::u16string_view kGetStores = u"xTreeSelect::GetStores";
constexpr std::u16string_view kGetFolders = u"xTreeSelect::GetFolders";
constexpr std::u16string_view kGetMessages = u"xTreeSelect::GetMessages";
constexpr std::u16string_view kGetRecipient = u"xTreeSelect::GetRecipient";

// How often ApplySelection reports its progress.
constexpr DWORD kProgressStep = 25;

// MAPI reports a missing property as an error value under a different tag in the same column, so
// the tag is compared before the value is read. Null means absent.
const SPropValue* Column(const SRow& row, std::size_t column, ULONG tag) {
    if (column >= row.cValues || row.lpProps[column].ulPropTag != tag) return nullptr;
    return &row.lpProps[column];
}

// The view points into the row, so it must be copied to outlive the row set. Absent and empty text
// look alike here.
std::u16string_view TextColumn(const SRow& row, std::size_t column, ULONG tag) {
    const SPropValue* value = Column(row, column, tag);
    if (value == nullptr || value->Value.lpszW == nullptr) return {};
    return value->Value.lpszW;
}

std::span<const BYTE> BinaryColumn(const SRow& row, std::size_t column) {
    const SPropValue* value = Column(row, column, PR_ENTRYID);
    if (value == nullptr) return {};
    return {value->Value.bin.lpb, value->Value.bin.cb};
}

void SetTableColumns(IMAPITable* table, std::initializer_list<ULONG> tags, std::u16string_view place) {
    // The order of the tags fixes the column indexes that the row readers use afterwards.
    SPropTagArray columns{static_cast<ULONG>(tags.size()), tags.begin()};
    if (FAILED(table->SetColumns(&columns, 0))) FatalError(u"SetColumns failed.", place);
}

// Keeps the walk's session in the object for as long as the walk runs.
class SessionInUse {
public:
    SessionInUse(IMAPISession*& slot, IMAPISession* session) : slot_(slot) { slot_ = session; }
    ~SessionInUse() { slot_ = nullptr; }
    SessionInUse(const SessionInUse&) = delete;
    SessionInUse& operator=(const SessionInUse&) = delete;

private:
    IMAPISession*& slot_;
};

}  // namespace

std::u16string CountedLabel(std::u16string_view name, DWORD count) {
    std::u16string label(name);
    label += u" (";
    label += platform::FromUtf8(std::to_string(count));
    label += u')';
    return label;
}

xTreeSelect::xTreeSelect(SelectionTree& tree, DWORD mode, std::u16string_view operation)
    : tree_(tree), mode_(mode), operation_(operation) {}

// Hide and EXPORT_MESSAGES leave out the store named HIDED_STORE, Unhide shows nothing else, and
// other operations see every store.
bool xTreeSelect::ShowsStore(std::u16string_view name) const {
    if (operation_ == u"Hide" || operation_ == EXPORT_MESSAGES) return name != HIDED_STORE;
    if (operation_ == u"Unhide") return name == HIDED_STORE;
    return true;
}

void xTreeSelect::GetStores() {
    // The tree filling reports its logon and logoff failures as its own.
    ScopedSession session(kGetStores);
    SessionInUse inUse(session_, session.Get());
    {
        // The inner block releases the table before the session logs off.
        ComPtr<IMAPITable> stores;
        if (FAILED(session.Get()->GetMsgStoresTable(0, stores.Put()))) {
            FatalError(u"GetMsgStoresTable failed.", kGetStores);
        }
        SetTableColumns(stores.Get(), {PR_ENTRYID, PR_DISPLAY_NAME}, kGetStores);
        while (RowSet row = NextRow(stores.Get())) {
            std::u16string name(TextColumn(row->aRow[0], 1, PR_DISPLAY_NAME));
            if (!ShowsStore(name)) continue;
            TreeItem item = tree_.InsertTreeItem(name, 0, NO_TREE_ITEM, false);
            DWORD count = GetFolders(name, item);
            if (mode_ == 1) tree_.SetItemLabel(item, CountedLabel(name, count));
        }
    }
    session.Logoff();
}

// Returns the number of messages in the folders below `path`; those lying directly in `path` are
// left for the caller to add. A subfolder with 2 messages of its own and 3 in a folder beneath it
// is labelled with 5. Outside mode 1 no messages are read and the result is 0.
DWORD xTreeSelect::GetFolders(std::u16string_view path, TreeItem parent) {
    ComPtr<IMAPIFolder> folder = ComPtr<IMAPIFolder>::Adopt(ProgramStore().OpenFolder(session_, path));
    ComPtr<IMAPITable> hierarchy;
    if (FAILED(folder->GetHierarchyTable(0, hierarchy.Put()))) FatalError(u"GetHierarchyTable failed.", kGetFolders);
    SetTableColumns(hierarchy.Get(), {PR_ENTRYID, PR_DISPLAY_NAME, PR_SUBFOLDERS}, kGetFolders);
    DWORD total = 0;
    while (RowSet row = NextRow(hierarchy.Get())) {
        std::u16string name(TextColumn(row->aRow[0], 1, PR_DISPLAY_NAME));
        TreeItem item = tree_.InsertTreeItem(name, 0, parent, false);
        std::u16string subpath(path);
        subpath += u'/';
        subpath += name;
        DWORD count = GetFolders(subpath, item);
        if (mode_ == 1) {
            count += GetMessages(subpath, item);
            tree_.SetItemLabel(item, CountedLabel(name, count));
        }
        total += count;
    }
    return total;
}

DWORD xTreeSelect::GetMessages(std::u16string_view path, TreeItem parent) {
    ComPtr<IMAPIFolder> folder = ComPtr<IMAPIFolder>::Adopt(ProgramStore().OpenFolder(session_, path));
    ComPtr<IMAPITable> contents;
    if (FAILED(folder->GetContentsTable(0, contents.Put()))) FatalError(u"GetContentTable failed.", kGetMessages);
    SetTableColumns(contents.Get(), {PR_ENTRYID, PR_SENDER_NAME, PR_SENDER_EMAIL_ADDRESS, PR_SUBJECT},
                    kGetMessages);
    DWORD added = 0;
    while (RowSet row = NextRow(contents.Get())) {
        const SRow& columns = row->aRow[0];
        std::span<const BYTE> entryId = BinaryColumn(columns, 0);
        // The recipients are only the fallback label, for a message without a sender: the sender's
        // name replaces them, or else the sender's address.
        std::u16string label = GetRecipient(entryId);
        if (std::u16string_view sender = TextColumn(columns, 1, PR_SENDER_NAME); !sender.empty()) {
            label = sender;
        } else if (std::u16string_view address = TextColumn(columns, 2, PR_SENDER_EMAIL_ADDRESS); !address.empty()) {
            label = address;
        }
        // Asking Column rather than TextColumn tells an empty subject, shown as " []", from an
        // absent one, which adds nothing.
        if (Column(columns, 3, PR_SUBJECT) != nullptr) {
            label += u" [";
            label += TextColumn(columns, 3, PR_SUBJECT);
            label += u']';
        }
        auto entry = static_cast<DWORD>(messages_.size());
        TreeItem item = tree_.InsertTreeItem(label, entry, parent, true);
        // The id is copied because the span points into the row, which is released before the next
        // one is read.
        messages_.push_back({item, std::vector<BYTE>(entryId.begin(), entryId.end()), std::u16string(path)});
        ++added;
    }
    return added;
}

// Uses session_, so it works only while GetStores is running. A message that cannot be opened is
// fatal, whereas a failing recipient table just gives an empty text.
std::u16string xTreeSelect::GetRecipient(std::span<const BYTE> entryId) {
    ULONG type = 0;
    ComPtr<IUnknown> object;
    if (FAILED(session_->OpenEntry(static_cast<ULONG>(entryId.size()), entryId.data(), nullptr, 0, &type,
                                   object.Put())) ||
        type != MAPI_MESSAGE) {
        FatalError(u"OpenEntry failed.", kGetRecipient);
    }
    ComPtr<IMessage> message = object.As<IMessage>();
    if (!message) FatalError(u"OpenEntry failed.", kGetRecipient);
    std::u16string names;
    ComPtr<IMAPITable> recipients;
    if (FAILED(message->GetRecipientTable(0, recipients.Put()))) return names;
    while (RowSet row = NextRow(recipients.Get())) {
        const SRow& columns = row->aRow[0];
        std::u16string_view name;
        std::u16string_view address;
        // No column set was chosen for this table, so the columns are found by tag instead of by
        // position.
        for (ULONG column = 0; column < columns.cValues; ++column) {
            if (columns.lpProps[column].ulPropTag == PR_DISPLAY_NAME) name = TextColumn(columns, column, PR_DISPLAY_NAME);
            if (columns.lpProps[column].ulPropTag == PR_EMAIL_ADDRESS) {
                address = TextColumn(columns, column, PR_EMAIL_ADDRESS);
            }
        }
        // A number typed in by hand has no display name: the number names it.
        std::u16string_view shown = name.empty() ? address : name;
        // Skipping comes before the separator, so recipients "A", one without name or address, and
        // "123" give "A, 123" with no stray comma.
        if (shown.empty()) continue;
        if (!names.empty()) names += u", ";
        names += shown;
    }
    return names;
}

DWORD xTreeSelect::CheckedCount() const {
    DWORD checked = 0;
    for (const SelectionEntry& entry : messages_) {
        if (!tree_.IsDeleted(entry.item) && tree_.GetCheckState(entry.item) == CHECK_CHECKED) ++checked;
    }
    return checked;
}

const SelectionEntry* xTreeSelect::EntryOf(TreeItem item) const {
    // Store and folder items carry 0 as their data, which is also the index of the first message,
    // so the kind of item must be tested first.
    if (!tree_.IsMessage(item)) return nullptr;
    DWORD entry = tree_.ItemData(item);
    return entry < messages_.size() ? &messages_[entry] : nullptr;
}

// Returns the operation's own count, which can differ from the number of messages handled: Hide
// and Unhide add one each, while Backup and Export add whatever their call returns.
DWORD xTreeSelect::ApplySelection(const Progress& progress) {
    const DWORD checked = CheckedCount();
    DWORD handled = 0;
    DWORD count = 0;
    if (progress) progress(0, checked);
    ScopedSession held;
    IMAPISession* session = held.Get();
    for (const SelectionEntry& entry : messages_) {
        if (tree_.IsDeleted(entry.item) || tree_.GetCheckState(entry.item) != CHECK_CHECKED) continue;
        qMsg message(session, entry.entryId);
        message.GetMAPI();
        message.SetFolderPath(entry.folderPath);
        if (operation_ == u"Hide") {
            HideMessage(message);
            ++count;
        } else if (operation_ == u"Unhide") {
            UnhideMessage(message);
            ++count;
        } else if (operation_ == u"Backup") {
            count += BackupMessage(message);
        } else if (operation_ == u"Export") {
            count += ExportMessage(message);
        }
        ++handled;
        // With 60 messages checked the reports are 0, 25, 50 and, from the call after the loop,
        // 60.
        if (progress && handled % kProgressStep == 0) progress(handled, checked);
    }
    if (progress) progress(handled, checked);
    held.Logoff();
    return count;
}
