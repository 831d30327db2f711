// The SMS transport's side of the hand-over to the phone's notifier
// (NewMessageNotifier.h), so that a delivery never waits for the notifier
// and a burst of them costs next to nothing: a message after a quiet moment
// is queued for the notifier (NewMessageQueue.h) at once, on the thread
// that carries it; those that follow within kGathering gather on the
// courier's own thread, which queues what has gathered with one write a
// moment later (or as soon as someone waits for it). After each batch the
// courier's `queued` call wakes the notifier.
//
// The courier's thread starts with the first message that gathers and ends
// with the courier, once everything carried is queued. A program that
// changes its device (a test's, a benchmark's) lets the courier finish
// first: what it queues goes to the device of the moment.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "tools/phone/NewMessageQueue.h"

namespace phone {

class NewMessageCourier {
public:
    // `queued` is called after each batch, with what became of it, on the
    // thread that queued it (the carrier's or the courier's).
    explicit NewMessageCourier(std::function<void(const QueuedMessages&)> queued);
    // Finishes, then ends the thread.
    ~NewMessageCourier();
    NewMessageCourier(const NewMessageCourier&) = delete;
    NewMessageCourier& operator=(const NewMessageCourier&) = delete;

    using Clock = std::chrono::steady_clock;
    // How long a message that follows another waits for more to join it.
    static constexpr std::chrono::milliseconds kGathering{20};

    // Takes `id` along, queued at once or gathered, and returns with the
    // message's number among those this courier carried (from 1), for
    // TicketOf. Any thread.
    std::uint64_t Carry(EntryId id);

    // Waits until the message numbered `number` is queued; its ticket, 0
    // when it could not be queued (or is too old to be remembered).
    std::uint64_t TicketOf(std::uint64_t number);

    // Waits until everything carried so far is queued.
    void Finish();

private:
    // A batch as it was queued: the numbers first to last had the tickets
    // from firstTicket on (0: not queued).
    struct Batch {
        std::uint64_t firstNumber = 0;
        std::uint64_t lastNumber = 0;
        std::uint64_t firstTicket = 0;
    };

    // Queues `batch` (the numbers after done_), `lock` released meanwhile.
    void Queue(std::unique_lock<std::mutex>& lock, std::vector<EntryId> batch);
    void Run();

    std::function<void(const QueuedMessages&)> queued_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<EntryId> gathered_;
    std::uint64_t carried_ = 0;  // the number of the last message carried
    std::uint64_t done_ = 0;     // the number of the last message queued (or not)
    std::deque<Batch> batches_;  // the latest, for TicketOf
    int waiting_ = 0;            // threads in TicketOf or Finish
    bool busy_ = false;          // a batch is being queued
    Clock::time_point lastQueued_;  // when the last batch was queued
    bool ending_ = false;
    std::thread thread_;
};

}  // namespace phone
