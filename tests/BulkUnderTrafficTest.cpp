// Bulk commands while other programs change the store they walk.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/Settings.h"
#include "platform/device/FileSystem.h"
#include "platform/base/Utf.h"
#include "tests/EngineFixture.h"

namespace quilltest {
namespace {

class BulkUnderTrafficTest : public EngineTest {};

// The number of messages a bulk command's answer reports.
int CountIn(std::u16string_view answer) {
    int count = 0;
    for (char16_t c : answer) {
        if (c >= u'0' && c <= u'9') count = count * 10 + (c - u'0');
    }
    return count;
}

// A transport takes inbox messages over (deletes them) while BACKUP_ALL and
// EXPORT_ALL walk the inbox: a message gone before the walk opens it is
// passed over, and the command ends with its answer.
TEST_F(BulkUnderTrafficTest, MessagesDeletedDuringAWalkArePassedOver) {
    StartEngineProcess();
    constexpr int kRounds = 8;
    constexpr int kMessages = 150;
    struct Walk {
        std::u16string word;
        // The index that grows with each message the walk writes.
        std::filesystem::path index;
        int passingOver = 0;
    };
    Walk walks[] = {{u"BACKUP_ALL", platform::HostPath(OutputDir() + u"\\smsBackup\\Messages.ndx")},
                    {u"EXPORT_ALL", platform::HostPath(OutputDir() + u"\\smsExport\\Messages.ndx")}};
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        Walk& walk = walks[round % 2];
        for (int i = 0; i < kMessages; ++i) AddMessage(u"SMS/Inbox", {u"111", u"m"});
        // The drainer starts once the walk has written its first message, so
        // every message was in the table the walk read: each one the walk
        // does not count was deleted before it came to it.
        std::error_code missing;
        std::uintmax_t indexSize = std::filesystem::file_size(walk.index, missing);
        ChildProcess drainer(ProgramDir() / "inbox_drainer",
                             {"--after", walk.index.string(), std::to_string(missing ? 0 : indexSize)});
        std::u16string answer = Command(walk.word);
        EXPECT_TRUE(answer.ends_with(u"messages)") || answer.ends_with(u"exported successfully.")) << answer.size();
        if (CountIn(answer) < kMessages) ++walk.passingOver;
        EXPECT_EQ(drainer.WaitExit(), std::optional<int>(0));
        ASSERT_TRUE(EngineWindowExists());
    }
    // Both walks did pass deleted messages over.
    for (const Walk& walk : walks) EXPECT_GT(walk.passingOver, 0) << platform::ToUtf8(walk.word);
}

}  // namespace
}  // namespace quilltest
