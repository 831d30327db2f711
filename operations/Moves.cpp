/*
 * Moves single messages between MAPI folders to hide them, bring them back or apply a Store rule.
 * The operations end in MoveOne, which hands CopyMessages a list of one entry id. Hiding, unhiding
 * and StoreMessage2 reach it through MoveBetweenPaths, which takes the source from the innermost
 * MoveSourceScope when that one matches and opens the path otherwise; StoreMessage1 opens its
 * source by entry id. The scopes form a stack linked through one global pointer, so they must end
 * in the reverse order of their making.
 */
#include "operations/Moves.h"

#include "foundation/FatalError.h"
#include "foundation/LogFile.h"
#include "foundation/Times.h"
#include "platform/messaging/MapiSession.h"
#include "store/xStore.h"

namespace {

constexpr std::u16string_view kHiddenPrefix = u"Hided/";
constexpr DWORD kStoreWaitMs = 2000;

// Moves the copy's message from `source` to `target`; a failure ends the
// program at `place`.
void MoveOne(const qMsg& message, IMAPIFolder* source, IMAPIFolder* target, std::u16string_view place) {
    SBinary entry;
    entry.cb = message.EntryIDLength();
    // SBinary takes a non-const pointer, hence the cast. The list borrows the id's bytes, so they
    // must stay in place until CopyMessages returns.
    entry.lpb = const_cast<BYTE*>(message.EntryID().data());
    ENTRYLIST list;
    list.cValues = 1;
    list.lpbin = &entry;
    if (FAILED(source->CopyMessages(&list, nullptr, target, 0, nullptr, MESSAGE_MOVE))) {
        FatalError(u"CopyMessages failed.", place);
    }
}

MoveSourceScope* g_innermostSource = nullptr;

// Opens both folder paths and moves the message between them.
void MoveBetweenPaths(qMsg& message, std::u16string_view from, std::u16string_view to, std::u16string_view place) {
    xStore& store = ProgramStore();
    // Find returns the raw pointer the scope was given, so it is wrapped with Share; the pointers
    // OpenFolder returns are wrapped with Adopt.
    ComPtr<IMAPIFolder> source = ComPtr<IMAPIFolder>::Share(MoveSourceScope::Find(message.Session(), from));
    if (!source) source = ComPtr<IMAPIFolder>::Adopt(store.OpenFolder(message.Session(), from));
    ComPtr<IMAPIFolder> target = ComPtr<IMAPIFolder>::Adopt(store.OpenFolder(message.Session(), to));
    MoveOne(message, source.Get(), target.Get(), place);
}

}  // namespace

MoveSourceScope::MoveSourceScope(IMAPISession* session, IMAPIFolder* folder, std::u16string_view path)
    : session_(session), folder_(folder), path_(path), outer_(g_innermostSource) {
    g_innermostSource = this;
}

MoveSourceScope::~MoveSourceScope() { g_innermostSource = outer_; }

IMAPIFolder* MoveSourceScope::Find(IMAPISession* session, std::u16string_view path) {
    const MoveSourceScope* scope = g_innermostSource;
    // Outer scopes are not searched, even when one of them would match; null makes the caller open
    // the path itself.
    if (scope == nullptr || scope->session_ != session || scope->path_ != path) return nullptr;
    return scope->folder_;
}

std::u16string HiddenPath(std::u16string_view folderPath) {
    std::u16string path(kHiddenPrefix);
    path += folderPath;
    return path;
}

std::u16string UnhiddenPath(std::u16string_view hiddenPath) {
    // Without this test substr would throw for a path shorter than the prefix. "Hided/" alone also
    // gives "", which UnhideMessage leaves where it is.
    if (!hiddenPath.starts_with(kHiddenPrefix)) return {};
    return std::u16string(hiddenPath.substr(kHiddenPrefix.size()));
}

int HideMessage(qMsg& message) {
    // Nothing here writes the new path into `message`; its FolderPath() still names the folder it
    // left.
    MoveBetweenPaths(message, message.FolderPath(), HiddenPath(message.FolderPath()), u"HideMessage");
    return 0;
}

int UnhideMessage(qMsg& message) {
    // A path outside the hidden store has nowhere to go back to; moving it
    // to "" would create a store without a name.
    std::u16string target = UnhiddenPath(message.FolderPath());
    if (target.empty()) return 0;
    MoveBetweenPaths(message, message.FolderPath(), target, u"UnhideMessage");
    return 0;
}

bool StoreRuleNamesAFolder(std::u16string_view path) {
    if (NamesFolderBelowTop(path)) return true;
    LogText(u"Store rule to \"" + std::u16string(path.substr(0, 200)) +
            u"\": the path names no folder below a store's top; the message stays in its folder.");
    return false;
}

int StoreMessage1(qMsg& message, const xRule& rules, DWORD rule, std::span<const BYTE> parentId) {
    if (!StoreRuleNamesAFolder(rules.Details1[rule])) return 0;
    WaitMs(kStoreWaitMs);
    ULONG objectType = 0;
    ComPtr<IUnknown> parent;
    HRESULT result = message.Session()->OpenEntry(static_cast<ULONG>(parentId.size()), parentId.data(), nullptr,
                                                  0, &objectType, parent.Put());
    // An entry that opens but is no folder leaves `source` null too, so both cases end at the same
    // check.
    ComPtr<IMAPIFolder> source = SUCCEEDED(result) ? parent.As<IMAPIFolder>() : ComPtr<IMAPIFolder>();
    if (!source) FatalError(u"OpenEntry failed.", u"StoreMessage1");
    // Opened after the source, so a parent that fails to open creates no target folder.
    ComPtr<IMAPIFolder> target =
        ComPtr<IMAPIFolder>::Adopt(ProgramStore().OpenFolder(message.Session(), rules.Details1[rule]));
    MoveOne(message, source.Get(), target.Get(), u"StoreMessage1");
    return 1;
}

int StoreMessage2(qMsg& message, const xRule& rules, DWORD rule) {
    const std::u16string& target = rules.Details1[rule];
    // The paths are compared first, so a message already in place never reaches the check that
    // logs.
    if (message.FolderPath() == target || !StoreRuleNamesAFolder(target)) return 0;
    MoveBetweenPaths(message, message.FolderPath(), target, u"StoreMessage2");
    return 1;
}
