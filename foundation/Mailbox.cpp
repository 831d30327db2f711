#include "foundation/Mailbox.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <utility>

#include "foundation/EngineProtocol.h"
#include "foundation/FatalError.h"
#include "foundation/Settings.h"
#include "foundation/Times.h"
#include "platform/device/NamedLock.h"
#include "platform/device/Registry.h"
#include "platform/shell/Shell.h"
#include "platform/base/Utf.h"
#include "platform/windows/Window.h"

namespace {

// Longest slot text: the reader's buffer holds LEN_REGISTRY characters with
// the terminator.
constexpr std::size_t kLongestSlotText = LEN_REGISTRY - 1;

// Looks for the engine 30 times, 100 ms apart, after starting it.
constexpr int kStartLooks = 30;
constexpr DWORD kStartLookMs = 100;

// Reads the slot 20 more times, 50 ms apart, while it still holds the request.
constexpr int kReplyRereads = 20;
constexpr DWORD kReplyRereadMs = 50;

std::u16string SlotName(DWORD slot) {
    char name[24];
    std::snprintf(name, sizeof name, "Value%02lu", static_cast<unsigned long>(slot));
    return std::u16string(name, name + std::char_traits<char>::length(name));
}

HWND FindEngineWindow() { return FindWindowW(ENGINE_WINDOW_CLASS, ENGINE_WINDOW_TITLE); }

// The decimal number at the start of `text`, as the runtime's _wtol reads it:
// leading blanks, an optional sign, then digits up to the first other character.
long ParseLong(std::u16string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    unsigned long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + static_cast<unsigned long>(text[i] - u'0');
        if (value > 0x7FFFFFFFul) value = 0x7FFFFFFFul;
    }
    long result = static_cast<long>(value);
    return negative ? -result : result;
}

// ---- Reply tokens ----------------------------------------------------------
//
// Every posting gives its slot a fresh even token, kept in the slot's value
// after the text's terminating zero (so every reader of the text sees the
// text alone, and text and token are read and written together). The program
// that answers a request (WriteSlot after ReadSlot) sets the token's low bit,
// under the mailbox lock and only while the slot still holds the token it
// read: an answer never lands on another posting's slot, and a request is
// answered once. A requester accepts its slot's text only under its own
// answered token, so an answer to another request (the ring wrapped
// meanwhile) or no answer at all (the send failed) is never taken for its own.

// What this program posted into and read from each slot of its device's
// mailbox. Callers hold `mutex` and call ForDevice first.
struct SlotTokens {
    std::mutex mutex;
    std::string device;
    std::array<DWORD, MAILBOX_SLOTS> posted{};
    std::array<DWORD, MAILBOX_SLOTS> read{};

    // A program that moves to another device (the tests do) starts afresh.
    // The device is told by its setting, which is cheaper to read than its root.
    SlotTokens& ForDevice() {
        const char* setting = std::getenv("QUILLMOOR_DEVICE");
        std::string_view now = setting != nullptr ? setting : "";
        if (now != device) {
            device = std::string(now);
            posted.fill(0);
            read.fill(0);
        }
        return *this;
    }
};

SlotTokens& Tokens() {
    static SlotTokens tokens;
    return tokens;
}

DWORD NewToken() {
    static std::mutex mutex;
    static std::mt19937 random{std::random_device{}()};
    std::lock_guard lock(mutex);
    // The process id tells apart the tokens of a forked child, which starts
    // with its parent's generator.
    DWORD token = (static_cast<DWORD>(random()) ^ static_cast<DWORD>(::getpid()) * 2654435761u) & ~1u;
    return token == 0 ? 2 : token;
}

std::u16string Hex(DWORD value) {
    char text[12];
    std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(value));
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

// A slot's tail: its token in hexadecimal, then, for a request that names
// what it is about (SendMyMessage's `about`), a blank and that text.
constexpr char16_t kAboutSeparator = u' ';

// The token of a slot's tail; 0 for none.
DWORD ParseToken(std::u16string_view tail) {
    DWORD token = 0;
    std::size_t end = std::min(tail.find(kAboutSeparator), tail.size());
    if (end > 8) return 0;
    for (char16_t c : tail.substr(0, end)) {
        int digit = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : -1;
        if (digit < 0) return 0;
        token = token << 4 | static_cast<DWORD>(digit);
    }
    return token;
}

// What a tail names besides the token; "" for nothing.
std::u16string ParseAbout(std::u16string_view tail) {
    std::size_t separator = tail.find(kAboutSeparator);
    return separator == std::u16string_view::npos ? u"" : std::u16string(tail.substr(separator + 1));
}

// The slot's text (at most 999 characters), its token and what it is
// about, in one read.
std::u16string ReadSlotWithToken(DWORD slot, DWORD* token, std::u16string* about = nullptr) {
    std::u16string tail;
    std::u16string text = GetRegistryStrWithTail(SlotName(slot), &tail, kLongestSlotText);
    *token = ParseToken(tail);
    if (about != nullptr) *about = ParseAbout(tail);
    return text;
}

// The token this program's last posting gave `slot`; 0 when none did.
DWORD PostedToken(DWORD slot) {
    std::lock_guard lock(Tokens().mutex);
    return slot < MAILBOX_SLOTS ? Tokens().ForDevice().posted[slot] : 0;
}

}  // namespace

std::u16string SlotReference(DWORD slot) {
    std::u16string reference = platform::DecimalText(slot);
    if (DWORD token = PostedToken(slot)) reference += u":" + Hex(token);
    return reference;
}

void xRowList::Add(std::unique_ptr<xRow> row) {
    if (count_ < rows_.size()) rows_[count_++] = std::move(row);
}

DWORD PostToMailbox(std::u16string_view text, std::u16string_view about) {
    // Taking the slot and writing it is one step for all programs: no other
    // posting can take the same counter value, and the next slot is taken
    // only after this one holds its text.
    platform::NamedLock lock("mailbox");
    if (!lock.Held()) FatalError(u"NamedLock failed.", u"PostToMailbox");
    // The counter and the slot are written in one commit: a posting that
    // fails half-way leaves neither, and it costs one commit instead of two.
    // Without the transaction the two writes commit one by one, still under
    // the lock.
    platform::RegistryTransaction transaction;
    DWORD slot = GetRegistryNum(u"ValueCnt");
    // A counter outside the ring (written by hand or damaged) starts it again
    // at the first slot rather than running on outside it.
    if (slot >= MAILBOX_SLOTS) slot = 0;
    SetRegistryNum(u"ValueCnt", slot + 1 == MAILBOX_SLOTS ? 0 : slot + 1);
    DWORD token = NewToken();
    std::u16string tail = Hex(token);
    if (!about.empty()) tail += kAboutSeparator + std::u16string(about);
    SetRegistryStrWithTail(SlotName(slot), text, tail);
    if (transaction.Active() && !transaction.Commit()) FatalError(u"RegSetValueEx failed.", u"PostToMailbox");
    std::lock_guard tokensLock(Tokens().mutex);
    Tokens().ForDevice().posted[slot] = token;
    return slot;
}

void WriteSlot(DWORD slot, std::u16string_view text) {
    DWORD read = 0;
    if (slot < MAILBOX_SLOTS) {
        std::lock_guard lock(Tokens().mutex);
        read = std::exchange(Tokens().ForDevice().read[slot], 0);
    }
    if (read == 0) {
        SetRegistryStr(SlotName(slot), text);
        return;
    }
    // The answer to the request read from the slot, written only while the
    // slot still holds that request unanswered. Postings take the same lock,
    // so none comes between the look and the write.
    platform::NamedLock lock("mailbox");
    if (!lock.Held()) FatalError(u"NamedLock failed.", u"WriteSlot");
    DWORD now = 0;
    ReadSlotWithToken(slot, &now);
    if (now != read || (read & 1u) != 0) return;
    SetRegistryStrWithTail(SlotName(slot), text, Hex(read | 1u));
}

std::u16string ReadSlot(DWORD slot, std::u16string* about) {
    DWORD token = 0;
    std::u16string text = ReadSlotWithToken(slot, &token, about);
    if (slot < MAILBOX_SLOTS) {
        std::lock_guard lock(Tokens().mutex);
        Tokens().ForDevice().read[slot] = token;
    }
    return text;
}

DWORD SendMyMessage(UINT message, std::u16string_view text, std::u16string_view about) {
    // The request is in its slot before the engine is looked for, so an
    // engine started now finds it there.
    DWORD slot = PostToMailbox(text, about);
    HWND engine = FindEngineWindow();
    if (engine == nullptr) {
        StartEngine();
        for (int look = 0; look < kStartLooks && engine == nullptr; ++look) {
            WaitMs(kStartLookMs);
            engine = FindEngineWindow();
        }
    }
    if (engine == nullptr) FatalError(u"SendMessage failed. TimeOut!", u"SendMyMessage");
    SendMessageW(engine, message, slot, 0);
    return slot;
}

std::u16string GetMyReply(DWORD slot, std::u16string_view sentText) {
    if (DWORD mine = PostedToken(slot)) {
        // Only the answer under this program's own token is its answer.
        std::u16string reply;
        DWORD token = 0;
        for (int reread = 0;; ++reread) {
            reply = ReadSlotWithToken(slot, &token);
            if (token == (mine | 1u)) return reply;
            if (token != mine) FatalError(u"GetMyReply foreign reply!", u"GetMyReply");
            if (reread == kReplyRereads) FatalError(u"GetMyReply TimeOut!", u"GetMyReply");
            WaitMs(kReplyRereadMs);
        }
    }
    // A slot this program did not post (written by hand) has no token to go by.
    // The slot is read through a buffer of LEN_REGISTRY characters, so the
    // request is compared as the reader can see it.
    std::u16string_view request = sentText.substr(0, kLongestSlotText);
    std::u16string reply = ReadSlot(slot);
    for (int reread = 0; reread < kReplyRereads && reply == request; ++reread) {
        WaitMs(kReplyRereadMs);
        reply = ReadSlot(slot);
    }
    if (reply == request) FatalError(u"GetMyReply TimeOut!", u"GetMyReply");
    return reply;
}

void ReadReplyRows(xRowList& list, std::u16string_view answer) {
    xRow slots;
    RowSplit(answer, slots);
    for (std::uint32_t i = 0; i < slots.Count(); ++i) {
        auto row = std::make_unique<xRow>();
        const std::u16string& reference = slots.Item(i);
        auto slot = static_cast<DWORD>(ParseLong(reference));
        std::size_t colon = reference.find(u':');
        DWORD token = 0;
        if (colon == std::u16string::npos) {
            RowSplit(ReadSlotWithToken(slot, &token), *row);
        } else {
            // The row must still be the one the answer named: a later posting
            // into its slot holds another request's text.
            std::u16string text = ReadSlotWithToken(slot, &token);
            if (Hex(token) != std::u16string_view(reference).substr(colon + 1)) {
                FatalError(u"GetMyReply foreign reply!", u"ReadReplyRows");
            }
            RowSplit(text, *row);
        }
        list.Add(std::move(row));
    }
}

void StartEngine() {
    // Whether the engine came up is decided by SendMyMessage's wait.
    std::u16string path = EnginePath();
    SHELLEXECUTEINFO info;
    info.cbSize = sizeof info;
    info.lpFile = path.c_str();
    ShellExecuteEx(&info);
}

void StopEngine() {
    if (HWND engine = FindEngineWindow()) SendMessageW(engine, WM_CLOSE, 0, 0);
}
