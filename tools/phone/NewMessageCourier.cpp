#include "tools/phone/NewMessageCourier.h"

#include <chrono>

namespace phone {
namespace {

// Batches remembered for TicketOf: far more than the threads of one program
// that could ask at once.
constexpr std::size_t kMostBatches = 64;
// How long the first message of a batch waits for others to join it.
constexpr std::chrono::milliseconds kGathering{20};

}  // namespace

NewMessageCourier::NewMessageCourier(std::function<void(const QueuedMessages&)> queued)
    : queued_(std::move(queued)), thread_([this] { Run(); }) {}

NewMessageCourier::~NewMessageCourier() {
    Finish();
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

std::uint64_t NewMessageCourier::Carry(EntryId id) {
    std::uint64_t number;
    bool starts = false;
    {
        std::lock_guard lock(mutex_);
        starts = gathered_.empty();
        gathered_.push_back(std::move(id));
        number = ++carried_;
    }
    // Only a batch's first message has the courier to wake: the others
    // join it while it gathers.
    if (starts) changed_.notify_all();
    return number;
}

std::uint64_t NewMessageCourier::TicketOf(std::uint64_t number) {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return done_ >= number; });
    --waiting_;
    for (const Batch& batch : batches_) {
        if (number < batch.firstNumber || number > batch.lastNumber) continue;
        return batch.firstTicket == 0 ? 0 : batch.firstTicket + (number - batch.firstNumber);
    }
    return 0;
}

void NewMessageCourier::Finish() {
    std::unique_lock lock(mutex_);
    std::uint64_t carried = carried_;
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return done_ >= carried; });
    --waiting_;
}

void NewMessageCourier::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return ending_ || !gathered_.empty(); });
        if (gathered_.empty()) return;
        // A burst gathers for a moment, so that it is queued in a few writes
        // rather than one a message; whoever waits for it ends the moment.
        changed_.wait_for(lock, kGathering, [&] { return ending_ || waiting_ > 0; });
        std::vector<EntryId> batch = std::move(gathered_);
        gathered_.clear();
        Batch numbers{done_ + 1, done_ + batch.size(), 0};
        lock.unlock();
        // The deliveries go on meanwhile: what they carry is the next batch.
        QueuedMessages queued = QueueNewMessages(batch);
        queued_(queued);
        lock.lock();
        numbers.firstTicket = queued.firstTicket;
        batches_.push_back(numbers);
        while (batches_.size() > kMostBatches) batches_.pop_front();
        done_ = numbers.lastNumber;
        changed_.notify_all();
    }
}

}  // namespace phone
