#include "tools/phone/NewMessageCourier.h"

namespace phone {
namespace {

// Batches remembered for TicketOf: far more than the threads of one program
// that could ask at once.
constexpr std::size_t kMostBatches = 64;

}  // namespace

NewMessageCourier::NewMessageCourier(std::function<void(const QueuedMessages&)> queued)
    : queued_(std::move(queued)) {}

NewMessageCourier::~NewMessageCourier() {
    Finish();
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

std::uint64_t NewMessageCourier::Carry(EntryId id) {
    std::unique_lock lock(mutex_);
    std::uint64_t number = ++carried_;
    if (!busy_ && gathered_.empty() && Clock::now() - lastQueued_ >= kGathering) {
        // A message after a quiet moment is queued at once, on the caller's
        // thread: alone, it has nothing to wait for, and a program that
        // delivers one message needs no thread for it.
        std::vector<EntryId> batch;
        batch.push_back(std::move(id));
        Queue(lock, std::move(batch));
        return number;
    }
    bool starts = gathered_.empty();
    gathered_.push_back(std::move(id));
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    lock.unlock();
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

void NewMessageCourier::Queue(std::unique_lock<std::mutex>& lock, std::vector<EntryId> batch) {
    busy_ = true;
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
    busy_ = false;
    lastQueued_ = Clock::now();
    changed_.notify_all();
}

void NewMessageCourier::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return ending_ || (!gathered_.empty() && !busy_); });
        if (gathered_.empty()) return;
        // A burst gathers for a moment, so that it is queued in a few writes
        // rather than one a message; whoever waits for it ends the moment.
        changed_.wait_for(lock, kGathering, [&] { return ending_ || waiting_ > 0; });
        // A message queued at once meanwhile goes first: its number came first.
        changed_.wait(lock, [&] { return !busy_; });
        std::vector<EntryId> batch = std::move(gathered_);
        gathered_.clear();
        Queue(lock, std::move(batch));
    }
}

}  // namespace phone
