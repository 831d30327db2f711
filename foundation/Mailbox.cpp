#include "foundation/Mailbox.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "foundation/EngineProtocol.h"
#include "foundation/FatalError.h"
#include "foundation/MailboxSlots.h"
#include "foundation/Settings.h"
#include "foundation/Times.h"
#include "platform/device/NamedLock.h"
#include "platform/device/Registry.h"
#include "platform/shell/Shell.h"
#include "platform/base/Clock.h"
#include "platform/base/Utf.h"
#include "platform/windows/Window.h"

namespace {

using mailbox::SlotMark;

// Longest slot text: the reader's buffer holds LEN_REGISTRY characters with
// the terminator.
constexpr std::size_t kLongestSlotText = LEN_REGISTRY - 1;

// Looks for the engine 30 times, 100 ms apart, after starting it.
constexpr int kStartLooks = 30;
constexpr DWORD kStartLookMs = 100;

// Reads the slot 20 more times, 50 ms apart, while it still holds the request.
constexpr int kReplyRereads = 20;
constexpr DWORD kReplyRereadMs = 50;

// A posting that finds no free slot looks again after a pause that grows
// from 5 ms to 100 ms (a look tries every slot's lock), and gives up when
// for 10 seconds the engine served nothing and no slot was given back.
constexpr DWORD kFirstFreeSlotLookMs = 5;
constexpr DWORD kLongestFreeSlotLookMs = 100;
constexpr std::int64_t kFreeSlotPatienceMs = 10000;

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
// answered token, so an answer to another request or no answer at all (the
// send failed) is never taken for its own.

// What this program posted into, read from, holds and served of each slot
// of its device's mailbox. Callers hold `mutex` and call ForDevice first.
struct SlotTokens {
    std::mutex mutex;
    std::string device;
    std::array<DWORD, MAILBOX_SLOTS> posted{};
    std::array<DWORD, MAILBOX_SLOTS> read{};
    // The token of the last posting the engine took from each slot.
    std::array<DWORD, MAILBOX_SLOTS> served{};
    // The slots this program's exchanges keep in use (MailboxSlots.h).
    std::array<std::unique_ptr<platform::NamedLock>, MAILBOX_SLOTS> holds;
    // The answer SendMyMessage found in a slot it keeps, under the token it
    // was found with, for GetMyReply: nobody writes a slot while this program
    // holds it with its answer in it, so the answer need not be read twice.
    std::array<DWORD, MAILBOX_SLOTS> answeredToken{};
    std::array<std::u16string, MAILBOX_SLOTS> answer;

    // A program that moves to another device (the tests do) starts afresh.
    // The device is told by its setting, which is cheaper to read than its root.
    SlotTokens& ForDevice() {
        const char* setting = std::getenv("QUILLMOOR_DEVICE");
        std::string_view now = setting != nullptr ? setting : "";
        if (now != device) {
            device = std::string(now);
            posted.fill(0);
            read.fill(0);
            served.fill(0);
            answeredToken.fill(0);
            for (auto& hold : holds) hold.reset();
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

// The slot's text (at most 999 characters), its token and what it is
// about, in one read.
std::u16string ReadSlotWithToken(DWORD slot, DWORD* token, std::u16string* about = nullptr) {
    SlotMark mark;
    std::u16string text = mailbox::ReadSlotWithMark(slot, &mark);
    *token = mark.token;
    if (about != nullptr) *about = mark.about;
    return text;
}

// The token this program's last posting gave `slot`; 0 when none did.
DWORD PostedToken(DWORD slot) {
    std::lock_guard lock(Tokens().mutex);
    return slot < MAILBOX_SLOTS ? Tokens().ForDevice().posted[slot] : 0;
}

// Gives `slot` back for other postings, when this program holds it for its
// posting with `token` (any token when 0).
void Release(DWORD slot, DWORD token = 0) {
    if (slot >= MAILBOX_SLOTS) return;
    std::unique_ptr<platform::NamedLock> hold;
    {
        std::lock_guard lock(Tokens().mutex);
        SlotTokens& tokens = Tokens().ForDevice();
        if (token != 0 && (tokens.posted[slot] | 1u) != (token | 1u)) return;
        hold = std::move(tokens.holds[slot]);
    }
}

// Whether an answer names reply rows by SlotReference ("12:5f3a02c4|..."):
// then the request's slot stays in use until ReadReplyRows has read them.
bool NamesReplyRows(std::u16string_view answer) {
    if (answer.empty()) return false;
    std::size_t begin = 0;
    while (begin < answer.size()) {
        std::size_t end = answer.find(u'|', begin);
        if (end == std::u16string_view::npos) return false;
        std::u16string_view part = answer.substr(begin, end - begin);
        std::size_t colon = part.find(u':');
        if (colon == 0 || colon == std::u16string_view::npos || colon + 1 == part.size()) return false;
        for (std::size_t i = 0; i < part.size(); ++i) {
            char16_t c = part[i];
            bool digit = c >= u'0' && c <= u'9';
            bool hex = digit || (c >= u'a' && c <= u'f');
            if (i == colon) continue;
            if (i < colon ? !digit : !hex) return false;
        }
        begin = end + 1;
    }
    return true;
}

enum class Posting {
    Plain,     // PostToMailbox: written, not held
    Request,   // SendMyMessage: held until the exchange ends
    ReplyRow,  // PostReplyRow: in use while its request is
};

// Runs `attempt` under the mailbox lock until it has posted: taking slots
// and writing them is one step for all programs, so no other posting can
// take the same slots, and the next posting looks for its slots only after
// these hold their texts. `attempt` returns true once it has posted, or
// false with the slots it found in use (bit n for slot n) when too few were
// free; the look is then made again after a pause. Senders that wait for a
// busy engine give their slots back as it serves them, so the wait goes on
// while the engine serves or slots come free; reply rows (`forReplyRows`),
// posted by the engine itself, wait only for the rows of earlier answers to
// be read.
template <typename Attempt>
void PostWhenFree(Attempt attempt, bool forReplyRows) {
    std::int64_t giveUpAt = platform::TickMs() + kFreeSlotPatienceMs;
    std::uint64_t heldBefore = 0;
    DWORD pause = kFirstFreeSlotLookMs;
    for (;;) {
        std::uint64_t held = 0;
        {
            platform::NamedLock lock("mailbox");
            if (!lock.Held()) FatalError(u"NamedLock failed.", u"PostToMailbox");
            if (attempt(&held)) return;
        }
        bool moving = held != heldBefore || (!forReplyRows && mailbox::EngineServing());
        heldBefore = held;
        std::int64_t now = platform::TickMs();
        if (moving) {
            giveUpAt = now + kFreeSlotPatienceMs;
        } else if (now >= giveUpAt) {
            FatalError(u"Mailbox full. TimeOut!", u"PostToMailbox");
        }
        WaitMs(pause);
        pause = std::min(pause * 2, kLongestFreeSlotLookMs);
    }
}

// The ring counter, read under the mailbox lock. A counter outside the ring
// (written by hand or damaged) starts it again at the first slot rather than
// running on outside it.
DWORD RingStart() {
    DWORD start = GetRegistryNum(u"ValueCnt");
    return start >= MAILBOX_SLOTS ? 0 : start;
}

DWORD NextSlot(DWORD slot) { return slot + 1 == MAILBOX_SLOTS ? 0 : slot + 1; }

DWORD Post(std::u16string_view text, Posting kind, DWORD request = mailbox::NO_SLOT, std::u16string_view about = {}) {
    DWORD posted = 0;
    PostWhenFree(
        [&](std::uint64_t* held) {
            mailbox::SlotChoice choice =
                mailbox::ChooseSlot(RingStart(), kind == Posting::Request ? mailbox::REPLY_ROW_RESERVE : 0);
            if (!choice.slot) {
                *held = choice.held;
                return false;
            }
            DWORD slot = *choice.slot;
            SlotMark mark;
            mark.token = NewToken();
            mark.about = std::u16string(about);
            if (kind == Posting::ReplyRow && request < MAILBOX_SLOTS) {
                SlotMark requestMark;
                mailbox::ReadSlotWithMark(request, &requestMark);
                mark.request = request;
                mark.requestToken = requestMark.token;
            }
            // The counter and the slot are written in one commit: a posting
            // that fails half-way leaves neither, and it costs one commit
            // instead of two. Without the transaction the two writes commit
            // one by one, still under the lock.
            platform::RegistryTransaction transaction;
            SetRegistryNum(u"ValueCnt", NextSlot(slot));
            SetRegistryStrWithTail(mailbox::SlotName(slot), text, mailbox::MarkText(mark));
            if (transaction.Active() && !transaction.Commit()) {
                FatalError(u"RegSetValueEx failed.", u"PostToMailbox");
            }
            std::lock_guard tokensLock(Tokens().mutex);
            SlotTokens& tokens = Tokens().ForDevice();
            tokens.posted[slot] = mark.token;
            if (kind == Posting::Request) tokens.holds[slot] = std::move(choice.hold);
            posted = slot;
            return true;
        },
        kind == Posting::ReplyRow);
    return posted;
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
    return Post(text, Posting::Plain, mailbox::NO_SLOT, about);
}

DWORD PostReplyRow(DWORD requestSlot, std::u16string_view text) {
    return Post(text, Posting::ReplyRow, requestSlot);
}

namespace {

// The token this program read from `slot` with ReadSlot, forgotten here: a
// slot is answered once.
DWORD TakeReadToken(DWORD slot) {
    if (slot >= MAILBOX_SLOTS) return 0;
    std::lock_guard lock(Tokens().mutex);
    return std::exchange(Tokens().ForDevice().read[slot], 0);
}

}  // namespace

std::u16string AnswerWithReplyRows(DWORD requestSlot, const std::vector<std::u16string>& rows) {
    if (rows.empty() || requestSlot >= MAILBOX_SLOTS) {
        std::u16string answer;
        for (const std::u16string& row : rows) answer += SlotReference(PostReplyRow(requestSlot, row)) + u"|";
        WriteSlot(requestSlot, answer);
        return answer;
    }
    const DWORD read = TakeReadToken(requestSlot);
    std::u16string answer;
    PostWhenFree(
        [&](std::uint64_t* held) {
            SlotMark request;
            mailbox::ReadSlotWithMark(requestSlot, &request);
            // Answered already, or taken by another posting since it was
            // read: neither the rows nor the answer belong there.
            if (read != 0 && (request.token != read || (read & 1u) != 0)) return true;
            mailbox::RowSlotChoice choice =
                mailbox::ChooseRowSlots(RingStart(), static_cast<DWORD>(rows.size()), requestSlot);
            if (choice.slots.size() < rows.size()) {
                *held = choice.held;
                return false;
            }
            std::vector<DWORD> tokens;
            platform::RegistryTransaction transaction;
            SetRegistryNum(u"ValueCnt", NextSlot(choice.slots.back()));
            for (std::size_t i = 0; i < rows.size(); ++i) {
                SlotMark mark;
                mark.token = NewToken();
                mark.request = requestSlot;
                mark.requestToken = request.token;
                SetRegistryStrWithTail(mailbox::SlotName(choice.slots[i]), rows[i], mailbox::MarkText(mark));
                tokens.push_back(mark.token);
                answer += platform::DecimalText(choice.slots[i]) + u":" + Hex(mark.token) + u"|";
            }
            if (read == 0) {
                SetRegistryStr(mailbox::SlotName(requestSlot), answer);
            } else {
                SlotMark answered;
                answered.token = read | 1u;
                SetRegistryStrWithTail(mailbox::SlotName(requestSlot), answer, mailbox::MarkText(answered));
            }
            if (transaction.Active() && !transaction.Commit()) {
                FatalError(u"RegSetValueEx failed.", u"PostToMailbox");
            }
            std::lock_guard tokensLock(Tokens().mutex);
            SlotTokens& slotTokens = Tokens().ForDevice();
            for (std::size_t i = 0; i < rows.size(); ++i) slotTokens.posted[choice.slots[i]] = tokens[i];
            return true;
        },
        true);
    return answer;
}

void WriteSlot(DWORD slot, std::u16string_view text) {
    const DWORD read = TakeReadToken(slot);
    if (read == 0) {
        SetRegistryStr(mailbox::SlotName(slot), text);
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
    SlotMark answered;
    answered.token = read | 1u;
    SetRegistryStrWithTail(mailbox::SlotName(slot), text, mailbox::MarkText(answered));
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

EngineRequest::EngineRequest(DWORD slot) {
    // The engine serves one request at a time, so the lock is free but for a
    // sender's look at it.
    serving_ = std::make_unique<platform::NamedLock>(mailbox::SERVING_LOCK, std::chrono::milliseconds(100));
    if (slot >= MAILBOX_SLOTS) return;
    DWORD token = 0;
    ReadSlotWithToken(slot, &token);
    // A slot written by hand has no token to tell its postings apart.
    if (token == 0) return;
    std::lock_guard lock(Tokens().mutex);
    DWORD& served = Tokens().ForDevice().served[slot];
    fresh_ = (served | 1u) != (token | 1u);
    served = token;
}

EngineRequest::~EngineRequest() = default;

DWORD SendMyMessage(UINT message, std::u16string_view text, std::u16string_view about) {
    // The request is in its slot before the engine is looked for, so an
    // engine started now finds it there.
    DWORD slot = Post(text, Posting::Request, mailbox::NO_SLOT, about);
    HWND engine = FindEngineWindow();
    if (engine == nullptr) {
        StartEngine();
        for (int look = 0; look < kStartLooks && engine == nullptr; ++look) {
            WaitMs(kStartLookMs);
            engine = FindEngineWindow();
        }
    }
    if (engine == nullptr) {
        Release(slot);
        FatalError(u"SendMessage failed. TimeOut!", u"SendMyMessage");
    }
    SendMessageW(engine, message, slot, 0);
    // Without an answer in the slot the exchange ended with the send (a
    // request that has none, or a send that failed), and the slot is free
    // for the next posting; an answer keeps it until GetMyReply read it.
    DWORD token = 0;
    std::u16string answer = ReadSlotWithToken(slot, &token);
    DWORD mine = PostedToken(slot);
    if (mine == 0 || token != (mine | 1u)) {
        Release(slot);
    } else {
        std::lock_guard lock(Tokens().mutex);
        SlotTokens& tokens = Tokens().ForDevice();
        tokens.answeredToken[slot] = token;
        tokens.answer[slot] = std::move(answer);
    }
    return slot;
}

namespace {

// The answer SendMyMessage found in `slot` under `token`, taken; nothing
// when it found none there.
std::optional<std::u16string> TakeFoundAnswer(DWORD slot, DWORD token) {
    if (slot >= MAILBOX_SLOTS) return std::nullopt;
    std::lock_guard lock(Tokens().mutex);
    SlotTokens& tokens = Tokens().ForDevice();
    if (std::exchange(tokens.answeredToken[slot], 0) != token) return std::nullopt;
    return std::move(tokens.answer[slot]);
}

}  // namespace

std::u16string GetMyReply(DWORD slot, std::u16string_view sentText) {
    if (DWORD mine = PostedToken(slot)) {
        // Only the answer under this program's own token is its answer.
        if (std::optional<std::u16string> found = TakeFoundAnswer(slot, mine | 1u)) {
            if (!NamesReplyRows(*found)) Release(slot, mine);
            return std::move(*found);
        }
        std::u16string reply;
        DWORD token = 0;
        for (int reread = 0;; ++reread) {
            reply = ReadSlotWithToken(slot, &token);
            if (token == (mine | 1u)) {
                if (!NamesReplyRows(reply)) Release(slot, mine);
                return reply;
            }
            if (token != mine) {
                Release(slot, mine);
                FatalError(u"GetMyReply foreign reply!", u"GetMyReply");
            }
            if (reread == kReplyRereads) {
                Release(slot, mine);
                FatalError(u"GetMyReply TimeOut!", u"GetMyReply");
            }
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
    // The requests whose rows these are: their slots are given back once the
    // rows are read.
    std::vector<std::pair<DWORD, DWORD>> requests;
    struct GiveBack {
        std::vector<std::pair<DWORD, DWORD>>& requests;
        ~GiveBack() {
            for (const auto& [slot, token] : requests) Release(slot, token);
        }
    } giveBack{requests};
    for (std::uint32_t i = 0; i < slots.Count(); ++i) {
        auto row = std::make_unique<xRow>();
        const std::u16string& reference = slots.Item(i);
        auto slot = static_cast<DWORD>(ParseLong(reference));
        std::size_t colon = reference.find(u':');
        SlotMark mark;
        std::u16string text = mailbox::ReadSlotWithMark(slot, &mark);
        if (mark.request != mailbox::NO_SLOT) requests.emplace_back(mark.request, mark.requestToken);
        // A row named with its token must still be the one the answer named:
        // a later posting into its slot holds another request's text.
        if (colon != std::u16string::npos && Hex(mark.token) != std::u16string_view(reference).substr(colon + 1)) {
            FatalError(u"GetMyReply foreign reply!", u"ReadReplyRows");
        }
        RowSplit(text, *row);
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
