#include "foundation/MailboxSlots.h"

#include <chrono>
#include <cstdio>

#include "foundation/Settings.h"
#include "platform/base/Utf.h"
#include "platform/device/NamedLock.h"

namespace mailbox {
namespace {

// Between a mark and what its request is about.
constexpr char16_t kAboutSeparator = u' ';

constexpr std::size_t kLongestSlotText = LEN_REGISTRY - 1;

std::u16string Hex(DWORD value) {
    char text[12];
    std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(value));
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

// The hexadecimal number `text` is wholly made of (at most 8 digits).
std::optional<DWORD> ParseHex(std::u16string_view text) {
    if (text.empty() || text.size() > 8) return std::nullopt;
    DWORD value = 0;
    for (char16_t c : text) {
        int digit = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : -1;
        if (digit < 0) return std::nullopt;
        value = value << 4 | static_cast<DWORD>(digit);
    }
    return value;
}

std::optional<DWORD> ParseSlot(std::u16string_view text) {
    if (text.empty() || text.size() > 2) return std::nullopt;
    DWORD slot = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return std::nullopt;
        slot = slot * 10 + static_cast<DWORD>(c - u'0');
    }
    return slot < MAILBOX_SLOTS ? std::optional<DWORD>(slot) : std::nullopt;
}

// The lock family whose member n is the hold of slot n.
constexpr char kSlotLocks[] = "mailbox-slots";

static_assert(MAILBOX_SLOTS <= platform::NamedLock::kFamilyMembers, "every slot has a member of its own");

bool IsHeld(std::uint64_t held, DWORD slot) { return (held >> slot & 1u) != 0; }

// Whether `slot` holds a reply row whose request is still in use: its
// request's slot is held (in `held`) and holds that request still.
bool LiveReplyRow(DWORD slot, std::uint64_t held) {
    SlotMark mark;
    ReadSlotWithMark(slot, &mark);
    if (mark.request == NO_SLOT) return false;
    if (!IsHeld(held, mark.request)) return false;
    SlotMark request;
    ReadSlotWithMark(mark.request, &request);
    return (request.token | 1u) == (mark.requestToken | 1u);
}

}  // namespace

std::u16string MarkText(const SlotMark& mark) {
    std::u16string text = Hex(mark.token);
    if (mark.request != NO_SLOT) text += u"@" + platform::DecimalText(mark.request) + u":" + Hex(mark.requestToken);
    if (!mark.about.empty()) text += kAboutSeparator + mark.about;
    return text;
}

SlotMark ParseMark(std::u16string_view tail) {
    SlotMark mark;
    if (std::size_t separator = tail.find(kAboutSeparator); separator != std::u16string_view::npos) {
        mark.about = std::u16string(tail.substr(separator + 1));
        tail = tail.substr(0, separator);
    }
    std::size_t at = tail.find(u'@');
    std::optional<DWORD> token = ParseHex(tail.substr(0, at));
    if (!token) return mark;
    mark.token = *token;
    if (at == std::u16string_view::npos) return mark;
    std::u16string_view request = tail.substr(at + 1);
    std::size_t colon = request.find(u':');
    if (colon == std::u16string_view::npos) return mark;
    std::optional<DWORD> slot = ParseSlot(request.substr(0, colon));
    std::optional<DWORD> requestToken = ParseHex(request.substr(colon + 1));
    if (slot && requestToken) {
        mark.request = *slot;
        mark.requestToken = *requestToken;
    }
    return mark;
}

std::u16string SlotName(DWORD slot) {
    char name[24];
    std::snprintf(name, sizeof name, "Value%02lu", static_cast<unsigned long>(slot));
    return std::u16string(name, name + std::char_traits<char>::length(name));
}

std::u16string ReadSlotWithMark(DWORD slot, SlotMark* mark) {
    std::u16string tail;
    std::u16string text = GetRegistryStrWithTail(SlotName(slot), &tail, kLongestSlotText);
    *mark = ParseMark(tail);
    return text;
}

std::unique_ptr<platform::NamedLock> TryHoldSlot(DWORD slot) {
    auto hold = std::make_unique<platform::NamedLock>(kSlotLocks, slot, std::chrono::milliseconds(0));
    if (!hold->Held()) return nullptr;
    return hold;
}

std::uint64_t SlotsHeld() { return platform::NamedLock::HeldMembers(kSlotLocks, MAILBOX_SLOTS); }

SlotChoice ChooseSlot(DWORD start, DWORD reserve) {
    SlotChoice choice;
    // Postings take holds only under the mailbox lock, so the slots held now
    // stay held while this look goes on; a slot given back meanwhile is only
    // passed over once.
    std::uint64_t held = SlotsHeld();
    DWORD unheld = 0;
    for (DWORD i = 0; i < MAILBOX_SLOTS; ++i) {
        DWORD slot = (start + i) % MAILBOX_SLOTS;
        if (!IsHeld(held, slot)) {
            ++unheld;
            if (!choice.slot && !LiveReplyRow(slot, held)) {
                // A hold the look did not see (taken outside a posting) makes
                // the slot one in use after all.
                if (std::unique_ptr<platform::NamedLock> hold = TryHoldSlot(slot)) {
                    choice.slot = slot;
                    choice.hold = std::move(hold);
                } else {
                    held |= std::uint64_t{1} << slot;
                    --unheld;
                }
            }
        }
        if (IsHeld(held, slot)) choice.held |= std::uint64_t{1} << slot;
        if (choice.slot && unheld > reserve) return choice;
    }
    choice.slot.reset();
    choice.hold.reset();
    return choice;
}

RowSlotChoice ChooseRowSlots(DWORD start, DWORD count, DWORD request) {
    RowSlotChoice choice;
    choice.held = SlotsHeld();
    for (DWORD i = 0; i < MAILBOX_SLOTS && choice.slots.size() < count; ++i) {
        DWORD slot = (start + i) % MAILBOX_SLOTS;
        if (slot == request || IsHeld(choice.held, slot)) continue;
        if (!LiveReplyRow(slot, choice.held)) choice.slots.push_back(slot);
    }
    return choice;
}

bool EngineServing() { return !platform::NamedLock(SERVING_LOCK, std::chrono::milliseconds(0)).Held(); }

}  // namespace mailbox
