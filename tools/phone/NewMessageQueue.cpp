/*
 * Keeps the queue as one text in a registry value, which is read whole, changed in memory and
 * written back whole. QueueNewMessages raises the ticket at the head and appends ids behind it;
 * TakeNewMessages hands the ids out and cuts the text back to the ticket. Both hold the named lock
 * from the read until after the write, so an id queued by another program cannot be lost in
 * between.
 */
#include "tools/phone/NewMessageQueue.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>

#include "platform/base/Utf.h"
#include "platform/device/NamedLock.h"
#include "platform/device/Registry.h"
#include "platform/messaging/SmsTransportWake.h"

namespace phone {
namespace {

constexpr char16_t kQueueValue[] = u"NewMessages";
constexpr char kQueueLock[] = "new-message-bubble";

// The value's text; a missing value is an empty queue at ticket 0.
std::string ReadQueue() {
    std::u16string value;
    platform::ReadRegistryText(HKEY_LOCAL_MACHINE, platform::kSmsTransportKey, kQueueValue, &value);
    return platform::ToUtf8(value);
}

bool WriteQueue(const std::string& text) {
    return platform::WriteRegistryText(HKEY_LOCAL_MACHINE, platform::kSmsTransportKey, kQueueValue,
                                       platform::FromUtf8(text)) == ERROR_SUCCESS;
}

// The ticket at the head of the text (0 for none or a malformed one), and
// where the ids begin.
std::uint64_t HeadTicket(std::string_view text, std::size_t* idsAt) {
    std::size_t end = text.find(' ');
    if (end == std::string_view::npos) end = text.size();
    *idsAt = end;
    std::uint64_t ticket = 0;
    auto [at, error] = std::from_chars(text.data(), text.data() + end, ticket);
    // The whole head must be a number: "12x" stops at the x and counts as 0, as does a number too
    // big for 64 bits.
    return error == std::errc() && at == text.data() + end ? ticket : 0;
}

}  // namespace

QueuedMessages QueueNewMessages(std::span<const EntryId> ids) {
    QueuedMessages queued;
    if (ids.empty()) return queued;
    platform::NamedLock lock(kQueueLock);
    if (!lock.Held()) return queued;
    std::string text = ReadQueue();
    std::size_t idsAt = 0;
    std::uint64_t before = HeadTicket(text, &idsAt);
    std::uint64_t last = before + ids.size();
    // With "7 0A" queued, two more ids make the ticket 9 and the text "9 0A" plus both ids;
    // firstTicket is then 8.
    std::string written = std::to_string(last) + text.substr(idsAt);
    for (const EntryId& id : ids) written += ' ' + EntryIdHex(id);
    if (!WriteQueue(written)) return queued;
    queued.firstTicket = before + 1;
    queued.lastTicket = last;
    queued.first = idsAt == text.size();
    return queued;
}

std::optional<TakenMessages> TakeNewMessages() {
    platform::NamedLock lock(kQueueLock);
    if (!lock.Held()) return std::nullopt;
    std::string text = ReadQueue();
    std::size_t idsAt = 0;
    TakenMessages taken;
    taken.lastTicket = HeadTicket(text, &idsAt);
    taken.firstTicket = taken.lastTicket + 1;
    if (idsAt == text.size()) return taken;
    std::uint64_t words = 0;
    std::string_view rest = std::string_view(text).substr(idsAt);
    while (!rest.empty()) {
        // Each round starts on the space before a word.
        rest.remove_prefix(1);
        std::size_t end = std::min(rest.find(' '), rest.size());
        // A word that is no entry id has no bubble, but had its ticket.
        if (std::optional<EntryId> id = ParseEntryIdHex(std::string(rest.substr(0, end)))) {
            taken.ids.push_back(std::move(*id));
        }
        ++words;
        rest.remove_prefix(end);
    }
    // Written before the ids are handed out: if it fails they stay queued, and returning them too
    // would take them twice.
    if (!WriteQueue(std::to_string(taken.lastTicket))) return std::nullopt;
    // Counted back from the newest ticket: 9 with two words gives 9 - 2 + 1 = 8. More words than
    // tickets gives 0 instead of wrapping.
    taken.firstTicket = taken.lastTicket >= words ? taken.lastTicket - words + 1 : 0;
    return taken;
}

}  // namespace phone
