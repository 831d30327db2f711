#include "engine/xPending.h"

#include <algorithm>
#include <utility>

#include "engine/OpenMessage.h"
#include "engine/WaveLength.h"
#include "foundation/EngineProtocol.h"
#include "foundation/FatalError.h"
#include "foundation/LogFile.h"
#include "foundation/Mailbox.h"
#include "platform/base/Clock.h"
#include "platform/messaging/MapiSession.h"
#include "platform/shell/Sound.h"
#include "store/OutgoingSms.h"
#include "store/Session.h"
#include "store/xStore.h"

namespace {

constexpr char16_t kCreate[] = u"xPending::xPending";
constexpr char16_t kQueue[] = u"xPending::QueueReply";
constexpr char16_t kTone[] = u"xPending::StartTone";
constexpr char16_t kServe[] = u"xPending::ServeDue";
constexpr char16_t kEnded[] = u"xPending::MessageEnded";

bool IsUntilRead(const platform::ScheduledJob& job) { return job.kind == JOB_TONE && job.count == PLAYS_UNTIL_READ; }

bool SameKey(const platform::ScheduledJob& job, std::span<const BYTE> id) {
    return std::equal(job.key.begin(), job.key.end(), id.begin(), id.end());
}

std::int64_t PlayLength(const platform::ScheduledJob& job) {
    if (job.count == PLAYS_UNTIL_READ) return TONE_UNTIL_READ_EVERY_MS;
    std::int64_t length = WaveLengthMs(job.text1);
    return length > 0 ? length : TONE_UNKNOWN_LENGTH_MS;
}

bool DueBefore(const platform::ScheduledJob& a, const platform::ScheduledJob& b) {
    return a.dueMs != b.dueMs ? a.dueMs < b.dueMs : a.id < b.id;
}

}  // namespace

xPending::xPending(xStore& store) : store_(store) {
    if (!db_.Open()) FatalError(u"OpenSchedule failed.", kCreate);
    std::optional<std::vector<platform::ScheduledJob>> jobs = db_.ReadJobs();
    if (!jobs) FatalError(u"ReadJobs failed.", kCreate);
    jobs_ = std::move(*jobs);
}

void xPending::Add(platform::ScheduledJob job, const char16_t* place) {
    job.id = db_.AddJob(job);
    if (job.id == 0) FatalError(u"AddJob failed.", place);
    jobs_.insert(std::upper_bound(jobs_.begin(), jobs_.end(), job, DueBefore), std::move(job));
}

void xPending::Remove(std::size_t index, const char16_t* place) {
    if (!db_.RemoveJob(jobs_[index].id)) FatalError(u"RemoveJob failed.", place);
    jobs_.erase(jobs_.begin() + static_cast<std::ptrdiff_t>(index));
}

void xPending::QueueReply(const PendingReply& reply) {
    platform::ScheduledJob job;
    job.kind = JOB_REPLY;
    job.dueMs = reply.dueMs;
    job.text1 = reply.number;
    job.text2 = reply.text;
    Add(std::move(job), kQueue);
}

void xPending::StartTone(const ToneRepeat& tone) {
    std::optional<std::int64_t> plays = TonePlays(tone.repetition);
    if (!plays) return;
    platform::ScheduledJob job;
    job.kind = JOB_TONE;
    job.untilMs = tone.arrivalMs + TONE_LONGEST_MS;
    job.count = *plays;
    job.text1 = tone.sound;
    job.text2 = tone.repetition;
    job.key = tone.entryId;
    std::int64_t now = platform::ClockMs();
    if (PlayTone(job, now)) Add(std::move(job), kTone);
}

bool xPending::PlayTone(platform::ScheduledJob& job, std::int64_t now) {
    if (now >= job.untilMs) return false;
    PlaySoundW(job.text1.c_str(), nullptr, SND_FILENAME | SND_ASYNC);
    if (job.count != PLAYS_UNTIL_READ && --job.count <= 0) return false;
    // The last look comes at the end of the hour, which ends the repetition.
    job.dueMs = std::min(now + PlayLength(job), job.untilMs);
    return true;
}

void xPending::SendReply(const platform::ScheduledJob& job) {
    ScopedSession session;
    {
        ComPtr<IMsgStore> sms = ComPtr<IMsgStore>::Adopt(store_.OpenStore(session.Get(), u"SMS"));
        SubmitTextMessage(sms.Get(), job.text1, job.text2, kServe);
    }
    session.Logoff();
}

void xPending::ServeDue() {
    if (jobs_.empty()) return;
    std::int64_t now = platform::ClockMs();
    // Jobs are in due order: the due ones are at the front. Each leaves the
    // schedule before it is carried out; a tone that goes on comes back in,
    // due after now.
    while (!jobs_.empty() && jobs_.front().dueMs <= now) {
        platform::ScheduledJob job = jobs_.front();
        Remove(0, kServe);
        if (job.kind == JOB_REPLY) {
            SendReply(job);
        } else if (job.kind == JOB_TONE && PlayTone(job, now)) {
            Add(std::move(job), kServe);
        }
    }
    if (!db_.WriteStamp(SERVED_STAMP, now)) FatalError(u"WriteStamp failed.", kServe);
}

void xPending::MessageEnded(std::span<const BYTE> entryId) {
    for (std::size_t i = jobs_.size(); i-- > 0;) {
        if (IsUntilRead(jobs_[i]) && SameKey(jobs_[i], entryId)) Remove(i, kEnded);
    }
}

bool xPending::WatchesUntilRead(std::span<const BYTE> entryId) const {
    return std::any_of(jobs_.begin(), jobs_.end(),
                       [&](const platform::ScheduledJob& job) { return IsUntilRead(job) && SameKey(job, entryId); });
}

void HandlePendingRequest(xPending& pending, UINT message, DWORD slot) {
    std::u16string text = ReadSlot(slot);
    if (message == ENGINE_MSG_PENDING_REPLY) {
        if (std::optional<PendingReply> reply = ParsePendingReply(text)) {
            pending.QueueReply(*reply);
            return;
        }
    } else if (message == ENGINE_MSG_TONE_REPEAT) {
        if (std::optional<ToneRepeat> tone = ParseToneRepeat(text)) {
            pending.StartTone(*tone);
            return;
        }
    }
    LogText(u"A request for later work could not be read and is ignored.");
}

void EndTonesOnStoreEvent(xPending& pending, const NOTIFICATION& notification) {
    const OBJECT_NOTIFICATION& object = notification.info.obj;
    if (object.ulObjType != MAPI_MESSAGE) return;
    std::span<const BYTE> id(object.lpEntryID, object.cbEntryID);
    if (!pending.WatchesUntilRead(id)) return;
    if (notification.ulEventType == fnevObjectDeleted || notification.ulEventType == fnevObjectMoved) {
        pending.MessageEnded(id);
        return;
    }
    if (notification.ulEventType != fnevObjectModified) return;
    ScopedSession session;
    ComPtr<IMessage> message = OpenMessage(session.Get(), id);
    bool read = false;
    if (message) {
        const ULONG tags[] = {PR_MESSAGE_FLAGS};
        SPropTagArray columns{1, tags};
        ULONG count = 0;
        SPropValue* raw = nullptr;
        if (SUCCEEDED(message->GetProps(&columns, 0, &count, &raw))) {
            MapiBuffer<SPropValue> values(raw);
            read = count == 1 && values[0].ulPropTag == PR_MESSAGE_FLAGS && (values[0].Value.ul & MSGFLAG_READ) != 0;
        } else {
            MAPIFreeBuffer(raw);
        }
    }
    // A message that no longer opens is gone as well.
    bool gone = !message;
    message.Reset();
    session.Logoff();
    if (read || gone) pending.MessageEnded(id);
}
