// Delivery of the event journal to the advise sinks of this process.
//
// One notifier per device database and process: a background thread reads
// new journal entries whenever a writer tells of them (JournalSignal.h) and
// queues, for each matching registration, a call of its sink onto the
// program's message-loop thread (QueueLoopTask); between changes it sleeps.
// Where the signal cannot be watched it reads the journal every few
// milliseconds instead. Internal to the platform's messaging service.
#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/messaging/JournalSignal.h"
#include "platform/messaging/MapiAdviseSink.h"
#include "platform/messaging/MessageDatabase.h"

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

namespace platform::mapi {

class Notifier {
public:
    // The notifier of the database file, started on first use.
    static std::shared_ptr<Notifier> ForFile(const std::filesystem::path& file);

    explicit Notifier(std::filesystem::path file);
    ~Notifier();
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    // Registers `sink` for the events of `mask` after journal entry
    // `afterSeq`, in the store `store` (empty: every store). Returns the
    // connection number.
    ULONG Add(EntryId store, ULONG mask, IMAPIAdviseSink* sink, std::int64_t afterSeq);
    // Ends a registration at once: calls already queued for it are dropped.
    bool Remove(ULONG connection);

private:
    struct Registration {
        ULONG connection = 0;
        EntryId store;
        ULONG mask = 0;
        ComPtr<IMAPIAdviseSink> sink;
        std::shared_ptr<std::atomic<bool>> active;
        std::int64_t afterSeq = 0;
    };

    void Run();
    void Deliver(const std::shared_ptr<const Event>& event);

    std::filesystem::path file_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool started_ = false;
    std::int64_t lastSeq_ = 0;
    std::vector<Registration> registrations_;
    std::unique_ptr<JournalSignal> signal_;  // made before the thread starts
    std::thread thread_;
};

}  // namespace platform::mapi

#pragma GCC visibility pop
