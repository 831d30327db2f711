// The engine's pending work: replies that leave after their
// rule's delay, and tones that repeat. Both live in the device's schedule
// (platform/device/ScheduleDatabase.h), so they survive the engine: a killed or
// stopped engine leaves them there, and the next engine sends and plays what
// fell due meanwhile. Times are Clock.h milliseconds.
//
// A reply leaves exactly once, also when the engine ends half-way: it is
// claimed in the schedule (its count of claims goes up) before its message
// is made, the message's entry id is recorded with the claim as soon as the
// message exists, and the job leaves the schedule once the message is
// submitted. A claimed reply met again belongs to an engine that ended: if
// its message was submitted (or sent) it is done; a message made but not
// submitted is deleted and made anew (one never recorded, made just before
// the engine ended, is found as an unfilled message in the Outbox); a
// message that is gone (sent and deleted by the user) is not made again. A
// reply whose sending ended the engine REPLY_ATTEMPTS times is given up and
// logged, so one reply that cannot be sent does not end every engine that
// starts.
//
// Due work is served a page at a time (DUE_PAGE_JOBS jobs read from the
// schedule, the earliest due first): ServeDue says when more is due, and
// the caller serves the next page after the window messages that came
// meanwhile, so a flood of due replies neither holds the engine's other
// requests back nor fills its memory. A tone plays at once when it
// is handed over and then again when it is due: "Repat N times" after each
// play's length (WaveLength.h; TONE_UNKNOWN_LENGTH_MS when the file does not
// tell) until N plays, "Repat until read" every TONE_UNTIL_READ_EVERY_MS until
// the store watch reports the message read, deleted or moved (MessageEnded).
// No repetition runs longer than TONE_LONGEST_MS after the message arrived;
// a repetition that fell behind (the engine was stopped) plays once and goes
// on from then, it does not catch up.
//
// After every pass over due work while work is pending, the schedule's stamp
// SERVED_STAMP holds the clock time the pass looked at.
//
// The schedule is checked whole when the engine starts: a damaged one is set
// aside (platform/device/ScheduleDatabase.h) and the log names where it went.
//
// Failures end the engine through FatalError at the method's place
// ("xPending::ServeDue"): "OpenSchedule failed.", "ReadJobs failed.",
// "AddJob failed.", "UpdateJob failed.", "RemoveJob failed.",
// "WriteStamp failed.", what looking at a claimed reply's message reports
// (MadeReply.h), and what sending a message reports.
//
// Used from the engine window's thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "foundation/PendingRequests.h"
#include "platform/messaging/MapiAdviseSink.h"
#include "platform/device/ScheduleDatabase.h"
#include "platform/base/WinTypes.h"

class xStore;

inline constexpr std::int64_t TONE_UNTIL_READ_EVERY_MS = 30'000;
inline constexpr std::int64_t TONE_LONGEST_MS = 3'600'000;
inline constexpr std::int64_t TONE_UNKNOWN_LENGTH_MS = 2'000;
inline constexpr std::size_t DUE_PAGE_JOBS = 100;
inline constexpr std::int64_t REPLY_ATTEMPTS = 5;

class xPending {
public:
    // Opens the schedule, checking it whole. `store` opens the store "SMS"
    // for the replies and must outlive this object.
    explicit xPending(xStore& store);

    // Queues a reply.
    void QueueReply(const PendingReply& reply);

    // Plays the tone now and keeps its repetitions. Returns when the next
    // play is due; nothing when the tone does not repeat.
    std::optional<std::int64_t> StartTone(const ToneRepeat& tone);

    // Sends the replies and plays the tones that are due by the clock, one
    // page of them. True when that page was full: more may be due now.
    bool ServeDue();

    // When the earliest job of the schedule is due; nothing when none waits.
    std::optional<std::int64_t> NextDueMs();

    // Ends the "Repat until read" repetitions of the message `entryId`.
    void MessageEnded(std::span<const BYTE> entryId);

    // Whether a "Repat until read" repetition watches `entryId`.
    bool WatchesUntilRead(std::span<const BYTE> entryId);

private:
    class Session;

    void Add(const platform::ScheduledJob& job, const char16_t* place);
    void Update(const platform::ScheduledJob& job, const char16_t* place);
    void Remove(std::int64_t id, const char16_t* place);
    std::vector<platform::ScheduledJob> UntilReadOf(std::span<const BYTE> entryId, const char16_t* place);
    void SendReply(platform::ScheduledJob job, Session& session);
    // Plays the tone of `job` and moves it on; false when it has ended.
    bool PlayTone(platform::ScheduledJob& job, std::int64_t now);

    xStore& store_;
    platform::ScheduleDatabase db_;
};

// Handles ENGINE_MSG_PENDING_REPLY and ENGINE_MSG_TONE_REPEAT: reads the slot
// and hands the request to `pending`. A slot text that is no such request
// is logged and ignored. Nothing is written back. Returns when the work it
// queued is due; nothing when it queued none.
std::optional<std::int64_t> HandlePendingRequest(xPending& pending, UINT message, DWORD slot);

// What a store event means for the repetitions: a watched message that was
// deleted or moved, or is read after a change, ends its "Repat until read".
// Looks at every event, whether the id stack is on or off.
void EndTonesOnStoreEvent(xPending& pending, const NOTIFICATION& notification);
