// The engine's pending work: replies that leave after their
// rule's delay, and tones that repeat. Both live in the device's schedule
// (platform/device/ScheduleDatabase.h), so they survive the engine: a killed or
// stopped engine leaves them there, and the next engine sends and plays what
// fell due meanwhile. Times are Clock.h milliseconds.
//
// A reply is taken out of the schedule before it is sent, so it leaves at
// most once even if the engine ends half-way. A tone plays at once when it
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
// Failures end the engine through FatalError at the method's place
// ("xPending::ServeDue"): "OpenSchedule failed.", "ReadJobs failed.",
// "AddJob failed.", "UpdateJob failed.", "RemoveJob failed.",
// "WriteStamp failed.", and what sending a message reports.
//
// Used from the engine window's thread only.
#pragma once

#include <cstdint>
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

class xPending {
public:
    // Opens the schedule and reads what is pending. `store` opens the store
    // "SMS" for the replies and must outlive this object.
    explicit xPending(xStore& store);

    // Queues a reply.
    void QueueReply(const PendingReply& reply);

    // Plays the tone now and keeps its repetitions.
    void StartTone(const ToneRepeat& tone);

    // Sends the replies and plays the tones that are due by the clock.
    void ServeDue();

    // Ends the "Repat until read" repetitions of the message `entryId`.
    void MessageEnded(std::span<const BYTE> entryId);

    // Whether a "Repat until read" repetition watches `entryId`.
    bool WatchesUntilRead(std::span<const BYTE> entryId) const;

    // What is pending, the earliest due first.
    const std::vector<platform::ScheduledJob>& Jobs() const { return jobs_; }

private:
    void Add(platform::ScheduledJob job, const char16_t* place);
    void Remove(std::size_t index, const char16_t* place);
    void SendReply(const platform::ScheduledJob& job);
    // Plays the tone of `job` and moves it on; false when it has ended.
    bool PlayTone(platform::ScheduledJob& job, std::int64_t now);

    xStore& store_;
    platform::ScheduleDatabase db_;
    // A copy of the schedule's jobs: the engine is the only program that
    // writes them.
    std::vector<platform::ScheduledJob> jobs_;
};

// Handles ENGINE_MSG_PENDING_REPLY and ENGINE_MSG_TONE_REPEAT: reads the slot
// and hands the request to `pending`. A slot text that is no such request
// is logged and ignored. Nothing is written back.
void HandlePendingRequest(xPending& pending, UINT message, DWORD slot);

// What a store event means for the repetitions: a watched message that was
// deleted or moved, or is read after a change, ends its "Repat until read".
// Looks at every event, whether the id stack is on or off.
void EndTonesOnStoreEvent(xPending& pending, const NOTIFICATION& notification);
