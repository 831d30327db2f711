/*
 * Walks the message stores and applies one named operation to the messages it reaches. MakeRules
 * opens the stores and their subtrees, MakeRulesRec descends through the folders, and WalkMessages
 * loads the messages of one folder for ApplyToMessage, whose counts are summed on the way back up.
 * The same BulkContext passes through all levels and supplies the rules, the cache and the
 * archive. Table rows and property buffers own the bytes that the helper views point at, so a view
 * must be used or copied before its row or buffer is released.
 */
#include "engine/BulkCommands.h"

#include <span>

#include "engine/MoveGroup.h"
#include "foundation/FatalError.h"
#include "operations/Moves.h"
#include "store/Session.h"
#include "store/TableRows.h"

namespace {

constexpr std::u16string_view kMakeRules = u"MakeRules";
constexpr std::u16string_view kMakeRulesRec = u"MakeRulesRec";

std::u16string_view TextOf(const SPropValue& value, ULONG tag) {
    // The value is a union, so the pointer is read only when the tag is exactly the one asked for.
    // A column that came back as an error has another tag and reads as empty text.
    if (value.ulPropTag != tag || value.Value.lpszW == nullptr) return {};
    return value.Value.lpszW;
}

std::span<const BYTE> BytesOf(const SPropValue& value) {
    if (PROP_TYPE(value.ulPropTag) != PT_BINARY) return {};
    return {value.Value.bin.lpb, value.Value.bin.cb};
}

// Takes over the caller's reference to the table. The order of the tags is the order of the
// columns in each row, so the callers' lpProps indexes must follow the list they pass here.
ComPtr<IMAPITable> ColumnsTable(IMAPITable* raw, std::initializer_list<ULONG> tags, std::u16string_view place) {
    ComPtr<IMAPITable> table = ComPtr<IMAPITable>::Adopt(raw);
    SPropTagArray columns{static_cast<ULONG>(tags.size()), tags.begin()};
    if (FAILED(table->SetColumns(&columns, 0))) FatalError(u"SetColumns failed.", place);
    return table;
}

// Opens an entry that must be a folder; anything else ends the walk at `place`.
template <class Opener>
ComPtr<IMAPIFolder> OpenFolderEntry(Opener&& open, std::u16string_view place) {
    ULONG objectType = 0;
    ComPtr<IUnknown> object;
    HRESULT result = open(&objectType, object.Put());
    if (FAILED(result) || !object || objectType != MAPI_FOLDER) FatalError(u"OpenEntry failed.", place);
    ComPtr<IMAPIFolder> folder = object.As<IMAPIFolder>();
    if (!folder) FatalError(u"OpenEntry failed.", place);
    return folder;
}

ComPtr<IMAPIFolder> OpenSubtree(IMsgStore* store) {
    const ULONG tags[] = {PR_IPM_SUBTREE_ENTRYID};
    SPropTagArray columns{1, tags};
    ULONG count = 0;
    SPropValue* raw = nullptr;
    if (FAILED(store->GetProps(&columns, 0, &count, &raw))) FatalError(u"GetProps failed.", kMakeRules);
    MapiBuffer<SPropValue> values(raw);
    // GetProps can succeed and still return an error value in place of the property, so the tag is
    // checked as well as the result.
    if (count < 1 || values[0].ulPropTag != PR_IPM_SUBTREE_ENTRYID) FatalError(u"GetProps failed.", kMakeRules);
    // This view points into the buffer that values holds, which must outlive the OpenEntry call
    // below.
    std::span<const BYTE> subtree = BytesOf(values[0]);
    return OpenFolderEntry(
        [&](ULONG* type, IUnknown** object) {
            return store->OpenEntry(static_cast<ULONG>(subtree.size()), subtree.data(), nullptr, 0, type, object);
        },
        kMakeRules);
}

DWORD WalkMessages(BulkContext& context, IMAPISession* session, std::u16string_view operation,
                   IMAPIFolder* folder, std::u16string_view path) {
    IMAPITable* raw = nullptr;
    if (FAILED(folder->GetContentsTable(0, &raw))) FatalError(u"GetContentsTable failed.", kMakeRulesRec);
    // Only the entry ids: each message is read whole when it is opened, and
    // a table of ids alone is listed without reading the messages twice.
    ComPtr<IMAPITable> contents = ColumnsTable(raw, {PR_ENTRYID}, kMakeRulesRec);
    // Every move of this loop starts from the folder being read.
    MoveSourceScope source(session, folder, path);
    MoveGroup group(session);
    const bool moves = MovesMessages(operation);
    DWORD count = 0;
    while (RowSet row = NextRow(contents.Get())) {
        const SRow& first = row->aRow[0];
        if (first.cValues < 1) continue;
        // The group is opened before the message is loaded. A message that turns out to be gone
        // skips Moved, so Open may be called again with no Moved in between.
        if (moves) group.Open();
        qMsg message(session, BytesOf(first.lpProps[0]));
        message.SetFolderPath(path);
        // The table was read at the start of the walk; a transport may have
        // taken a message over since. Such a message is not handled.
        if (!message.GetMAPIUnlessGone()) continue;
        DWORD added = ApplyToMessage(context, message, operation);
        count += added;
        if (moves) group.Moved(added);
    }
    // The last group is seldom full when the table ends, so what is left of it is committed here.
    // Walks that move nothing pass through here too.
    group.Commit();
    return count;
}

bool IsUnread(const qMsg& message) { return (message.MessageFlags() & MSGFLAG_READ) == 0; }

DWORD FindRuleFor(const xCache& cache, const OptionalText& address, std::u16string_view text,
                  std::u16string_view action, std::u16string_view method) {
    // A missing address cannot match a rule, whatever the text says.
    if (!address) return NO_RULE;
    return cache.FindRule(std::u16string_view(*address), text, action, method);
}

}  // namespace

bool MovesMessages(std::u16string_view operation) {
    // The comparison minds the case, so "UnhideAll" does not pass the first test. "Store" must
    // match in full.
    return operation.starts_with(u"Hide") || operation.starts_with(u"Unhide") || operation == u"Store";
}

bool WalksStore(std::u16string_view operation, std::u16string_view storeName) {
    // For "HideAll" a store named "SMS" is walked and "Hided" is not; for "UnhideNew" it is the
    // other way round.
    if (operation.starts_with(u"Hide")) return storeName != HIDED_STORE;
    if (operation.starts_with(u"Unhide")) return storeName == HIDED_STORE;
    return true;
}

DWORD MakeRules(BulkContext& context, std::u16string_view operation) {
    ScopedSession walk;
    IMAPISession* session = walk.Get();
    DWORD total = 0;
    {
        // The block releases the table, the stores and their folders before the session is logged
        // off.
        IMAPITable* raw = nullptr;
        if (FAILED(session->GetMsgStoresTable(0, &raw))) FatalError(u"GetMsgStoresTable failed.", kMakeRules);
        ComPtr<IMAPITable> stores = ColumnsTable(raw, {PR_ENTRYID, PR_DISPLAY_NAME}, kMakeRules);
        while (RowSet row = NextRow(stores.Get())) {
            const SRow& columns = row->aRow[0];
            if (columns.cValues < 2) continue;
            std::span<const BYTE> storeId = BytesOf(columns.lpProps[0]);
            ComPtr<IMsgStore> store;
            if (FAILED(session->OpenMsgStore(0, static_cast<ULONG>(storeId.size()), storeId.data(), nullptr, 0,
                                             store.Put()))) {
                FatalError(u"OpenMsgStore failed.", kMakeRules);
            }
            std::u16string name(TextOf(columns.lpProps[1], PR_DISPLAY_NAME));
            ComPtr<IMAPIFolder> subtree = OpenSubtree(store.Get());
            // The name is tested only after the store and its subtree were opened, so a store that
            // cannot be opened ends the command even if the operation would have passed it over.
            if (WalksStore(operation, name)) total += MakeRulesRec(context, session, operation, subtree.Get(), name);
        }
    }
    walk.Logoff();
    return total;
}

DWORD MakeRulesRec(BulkContext& context, IMAPISession* session, std::u16string_view operation,
                   IMAPIFolder* folder, std::u16string_view path) {
    IMAPITable* raw = nullptr;
    if (FAILED(folder->GetHierarchyTable(0, &raw))) FatalError(u"GetHierarchyTable failed.", kMakeRulesRec);
    ComPtr<IMAPITable> hierarchy = ColumnsTable(raw, {PR_ENTRYID, PR_SUBFOLDERS, PR_DISPLAY_NAME}, kMakeRulesRec);
    DWORD count = 0;
    while (RowSet row = NextRow(hierarchy.Get())) {
        const SRow& columns = row->aRow[0];
        if (columns.cValues < 3) continue;
        std::span<const BYTE> folderId = BytesOf(columns.lpProps[0]);
        ComPtr<IMAPIFolder> subfolder = OpenFolderEntry(
            [&](ULONG* type, IUnknown** object) {
                return session->OpenEntry(static_cast<ULONG>(folderId.size()), folderId.data(), nullptr, 0, type,
                                          object);
            },
            kMakeRulesRec);
        std::u16string subpath(path);
        // The path grows by one name at each level: from "SMS" the folder "Inbox" gives
        // "SMS/Inbox", and its subfolder "Family" gives "SMS/Inbox/Family".
        subpath += u'/';
        subpath += TextOf(columns.lpProps[2], PR_DISPLAY_NAME);
        count += WalkMessages(context, session, operation, subfolder.Get(), subpath);
        const SPropValue& subfolders = columns.lpProps[1];
        // The flag is read only when its tag is right. A folder without a valid flag counts as
        // having no subfolders, which ends the descent there.
        if (subfolders.ulPropTag == PR_SUBFOLDERS && subfolders.Value.b != 0) {
            count += MakeRulesRec(context, session, operation, subfolder.Get(), subpath);
        }
    }
    return count;
}

DWORD ApplyToMessage(BulkContext& context, qMsg& message, std::u16string_view operation) {
    if (operation == u"HideAll") {
        HideMessage(message);
        return 1;
    }
    if (operation == u"UnhideAll") {
        UnhideMessage(message);
        return 1;
    }
    if (operation == u"UnhideNew") {
        if (!IsUnread(message)) return 0;
        UnhideMessage(message);
        return 1;
    }
    // Without an archive the backup and export operations do nothing and add 0, here and in the
    // rule-bound forms below.
    if (operation == u"BackupAll") return context.archive != nullptr ? context.archive->BackupMessage(message) : 0;
    if (operation == u"ExportAll") return context.archive != nullptr ? context.archive->ExportMessage(message) : 0;

    // The operation's name doubles as the rule action to look for. The operations that need no
    // rule have returned by now, so they are spared the matching of text and addresses.
    DWORD rule = FindMessageRule(context.cache, message, operation, u"");
    if (rule == NO_RULE) return 0;
    if (operation == u"Hide") {
        HideMessage(message);
        return 1;
    }
    if (operation == u"Backup") return context.archive != nullptr ? context.archive->BackupMessage(message) : 0;
    if (operation == u"Export") return context.archive != nullptr ? context.archive->ExportMessage(message) : 0;
    // This operation also needs to know which rule matched, so the rule's number is handed on, and
    // the result becomes the message's count.
    if (operation == u"Store") return static_cast<DWORD>(StoreMessage2(message, context.rules, rule));
    return 0;
}

std::u16string MessageMatchText(const qMsg& message) {
    std::u16string subject = message.Subject().value_or(u"");
    std::u16string body = message.BodyText();
    // The body is read as a zero-terminated text.
    if (std::size_t zero = body.find(u'\0'); zero != std::u16string::npos) body.resize(zero);
    // Subject "Hi" and body "there" give "Hi there". If one is empty the other is returned without
    // a space, and if both are empty the text is empty.
    if (!subject.empty() && !body.empty()) return subject + u" " + body;
    return subject.empty() ? body : subject;
}

DWORD FindMessageRule(const xCache& cache, const qMsg& message, std::u16string_view action,
                      std::u16string_view method) {
    std::u16string text = MessageMatchText(message);
    // The sender is tried against the rules before any recipient, so a rule that matches the
    // sender wins even over an earlier rule that matches only a recipient.
    DWORD rule = FindRuleFor(cache, message.SenderEmail(), text, action, method);
    if (rule != NO_RULE) return rule;
    for (DWORD position = 0; position < message.RecipientCount(); ++position) {
        rule = FindRuleFor(cache, message.Recipient(position).email, text, action, method);
        if (rule != NO_RULE) return rule;
    }
    return NO_RULE;
}
