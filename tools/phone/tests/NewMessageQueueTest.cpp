// The queue between the SMS transport and the phone's notifier: tickets
// count on over every take, the first message of an empty queue asks for a
// wake-up, and a queue that cannot be written keeps what it held.
#include <gtest/gtest.h>

#include <vector>

#include "platform/base/FailureInjection.h"
#include "testsupport/TestDevice.h"
#include "tools/phone/NewMessageQueue.h"

namespace phone {
namespace {

class NewMessageQueueTest : public quilltest::DeviceTest {
protected:
    const EntryId a_{0x0A, 0x01};
    const EntryId b_{0x0B, 0x02};
    const EntryId c_{0x0C, 0x03};
};

TEST_F(NewMessageQueueTest, TicketsCountOnOverTakesAndAnEmptyQueueAsksForAWakeUp) {
    QueuedMessages first = QueueNewMessages(std::vector<EntryId>{a_});
    EXPECT_EQ(first.firstTicket, 1u);
    EXPECT_EQ(first.lastTicket, 1u);
    EXPECT_TRUE(first.first);
    QueuedMessages more = QueueNewMessages(std::vector<EntryId>{b_, c_});
    EXPECT_EQ(more.firstTicket, 2u);
    EXPECT_EQ(more.lastTicket, 3u);
    EXPECT_FALSE(more.first);

    std::optional<TakenMessages> taken = TakeNewMessages();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->ids, (std::vector<EntryId>{a_, b_, c_}));
    EXPECT_EQ(taken->firstTicket, 1u);
    EXPECT_EQ(taken->lastTicket, 3u);

    // Taken once: an empty queue that still knows its tickets.
    std::optional<TakenMessages> empty = TakeNewMessages();
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->ids.empty());
    EXPECT_EQ(empty->firstTicket, 4u);
    EXPECT_EQ(empty->lastTicket, 3u);

    QueuedMessages again = QueueNewMessages(std::vector<EntryId>{c_});
    EXPECT_EQ(again.firstTicket, 4u);
    EXPECT_TRUE(again.first);
}

TEST_F(NewMessageQueueTest, WhatCannotBeWrittenLeavesTheQueueAsItWas) {
    ASSERT_EQ(QueueNewMessages(std::vector<EntryId>{a_}).lastTicket, 1u);
    for (const char* failing : {"RegSetValueExW", "NamedLock:new-message-bubble"}) {
        platform::FailCall(failing);
        QueuedMessages refused = QueueNewMessages(std::vector<EntryId>{b_});
        EXPECT_EQ(refused.lastTicket, 0u) << failing;
        platform::FailCall(failing);
        EXPECT_FALSE(TakeNewMessages()) << failing;
    }
    std::optional<TakenMessages> taken = TakeNewMessages();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->ids, std::vector<EntryId>{a_});
    EXPECT_EQ(taken->lastTicket, 1u);
}

}  // namespace
}  // namespace phone
