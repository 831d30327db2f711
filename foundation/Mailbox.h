// The engine mailbox: a ring of 51 registry string values ("Value00" to
// "Value50", counter "ValueCnt") that carry request and reply texts, and the
// window messages to the engine window that name the slot of a request (the
// window and its messages: EngineProtocol.h).
//
// A sender writes its request into the next slot (SendMyMessage), which sends
// the message and returns once the engine has handled it; where an answer is
// expected, GetMyReply reads the slot until it holds the answer.
//
// A reply belongs to its request: every posting gives its slot a fresh token
// (kept in the slot's value after the text's terminating zero, so that the
// text reads as before), the engine's answer (WriteSlot of the slot it read
// with ReadSlot) marks that token answered,
// and GetMyReply and ReadReplyRows accept texts only under the tokens they
// expect. An answer to another request, or none, is a failure, never an
// answer.
//
// A slot is never taken from an exchange that is not over: a sender keeps
// its slot in use from its posting until the engine has handled the request
// and the sender has read the answer and the reply rows it names, and a
// posting that finds every slot in use waits for one (MailboxSlots.h). A
// sender that dies gives its slot back with its process.
//
// A request can also name what it is about (the message an alert shows, as
// an entry id in hexadecimal), kept in the same place after the token, so
// that the request's text still reads exactly as before for every reader.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Row.h"
#include "platform/base/WinTypes.h"

namespace platform {
class NamedLock;
}

// Number of slots in the ring.
inline constexpr DWORD MAILBOX_SLOTS = 51;

// Takes the slot named by ValueCnt, or the first after it round the ring
// that is not in use, sets the counter to the slot after it (0 after 50) and
// writes `text` into the slot, with `about` (no blanks; "" for nothing)
// after the text's end. Atomic across programs: two postings never get
// the same slot. Returns the slot number. The slot is not kept in use (a
// later posting may take it); SendMyMessage's postings are.
//
// While every slot is in use the posting waits, as long as the engine serves
// requests or slots come free; after 10 seconds without either it ends the
// program with "Mailbox full. TimeOut!" at "PostToMailbox". "NamedLock
// failed." at "PostToMailbox" when the mailbox lock cannot be taken.
DWORD PostToMailbox(std::u16string_view text, std::u16string_view about = {});

// Posts `text` as PostToMailbox does, as a reply row of the request in
// `requestSlot`: the row stays in use as long as that request's sender keeps
// its slot (until it has read its rows with ReadReplyRows), and the posting
// may take the slots that requests leave to reply rows. For the engine,
// while it answers that request.
DWORD PostReplyRow(DWORD requestSlot, std::u16string_view text);

// Answers the request in `requestSlot` with reply rows, as the engine answers
// a match: posts each of `rows` as PostReplyRow does and writes the answer
// that names them (SlotReference of each, each followed by "|") into the
// request's slot as WriteSlot does, all in one step under the mailbox lock
// and in one commit, so that the rows and their answer are written together
// or not at all. Nothing is written when the request was answered already
// or its slot has been taken since this program read it. Returns the answer
// written ("" when nothing was). Fails as PostReplyRow does.
std::u16string AnswerWithReplyRows(DWORD requestSlot, const std::vector<std::u16string>& rows);

// Writes `text` into `slot`. After this program read the slot (ReadSlot),
// the text is its answer to the request read: it is written with the slot's
// token marked answered, under the mailbox lock, and only while the slot
// still holds that request unanswered; otherwise nothing is written (the
// request was answered already, or another posting has taken the slot
// since). A slot this program did not read is written as it is. "NamedLock
// failed." at "WriteSlot" when the lock cannot be taken; write failures as
// SetRegistryStr reports them.
void WriteSlot(DWORD slot, std::u16string_view text);

// The slot's text, at most LEN_REGISTRY - 1 characters; "" when the value is
// missing. Remembers the slot's token for WriteSlot. `about`, when given,
// receives what the request is about ("" when it names nothing).
std::u16string ReadSlot(DWORD slot, std::u16string* about = nullptr);

// The engine's handling of the request in `slot`, for as long as the object
// lives (construct it when a window message names the slot, before reading
// it). It tells the senders that wait for a free slot that the engine is
// at work, and whether the request is new: a second message that names a
// posting the engine has served already (its sender died, and its slot went
// to the next posting, whose own message is still to come) is not served
// again. Engine thread only.
class EngineRequest {
public:
    explicit EngineRequest(DWORD slot);
    ~EngineRequest();
    EngineRequest(const EngineRequest&) = delete;
    EngineRequest& operator=(const EngineRequest&) = delete;

    // False when the posting in the slot was served already.
    bool Fresh() const { return fresh_; }

private:
    std::unique_ptr<platform::NamedLock> serving_;
    bool fresh_ = true;
};

// How an answer names a slot this program posted a rule row into: its number
// and, after ":", its token in hexadecimal ("12:5f3a02c4"). ReadReplyRows,
// like the runtime's _wtol, reads the number before the ":".
std::u16string SlotReference(DWORD slot);

// Posts `text` (about `about`, as PostToMailbox), finds the engine window (starting the engine and waiting up to
// about 3 seconds when it is missing) and sends it `message` with the slot
// number, blocking until the engine has handled it. Returns the slot. No window
// ends the program with "SendMessage failed. TimeOut!" at "SendMyMessage".
// The slot stays in use while it holds the engine's answer, until
// GetMyReply (and for reply rows ReadReplyRows) has read it; the posting
// leaves the reply rows' slots free (MailboxSlots.h).
DWORD SendMyMessage(UINT message, std::u16string_view text, std::u16string_view about = {});

// Waits up to about 1 second until `slot` holds the answer to this program's
// last posting into it (its token, marked answered) and returns it; otherwise
// ends with "GetMyReply TimeOut!" at "GetMyReply" (also when the send
// failed), or at once with "GetMyReply foreign reply!" when another posting
// has taken the slot. For a slot this program did not post, the answer is
// any text other than `sentText`.
std::u16string GetMyReply(DWORD slot, std::u16string_view sentText);

// The rows that a match answer names, in the answer's order (at most 14).
class xRowList {
public:
    std::uint32_t Count() const { return count_; }
    const xRow& Row(std::uint32_t index) const { return *rows_[index]; }
    void Add(std::unique_ptr<xRow> row);

private:
    std::uint32_t count_ = 0;
    std::array<std::unique_ptr<xRow>, MAX_ROW + 1> rows_;
};

// Splits an answer of slot numbers and reads each named slot into a row of
// `list`. An empty answer gives an empty list. A slot named with a token
// (SlotReference) that holds another token now was taken by a later posting:
// "GetMyReply foreign reply!" at "ReadReplyRows". The slot of the request
// the rows answer is given back.
void ReadReplyRows(xRowList& list, std::u16string_view answer);

// Starts the program at EnginePath and returns at once; failures are silent.
void StartEngine();

// Sends WM_CLOSE to the engine window when it exists.
void StopEngine();
