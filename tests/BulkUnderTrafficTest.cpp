// Bulk commands while other programs change the store they walk.
#include <gtest/gtest.h>

#include "tests/EngineFixture.h"

namespace quilltest {
namespace {

class BulkUnderTrafficTest : public EngineTest {};

// A transport takes inbox messages over (deletes them) while BACKUP_ALL and
// EXPORT_ALL walk the inbox: a message gone before the walk opens it is
// passed over, and the command ends with its answer.
TEST_F(BulkUnderTrafficTest, MessagesDeletedDuringAWalkArePassedOver) {
    StartEngineProcess();
    constexpr int kRounds = 20;
    constexpr int kMessages = 150;
    const std::u16string words[] = {u"BACKUP_ALL", u"EXPORT_ALL"};
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        for (int i = 0; i < kMessages; ++i) AddMessage(u"SMS/Inbox", {u"111", u"m"});
        ChildProcess drainer(ProgramDir() / "inbox_drainer", {});
        const std::u16string& word = words[round % 2];
        std::u16string answer = Command(word);
        EXPECT_TRUE(answer.ends_with(u"messages)") || answer.ends_with(u"exported successfully.")) << answer.size();
        EXPECT_EQ(drainer.WaitExit(), std::optional<int>(0));
        ASSERT_TRUE(EngineWindowExists());
    }
}

}  // namespace
}  // namespace quilltest
