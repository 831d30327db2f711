/*
 * Carries rows of the events table to sinks on the message-loop thread. The first Add starts a
 * thread in Run, which reads the rows past lastSeq_, passes each to Deliver and then sleeps until
 * the signal or, lacking one, for a poll interval. Deliver queues one call per matching
 * registration. mutex_ guards the registrations, lastSeq_ and stop_, and is released while the
 * journal is read and while the thread sleeps, so Add and Remove need not wait for either.
 */
#include "platform/messaging/MapiNotifier.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "platform/device/SqliteDatabase.h"
#include "platform/windows/Window.h"

namespace platform::mapi {
namespace {

// How often the journal is read when no signal can be watched: well inside
// the 100 ms in which sinks must hear of a change, and cheap (one indexed
// query).
constexpr auto kPollInterval = std::chrono::milliseconds(10);

std::mutex notifiersMutex;
// Weak entries let a notifier end with its last owner; the next ForFile for that path finds the
// entry expired and refills it.
std::map<std::filesystem::path, std::weak_ptr<Notifier>> notifiers;
std::atomic<ULONG> nextConnection{1};

std::vector<ULONG> TagsFromBytes(const std::vector<BYTE>& bytes) {
    // Each tag is four bytes, lowest first: 01 02 00 00 becomes 0x0201. A remainder shorter than
    // four bytes is dropped.
    std::vector<ULONG> tags(bytes.size() / 4);
    for (std::size_t i = 0; i < tags.size(); ++i) {
        tags[i] = static_cast<ULONG>(bytes[4 * i]) | (static_cast<ULONG>(bytes[4 * i + 1]) << 8) |
                  (static_cast<ULONG>(bytes[4 * i + 2]) << 16) |
                  (static_cast<ULONG>(bytes[4 * i + 3]) << 24);
    }
    return tags;
}

// Points a notification at the event's own buffers, which outlive the call.
NOTIFICATION NotificationOf(Event& event, SPropTagArray& tags) {
    NOTIFICATION notification;
    notification.ulEventType = event.type;
    OBJECT_NOTIFICATION& object = notification.info.obj;
    // An empty id goes out as a null pointer beside a size of 0.
    auto bytes = [](EntryId& id) { return id.empty() ? nullptr : id.data(); };
    object.cbEntryID = static_cast<ULONG>(event.eid.size());
    object.lpEntryID = bytes(event.eid);
    object.ulObjType = event.objectType;
    object.cbParentID = static_cast<ULONG>(event.parent.size());
    object.lpParentID = bytes(event.parent);
    object.cbOldID = static_cast<ULONG>(event.oldEid.size());
    object.lpOldID = bytes(event.oldEid);
    object.cbOldParentID = static_cast<ULONG>(event.oldParent.size());
    object.lpOldParentID = bytes(event.oldParent);
    // The caller owns tags because the notification keeps its address; a local here would dangle
    // after the return.
    tags = SPropTagArray{static_cast<ULONG>(event.tags.size()), event.tags.data()};
    object.lpPropTagArray = event.tags.empty() ? nullptr : &tags;
    return notification;
}

}  // namespace

std::shared_ptr<Notifier> Notifier::ForFile(const std::filesystem::path& file) {
    std::lock_guard lock(notifiersMutex);
    if (auto existing = notifiers[file].lock()) return existing;
    auto notifier = std::make_shared<Notifier>(file);
    notifiers[file] = notifier;
    return notifier;
}

Notifier::Notifier(std::filesystem::path file) : file_(std::move(file)) {}

Notifier::~Notifier() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        // Queued calls share this flag and can run after the notifier is gone; clearing it makes
        // them return before they reach the sink.
        for (Registration& registration : registrations_) *registration.active = false;
    }
    // Run may be sleeping on either the condition variable or the signal, so both are woken before
    // the join. The mutex is already released, since Run needs it to see stop_ and leave.
    wake_.notify_all();
    if (signal_) signal_->Stop();
    if (thread_.joinable()) thread_.join();
}

ULONG Notifier::Add(EntryId store, ULONG mask, IMAPIAdviseSink* sink, std::int64_t afterSeq) {
    Registration registration;
    registration.connection = nextConnection++;
    registration.store = std::move(store);
    registration.mask = mask;
    registration.sink = ComPtr<IMAPIAdviseSink>::Share(sink);
    registration.active = std::make_shared<std::atomic<bool>>(true);
    registration.afterSeq = afterSeq;
    ULONG connection = registration.connection;
    std::lock_guard lock(mutex_);
    // The signal exists before the thread does, so a commit during the first read is not missed.
    // The lock is held until the registration is in the list, so Run cannot pass over it.
    if (!started_) {
        started_ = true;
        lastSeq_ = afterSeq;
        signal_ = std::make_unique<JournalSignal>(file_);
        thread_ = std::thread([this] { Run(); });
    }
    registrations_.push_back(std::move(registration));
    return connection;
}

bool Notifier::Remove(ULONG connection) {
    // The sink is released after the lock, since its end may call back here.
    Registration removed;
    {
        std::lock_guard lock(mutex_);
        auto found = std::find_if(registrations_.begin(), registrations_.end(),
                                  [connection](const Registration& r) { return r.connection == connection; });
        if (found == registrations_.end()) return false;
        *found->active = false;
        removed = std::move(*found);
        registrations_.erase(found);
    }
    return true;
}

void Notifier::Run() {
    SqliteDatabase db;
    // The database exists (a session opened it), but another program may
    // hold it for a moment.
    while (!db.Open(file_, "")) {
        std::unique_lock wait(mutex_);
        // True only once stop_ is set; a timeout gives false and the open is tried again.
        if (wake_.wait_for(wait, kPollInterval, [this] { return stop_; })) return;
    }
    SqliteStatement read = db.Prepare(
        "SELECT seq, type, objtype, store, eid, parent, oldeid, oldparent, tags FROM events "
        "WHERE seq > ?1 ORDER BY seq");
    std::unique_lock lock(mutex_);
    while (!stop_) {
        std::int64_t after = lastSeq_;
        lock.unlock();
        std::vector<std::shared_ptr<const Event>> events;
        read.Bind(1, after);
        while (read.Step()) {
            auto event = std::make_shared<Event>();
            event->seq = read.Int(0);
            event->type = static_cast<ULONG>(read.Int(1));
            event->objectType = static_cast<ULONG>(read.Int(2));
            event->store = read.Blob(3);
            event->eid = read.Blob(4);
            event->parent = read.Blob(5);
            event->oldEid = read.Blob(6);
            event->oldParent = read.Blob(7);
            event->tags = TagsFromBytes(read.Blob(8));
            events.push_back(std::move(event));
        }
        read.Reset();
        lock.lock();
        for (const std::shared_ptr<const Event>& event : events) {
            Deliver(event);
            // Moves the start of the next query: after entries 7, 8 and 9 it asks for seq > 9.
            lastSeq_ = event->seq;
        }
        // Asked on every pass, because Wait can lose its watch and the loop must then fall back to
        // timed reads. The mutex is released around Wait since the destructor takes it before
        // calling Stop; holding it would deadlock.
        if (signal_->Watching()) {
            lock.unlock();
            signal_->Wait();
            lock.lock();
        } else {
            wake_.wait_for(lock, kPollInterval, [this] { return stop_; });
        }
    }
}

// Called with the mutex held.
void Notifier::Deliver(const std::shared_ptr<const Event>& event) {
    for (const Registration& registration : registrations_) {
        // Registrations made at different times share one reader, so each has its own starting
        // point: afterSeq 12 skips entry 12 and takes 13.
        if (event->seq <= registration.afterSeq || (registration.mask & event->type) == 0) continue;
        if (!registration.store.empty() && registration.store != event->store) continue;
        ComPtr<IMAPIAdviseSink> sink = registration.sink;
        std::shared_ptr<std::atomic<bool>> active = registration.active;
        // Captures shared copies, not the registration or this, since the list may change or the
        // notifier end before the loop runs the call.
        QueueLoopTask([sink, active, event] {
            if (!*active) return;
            // Each sink gets its own copy to point into, so that one sink
            // cannot spoil what the next one reads.
            Event copy = *event;
            SPropTagArray tags;
            NOTIFICATION notification = NotificationOf(copy, tags);
            sink->OnNotify(1, &notification);
        });
    }
}

}  // namespace platform::mapi
