/*
 * Finds messages by walking the contents tables of the folders and testing each row as it passes,
 * with no index kept. VisitMessages does the walk with two callbacks: the first decides whether an
 * outgoing message's recipient has to be looked up, the second receives the summary and the folder
 * path. SearchMessages accepts a match on text, number or contact name, while Conversation accepts
 * one exact number and sorts by time.
 */
#include "tools/messages/MessageSearch.h"

#include <algorithm>
#include <functional>

#include "tools/messages/FolderList.h"

namespace messages {
namespace {

// Calls `visit` with each message summary of every folder shown, the
// recipient of an outgoing one read only when `needsRecipient` asks for it.
void VisitMessages(IMAPISession* session, bool withHidden,
                   const std::function<bool(const MessageSummary&)>& needsRecipient,
                   const std::function<void(MessageSummary&, const std::u16string&)>& visit) {
    for (const phone::FolderInfo& info : phone::AllFolders(session)) {
        if (IsHiddenPath(info.path) && !withHidden) continue;
        ComPtr<IMAPIFolder> folder = phone::OpenFolder(session, info.entryId);
        ComPtr<IMAPITable> table;
        // A folder that cannot be opened or listed is skipped, and the walk goes on with the next.
        if (!folder || FAILED(folder->GetContentsTable(0, table.Put()))) continue;
        SPropTagArray columns{static_cast<ULONG>(std::size(kSummaryColumns)), kSummaryColumns};
        SRowSet* raw = nullptr;
        if (FAILED(table->SetColumns(&columns, 0)) || FAILED(table->QueryRows(1 << 30, 0, &raw))) continue;
        RowSet rows(raw);
        for (ULONG i = 0; i < rows->cRows; ++i) {
            MessageSummary summary = SummaryFromRow(rows->aRow[i].lpProps, rows->aRow[i].cValues);
            // The row carries only the sender's address, so the other party of an outgoing message
            // comes from its recipient table, at the cost of opening the message.
            if (summary.outgoing && needsRecipient(summary)) {
                if (ComPtr<IMessage> message = phone::OpenMessage(session, summary.entryId)) {
                    FillRecipient(message.Get(), summary);
                }
            }
            // The visitor may move the summary out, so it must not be used after this call.
            visit(summary, info.path);
        }
    }
}

// The query as a number to look for: its digits, when it has at least one
// and nothing but what a written number holds.
std::u16string NumberQuery(const std::u16string& query) {
    std::u16string digits;
    for (char16_t c : query) {
        if (c >= u'0' && c <= u'9') {
            digits += c;
        } else if (c != u' ' && c != u'+' && c != u'-' && c != u'(' && c != u')') {
            // One other character rules out a number: "(20) 123" gives "20123", but "room 20"
            // gives nothing and is sought only in texts and contact names.
            return u"";
        }
    }
    return digits;
}

}  // namespace

std::vector<FoundMessage> SearchMessages(IMAPISession* session, const ContactDirectory& contacts,
                                         const std::u16string& query, bool withHidden) {
    std::vector<FoundMessage> found;
    std::u16string text = Lowered(query);
    if (text.empty()) return found;
    std::u16string digits = NumberQuery(query);
    std::vector<std::u16string> named = contacts.NumbersNamed(query);
    auto textMatches = [&](const MessageSummary& summary) {
        return Lowered(summary.text).find(text) != std::u16string::npos;
    };
    auto numberMatches = [&](const MessageSummary& summary) {
        std::u16string number = NormalizedNumber(summary.number);
        if (number.empty()) return false;
        // Part of a number is enough here: "20 123" becomes "20123", which is found in
        // "+36201234567". Contact numbers below have to match whole.
        if (!digits.empty() && number.find(digits) != std::u16string::npos) return true;
        return std::find(named.begin(), named.end(), number) != named.end();
    };
    // With neither digits nor a matching contact no number can match, and no recipient is read at
    // all.
    bool numbersWanted = !digits.empty() || !named.empty();
    VisitMessages(
        session, withHidden,
        [&](const MessageSummary& summary) { return numbersWanted && !textMatches(summary); },
        [&](MessageSummary& summary, const std::u16string& path) {
            // An outgoing message found by its text keeps the number from its row, since its
            // recipient was not read.
            if (textMatches(summary) || (numbersWanted && numberMatches(summary))) {
                found.push_back({std::move(summary), path});
            }
        });
    return found;
}

std::vector<FoundMessage> Conversation(IMAPISession* session, const std::u16string& number) {
    std::vector<FoundMessage> found;
    std::u16string wanted = NormalizedNumber(number);
    // An empty number would equal that of every message without one.
    if (wanted.empty()) return found;
    VisitMessages(
        session, false, [](const MessageSummary&) { return true; },
        [&](MessageSummary& summary, const std::u16string& path) {
            if (NormalizedNumber(summary.number) == wanted) found.push_back({std::move(summary), path});
        });
    // A message whose time is unknown has time 0 and so sorts before the rest.
    std::stable_sort(found.begin(), found.end(),
                     [](const FoundMessage& a, const FoundMessage& b) { return a.summary.time < b.summary.time; });
    return found;
}

}  // namespace messages
