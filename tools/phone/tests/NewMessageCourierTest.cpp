// The courier carries the transport's messages into the queue: a lone one
// at once, on the thread that carries it; what is carried while a batch is
// on its way is queued on the courier's thread as one batch after it;
// every message once, in order, with its own ticket; messages whose batch
// cannot be queued get none.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/FailureInjection.h"
#include "testsupport/TestDevice.h"
#include "tools/phone/NewMessageCourier.h"

namespace phone {
namespace {

class NewMessageCourierTest : public quilltest::DeviceTest {
protected:
    static EntryId Message(int n) { return {0x10, static_cast<BYTE>(n)}; }
};

TEST_F(NewMessageCourierTest, ALoneMessageIsQueuedAtOnceAndWhatGathersMeanwhileIsTheNextBatch) {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<QueuedMessages> batches;
    std::vector<std::thread::id> queuedOn;
    bool released = false;
    std::thread::id firstCarrier;
    {
        // The first batch holds the courier until the others have gathered.
        NewMessageCourier courier([&](const QueuedMessages& queued) {
            std::unique_lock lock(mutex);
            batches.push_back(queued);
            queuedOn.push_back(std::this_thread::get_id());
            changed.notify_all();
            changed.wait(lock, [&] { return released; });
        });
        std::thread first([&] {
            firstCarrier = std::this_thread::get_id();
            EXPECT_EQ(courier.Carry(Message(1)), 1u);
        });
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return !batches.empty(); });
        }
        for (int n = 2; n <= 10; ++n) EXPECT_EQ(courier.Carry(Message(n)), static_cast<std::uint64_t>(n));
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        changed.notify_all();
        first.join();
        EXPECT_EQ(courier.TicketOf(7), 7u);
        EXPECT_EQ(courier.TicketOf(1), 1u);
    }
    ASSERT_EQ(batches.size(), 2u);
    // The lone message on the thread that carried it, the rest on the courier's.
    EXPECT_EQ(queuedOn[0], firstCarrier);
    EXPECT_NE(queuedOn[1], firstCarrier);
    EXPECT_NE(queuedOn[1], std::this_thread::get_id());
    EXPECT_EQ(batches[0].lastTicket, 1u);
    EXPECT_TRUE(batches[0].first);
    EXPECT_EQ(batches[1].firstTicket, 2u);
    EXPECT_EQ(batches[1].lastTicket, 10u);
    EXPECT_FALSE(batches[1].first);
    std::optional<TakenMessages> taken = TakeNewMessages();
    ASSERT_TRUE(taken);
    std::vector<EntryId> all;
    for (int n = 1; n <= 10; ++n) all.push_back(Message(n));
    EXPECT_EQ(taken->ids, all);
}

TEST_F(NewMessageCourierTest, ABatchThatCannotBeQueuedHasNoTicketsAndTheNextIsQueued) {
    std::vector<QueuedMessages> batches;
    NewMessageCourier courier([&](const QueuedMessages& queued) { batches.push_back(queued); });
    platform::FailCall("RegSetValueExW");
    std::uint64_t refused = courier.Carry(Message(1));
    EXPECT_EQ(courier.TicketOf(refused), 0u);
    std::uint64_t queued = courier.Carry(Message(2));
    EXPECT_EQ(courier.TicketOf(queued), 1u);
    courier.Finish();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].lastTicket, 0u);
    EXPECT_EQ(batches[1].lastTicket, 1u);
    std::optional<TakenMessages> taken = TakeNewMessages();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->ids, std::vector<EntryId>{Message(2)});
}

}  // namespace
}  // namespace phone
