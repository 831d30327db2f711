/*
 * Keeps delayed replies and repeating tones as jobs in the schedule database and works them off
 * when they fall due. HandlePendingRequest turns a slot text into a job through QueueReply or
 * StartTone; ServeDue later hands due replies to SendReply and due tones to PlayTone. Both kinds
 * use the same job fields differently: count holds the claims of a reply but the plays left of a
 * tone, and key names the message made for a reply but the received one for a tone.
 * EndTonesOnStoreEvent finds until-read tones by that key.
 */
#include "engine/xPending.h"

#include <algorithm>
#include <utility>

#include "engine/MadeReply.h"
#include "engine/OpenMessage.h"
#include "engine/WaveLength.h"
#include "foundation/EngineProtocol.h"
#include "foundation/FatalError.h"
#include "foundation/LogFile.h"
#include "foundation/Mailbox.h"
#include "platform/base/Clock.h"
#include "platform/base/Utf.h"
#include "platform/messaging/MapiFolder.h"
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
constexpr char16_t kWatch[] = u"xPending::WatchesUntilRead";

// PlayTone leaves this special count as it is, so the job can still be recognised here after many
// plays.
bool IsUntilRead(const platform::ScheduledJob& job) { return job.kind == JOB_TONE && job.count == PLAYS_UNTIL_READ; }

// A length of 0 or less is replaced, because a job due again at the same moment would come back on
// the next pass.
std::int64_t PlayLength(const platform::ScheduledJob& job) {
    if (job.count == PLAYS_UNTIL_READ) return TONE_UNTIL_READ_EVERY_MS;
    std::int64_t length = WaveLengthMs(job.text1);
    return length > 0 ? length : TONE_UNKNOWN_LENGTH_MS;
}

}  // namespace

// The MAPI session and the store "SMS" of one page of replies, opened for
// the first reply and released however the page ends (a test's FatalError
// unwinds).
class xPending::Session {
public:
    explicit Session(xStore& store) : store_(store) {}
    // The store is released before the logoff because it was opened through this session. Both are
    // absent when the page held tones alone.
    ~Session() {
        sms_.Reset();
        if (session_ != nullptr) SessionLogoff(session_);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    IMAPISession* Get() {
        if (session_ == nullptr) session_ = SessionLogon();
        return session_;
    }
    IMsgStore* Sms() {
        if (!sms_) sms_ = ComPtr<IMsgStore>::Adopt(store_.OpenStore(Get(), u"SMS"));
        return sms_.Get();
    }

private:
    xStore& store_;
    IMAPISession* session_ = nullptr;
    ComPtr<IMsgStore> sms_;
};

xPending::xPending(xStore& store) : store_(store) {
    if (!db_.Open(true)) FatalError(u"OpenSchedule failed.", kCreate);
    if (db_.SetAside()) {
        LogText(u"The schedule was damaged: it is kept as \"" + platform::FromUtf8(db_.SetAside()->string()) +
                u"\" and a new one is made; the replies and tones it held are not sent or played.");
    }
}

void xPending::Add(const platform::ScheduledJob& job, const char16_t* place) {
    if (db_.AddJob(job) == 0) FatalError(u"AddJob failed.", place);
}

void xPending::Update(const platform::ScheduledJob& job, const char16_t* place) {
    if (!db_.UpdateJob(job)) FatalError(u"UpdateJob failed.", place);
}

void xPending::Remove(std::int64_t id, const char16_t* place) {
    if (!db_.RemoveJob(id)) FatalError(u"RemoveJob failed.", place);
}

// The key lookup also gives tones with a fixed number of plays; they are filtered out, so reading
// the message does not cut those short.
std::vector<platform::ScheduledJob> xPending::UntilReadOf(std::span<const BYTE> entryId, const char16_t* place) {
    std::optional<std::vector<platform::ScheduledJob>> jobs = db_.ReadJobsWithKey(JOB_TONE, entryId);
    if (!jobs) FatalError(u"ReadJobs failed.", place);
    std::erase_if(*jobs, [](const platform::ScheduledJob& job) { return !IsUntilRead(job); });
    return std::move(*jobs);
}

void xPending::QueueReply(const PendingReply& reply) {
    platform::ScheduledJob job;
    job.kind = JOB_REPLY;
    job.dueMs = reply.dueMs;
    job.text1 = reply.number;
    job.text2 = reply.text;
    Add(job, kQueue);
}

std::optional<std::int64_t> xPending::StartTone(const ToneRepeat& tone) {
    std::optional<std::int64_t> plays = TonePlays(tone.repetition);
    if (!plays) return std::nullopt;
    platform::ScheduledJob job;
    job.kind = JOB_TONE;
    // The hour counts from the arrival, so a tone handed over an hour late is not played at all.
    job.untilMs = tone.arrivalMs + TONE_LONGEST_MS;
    job.count = *plays;
    job.text1 = tone.sound;
    job.text2 = tone.repetition;
    job.key = tone.entryId;
    std::int64_t now = platform::ClockMs();
    // PlayTone must run before Add, since it sets dueMs and takes the first play off count: 3
    // plays are stored as 2 left, while 1 play sounds once and stores nothing.
    if (!PlayTone(job, now)) return std::nullopt;
    Add(job, kTone);
    return job.dueMs;
}

// An until-read tone played 3,590,000 ms after arrival would be due at 3,620,000; the cap makes
// that 3,600,000, where the first check returns false without a sound and ServeDue removes the
// job.
bool xPending::PlayTone(platform::ScheduledJob& job, std::int64_t now) {
    if (now >= job.untilMs) return false;
    PlaySoundW(job.text1.c_str(), nullptr, SND_FILENAME | SND_ASYNC);
    if (job.count != PLAYS_UNTIL_READ && --job.count <= 0) return false;
    // The last look comes at the end of the hour, which ends the repetition.
    job.dueMs = std::min(now + PlayLength(job), job.untilMs);
    return true;
}

void xPending::SendReply(platform::ScheduledJob job, Session& session) {
    if (job.count > 0 && !job.key.empty()) {
        // Claimed by an engine that ended: what became of its message?
        switch (LookAtMadeReply(session.Get(), job.key, kServe)) {
            case MadeReply::Submitted:
                Remove(job.id, kServe);
                return;
            case MadeReply::Gone:
                LogText(u"Reply to \"" + job.text1 +
                        u"\" not sent again: its message was made before the engine ended and is gone since.");
                Remove(job.id, kServe);
                return;
            case MadeReply::Unsubmitted:
                DeleteMadeReply(session.Get(), job.key, kServe);
                break;
        }
    } else if (job.count > 0) {
        // Claimed, and the engine ended before the message it may have made
        // was recorded: such a message was never filled.
        ComPtr<IMAPIFolder> outbox = ComPtr<IMAPIFolder>::Adopt(store_.OpenFolder(session.Get(), u"SMS/Outbox"));
        DeleteUnfilledMessages(outbox.Get(), kServe);
    }
    // The limit is checked after the old message has been dealt with, so giving up does not skip
    // that step. Counts 0 to 4 pass, and a job met with count 5 is dropped.
    if (job.count >= REPLY_ATTEMPTS) {
        LogText(u"Reply to \"" + job.text1 + u"\" not sent: sending it ended the engine " +
                platform::DecimalText(job.count) + u" times.");
        Remove(job.id, kServe);
        return;
    }
    // The claim is stored before the message is made, so that an engine ending in between is
    // noticed by the next. The old key goes in the same update, or the next engine would look at
    // the deleted message.
    ++job.count;
    job.key.clear();
    Update(job, kServe);
    SubmitTextMessage(session.Sms(), job.text1, job.text2, kServe, [&](std::span<const BYTE> entryId) {
        job.key.assign(entryId.begin(), entryId.end());
        Update(job, kServe);
    });
    Remove(job.id, kServe);
}

bool xPending::ServeDue() {
    // One clock reading selects the jobs, times the plays and becomes the stamp, so work falling
    // due while the page is served is left to a later pass.
    std::int64_t now = platform::ClockMs();
    std::optional<std::vector<platform::ScheduledJob>> due = db_.ReadJobs(now, DUE_PAGE_JOBS);
    if (!due) FatalError(u"ReadJobs failed.", kServe);
    if (due->empty()) {
        // Nothing due: the stamp is written only while something waits, so
        // an idle engine writes nothing.
        std::optional<std::vector<platform::ScheduledJob>> next = db_.ReadJobs(INT64_MAX, 1);
        if (!next) FatalError(u"ReadJobs failed.", kServe);
        // Jobs waiting but not yet due let the pass go on with an empty page, which logs on to
        // nothing and just writes the stamp.
        if (next->empty()) return false;
    }
    Session session(store_);
    for (platform::ScheduledJob& job : *due) {
        if (job.kind == JOB_REPLY) {
            SendReply(std::move(job), session);
        } else if (job.kind == JOB_TONE && PlayTone(job, now)) {
            Update(job, kServe);
        } else {
            // An ended tone, or a job of no kind the engine serves: left
            // there, it would come back at every page.
            Remove(job.id, kServe);
        }
    }
    // Exactly 100 jobs count as a full page even if they were the last; the next call then finds
    // nothing due.
    bool more = due->size() == DUE_PAGE_JOBS;
    if (!more && !db_.WriteStamp(SERVED_STAMP, now)) FatalError(u"WriteStamp failed.", kServe);
    return more;
}

std::optional<std::int64_t> xPending::NextDueMs() {
    std::optional<std::vector<platform::ScheduledJob>> next = db_.ReadJobs(INT64_MAX, 1);
    if (!next) FatalError(u"ReadJobs failed.", kServe);
    if (next->empty()) return std::nullopt;
    return next->front().dueMs;
}

void xPending::MessageEnded(std::span<const BYTE> entryId) {
    for (const platform::ScheduledJob& job : UntilReadOf(entryId, kEnded)) Remove(job.id, kEnded);
}

bool xPending::WatchesUntilRead(std::span<const BYTE> entryId) {
    return !UntilReadOf(entryId, kWatch).empty();
}

std::optional<std::int64_t> HandlePendingRequest(xPending& pending, UINT message, DWORD slot) {
    std::u16string text = ReadSlot(slot);
    if (message == ENGINE_MSG_PENDING_REPLY) {
        if (std::optional<PendingReply> reply = ParsePendingReply(text)) {
            pending.QueueReply(*reply);
            return reply->dueMs;
        }
    } else if (message == ENGINE_MSG_TONE_REPEAT) {
        // A tone that does not repeat also returns from here, so the log line below is kept for
        // texts that do not parse and for other messages.
        if (std::optional<ToneRepeat> tone = ParseToneRepeat(text)) return pending.StartTone(*tone);
    }
    LogText(u"A request for later work could not be read and is ignored.");
    return std::nullopt;
}

void EndTonesOnStoreEvent(xPending& pending, const NOTIFICATION& notification) {
    const OBJECT_NOTIFICATION& object = notification.info.obj;
    if (object.ulObjType != MAPI_MESSAGE) return;
    std::span<const BYTE> id(object.lpEntryID, object.cbEntryID);
    // Asking the schedule first spares a logon for messages no tone watches.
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
            // GetProps can succeed with an error entry in place of the property, so the tag is
            // compared before the flags are read.
            read = count == 1 && values[0].ulPropTag == PR_MESSAGE_FLAGS && (values[0].Value.ul & MSGFLAG_READ) != 0;
        } else {
            MAPIFreeBuffer(raw);
        }
    }
    // A message that no longer opens is gone as well.
    bool gone = !message;
    // gone has to be taken before this reset empties the pointer, and the message is released
    // before its session logs off.
    message.Reset();
    session.Logoff();
    if (read || gone) pending.MessageEnded(id);
}
