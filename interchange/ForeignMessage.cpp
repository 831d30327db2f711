/*
 * Maps message kinds to their words and folders through one table, finds a kind by its word, and
 * formats refusals, leaving out a column of 0.
 */
#include "interchange/ForeignMessage.h"

namespace interchange {

namespace {
struct KindEntry {
    MessageKind kind;
    const char* word;
    const char16_t* folder;
};
// The rows must stand in the order of MessageKind: KindWord and KindFolder use the enum's value as
// the index, while KindFromWord searches by exact word.
constexpr KindEntry kKinds[] = {
    {MessageKind::kReceived, "received", u"SMS/Inbox"},
    {MessageKind::kSent, "sent", u"SMS/Sent Items"},
    {MessageKind::kDraft, "draft", u"SMS/Drafts"},
    {MessageKind::kOutbox, "outbox", u"SMS/Outbox"},
};
}  // namespace

const char* KindWord(MessageKind kind) { return kKinds[static_cast<int>(kind)].word; }

const char16_t* KindFolder(MessageKind kind) { return kKinds[static_cast<int>(kind)].folder; }

std::optional<MessageKind> KindFromWord(std::string_view word) {
    for (const KindEntry& entry : kKinds) {
        if (word == entry.word) return entry.kind;
    }
    return std::nullopt;
}

std::string RefusalText(const Refusal& refusal) {
    std::string text = "line " + std::to_string(refusal.line);
    if (refusal.column != 0) text += ", column " + std::to_string(refusal.column);
    return text + ": " + refusal.reason;
}

}  // namespace interchange
