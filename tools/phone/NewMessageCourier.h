// The SMS transport's side of the hand-over to the phone's notifier
// (NewMessageNotifier.h), done on a thread of its own so that a delivery
// never waits for it: the messages that the program's deliveries hand over
// gather for a moment (or until someone waits for them), and what has
// gathered is queued for the notifier (NewMessageQueue.h) with one write,
// after which the courier's `queued` call wakes the notifier. A burst costs
// the delivering thread nothing per message, and the registry a write per
// batch rather than per message.
//
// The courier's thread ends with the courier, once everything carried is
// queued. A program that changes its device (a test's, a benchmark's) lets
// the courier finish first: what it queues goes to the device of the moment.
#pragma once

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
    // `queued` is called on the courier's thread after each batch, with
    // what became of it.
    explicit NewMessageCourier(std::function<void(const QueuedMessages&)> queued);
    // Finishes, then ends the thread.
    ~NewMessageCourier();
    NewMessageCourier(const NewMessageCourier&) = delete;
    NewMessageCourier& operator=(const NewMessageCourier&) = delete;

    // Takes `id` along and returns at once, with the message's number among
    // those this courier carried (from 1), for TicketOf. Any thread.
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

    void Run();

    std::function<void(const QueuedMessages&)> queued_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<EntryId> gathered_;
    std::uint64_t carried_ = 0;  // the number of the last message carried
    std::uint64_t done_ = 0;     // the number of the last message queued (or not)
    std::deque<Batch> batches_;  // the latest, for TicketOf
    int waiting_ = 0;            // threads in TicketOf or Finish
    bool ending_ = false;
    std::thread thread_;  // last: it starts once the rest is there
};

}  // namespace phone
