// The Reply and Forward actions of one incoming message with their loop
// guards (LoopGuard.h) and the reply's delay. One object per ProcessMessage
// call.
//
// A reply that a guard holds back, and a forward back to the sender, are not
// sent and the log says why. A reply that goes out is stamped in the
// device's schedule ("reply|NUMBER|RULE ROW#N", the time it was answered),
// so the same rule (the n-th matching rule with the same action fields)
// answers that number once within ReplyInterval, also when messages from
// that number are received at once (the named lock "reply-stamps" is held
// from reading the stamp to writing it) and when the clock went back: a
// stamp later than the clock counts as an answer given just now and is set
// back to the clock, so the rule is silent for one interval from then and
// no longer, however far the clock went back. A reply with a delay is
// handed to the engine (ENGINE_MSG_PENDING_REPLY), due that many seconds after
// the message arrived; without one it is sent at once.
//
// Failures of the schedule end the process through FatalError at
// "AutoResponder::Reply": "OpenSchedule failed.", "NamedLock failed.",
// "ReadStamp failed.", "WriteStamp failed."; sending reports as
// MakeSendMessage does.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/Row.h"
#include "platform/messaging/MapiStore.h"
#include "platform/device/ScheduleDatabase.h"

class AutoResponder {
public:
    // `arrivalMs`: when the message arrived (Clock.h).
    AutoResponder(IMsgStore* store, std::int64_t arrivalMs);

    // Carries out a Reply rule's row (Details1 the text, Details2 the delay)
    // for a message from `number`.
    void Reply(const xRow& rule, std::u16string_view number);

    // Whether a Forward to `to` may go out for a message from `from`; logs
    // the refusal.
    bool MayForward(std::u16string_view to, std::u16string_view from);

private:
    platform::ScheduleDatabase& Schedule();

    IMsgStore* store_;
    std::int64_t arrivalMs_;
    std::map<std::u16string, int> seen_;  // matching rules by their joined row
    std::unique_ptr<platform::ScheduleDatabase> schedule_;
};
