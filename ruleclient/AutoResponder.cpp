#include "ruleclient/AutoResponder.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "foundation/EngineProtocol.h"
#include "foundation/FatalError.h"
#include "foundation/PendingRequests.h"
#include "foundation/LogFile.h"
#include "foundation/Mailbox.h"
#include "platform/base/Clock.h"
#include "platform/base/DebugOutput.h"
#include "platform/base/Utf.h"
#include "platform/device/NamedLock.h"
#include "ruleclient/LoopGuard.h"
#include "ruleclient/MessageServices.h"

namespace {

constexpr char16_t kPlace[] = u"AutoResponder::Reply";
// Held from reading a reply stamp to writing it (platform/device/NamedLock.h).
constexpr char kStampLock[] = "reply-stamps";

void LogNotSent(std::u16string_view what, std::u16string_view number, std::u16string_view reason) {
    LogText(std::u16string(what) + u" to \"" + std::u16string(number) + u"\" not sent: " + std::u16string(reason));
}

}  // namespace

AutoResponder::AutoResponder(IMsgStore* store, std::int64_t arrivalMs) : store_(store), arrivalMs_(arrivalMs) {}

platform::ScheduleDatabase& AutoResponder::Schedule() {
    if (!schedule_) {
        schedule_ = std::make_unique<platform::ScheduleDatabase>();
        if (!schedule_->Open()) FatalError(u"OpenSchedule failed.", kPlace);
        if (schedule_->SetAside()) {
            LogText(u"The schedule was damaged: it is kept as \"" +
                    platform::FromUtf8(schedule_->SetAside()->string()) +
                    u"\" and a new one is made; the replies and tones it held are not sent or played.");
        }
    }
    return *schedule_;
}

void AutoResponder::Reply(const xRow& rule, std::u16string_view number) {
    // Two matching rules with the same fields are still two rules.
    std::u16string joined = RowConcat(rule);
    int occurrence = seen_[joined]++;

    switch (CheckReplyNumber(number)) {
        case ReplyRefusal::NotDialable:
            LogNotSent(u"Reply", number, u"the sender is no dialable number.");
            return;
        case ReplyRefusal::ShortCode:
            LogNotSent(u"Reply", number, u"the sender is a short code.");
            return;
        default: break;
    }

    std::u16string stamp = u"reply|" + *DialableDigits(number) + u"|" + joined + u"#" + platform::DecimalText(occurrence);
    DWORD interval = ReplyInterval();
    platform::ScheduleDatabase& schedule = Schedule();
    // From reading the stamp to writing it again the stamp is this
    // program's: two messages from one number received at once would both
    // find it old and both be answered.
    std::optional<platform::NamedLock> lock;
    lock.emplace(kStampLock, std::chrono::milliseconds(0));
    if (!lock->Held()) {
        OutputDebugStringW(u"AutoResponder::Reply waits for the reply stamps\r\n");
        lock.emplace(kStampLock);
    }
    if (!lock->Held()) FatalError(u"NamedLock failed.", kPlace);
    std::int64_t last = 0;
    bool failed = false;
    bool answered = schedule.ReadStamp(stamp, &last, &failed);
    if (failed) FatalError(u"ReadStamp failed.", kPlace);
    if (answered && last > platform::ClockMs()) {
        // The clock went back since the answer: when it was, by this clock,
        // is not known, so it counts as just now. The interval then holds
        // from now on, and never longer than that.
        if (!schedule.WriteStamp(stamp, platform::ClockMs())) FatalError(u"WriteStamp failed.", kPlace);
        LogNotSent(u"Reply", number,
                   u"the same rule answered it at a time the clock has not reached again (ReplyInterval " +
                       platform::DecimalText(interval) + u").");
        return;
    }
    if (AnsweredRecently(answered ? std::optional<std::int64_t>(last) : std::nullopt, arrivalMs_, interval)) {
        LogNotSent(u"Reply", number,
                   u"the same rule answered it " + platform::DecimalText(std::max<std::int64_t>(arrivalMs_ - last, 0) / 1000) +
                       u" seconds ago (ReplyInterval " + platform::DecimalText(interval) + u").");
        return;
    }
    const std::u16string& text = rule.Item(1);
    if (std::optional<std::int64_t> delay = ReplyDelaySeconds(rule.Item(2))) {
        SendMyMessage(ENGINE_MSG_PENDING_REPLY,
                      PendingReplyText(PendingReply{arrivalMs_ + *delay * 1000, std::u16string(number), text}));
    } else {
        MakeSendMessage(store_, number, text);
    }
    // Stamped once it has left (or is queued): a send that failed does not
    // hold the next answer back.
    if (!schedule.WriteStamp(stamp, arrivalMs_)) FatalError(u"WriteStamp failed.", kPlace);
}

bool AutoResponder::MayForward(std::u16string_view to, std::u16string_view from) {
    if (!SameNumber(to, from)) return true;
    LogNotSent(u"Forward", to, u"it is the number the message came from.");
    return false;
}
