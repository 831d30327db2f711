// A restore killed part way: the messages it re-created are known to the
// archive as the messages they were restored from, so the next backup
// archives none of them again.
#include "foundation/Settings.h"
#include "platform/device/FileSystem.h"
#include "platform/base/Utf.h"
#include "store/xEntryID.h"
#include "tests/EngineFixture.h"

namespace quilltest {
namespace {

using namespace std::chrono_literals;

class RestoreOnceTest : public EngineTest {
protected:
    std::size_t IndexEntries() {
        std::error_code ignored;
        auto size = std::filesystem::file_size(platform::HostPath(OutputDir() + u"\\smsBackup\\Messages.ndx"), ignored);
        return ignored ? 0 : static_cast<std::size_t>(size) / (LEN_ENTRYID + 8);
    }
    std::size_t InboxCount() {
        ComPtr<IMAPIFolder> folder = ComPtr<IMAPIFolder>::Adopt(store_->OpenFolder(session_, u"SMS/Inbox"));
        ComPtr<IMAPITable> table;
        ULONG rows = 0;
        if (FAILED(folder->GetContentsTable(0, table.Put())) || FAILED(table->GetRowCount(0, &rows))) return 0;
        return rows;
    }
};

TEST_F(RestoreOnceTest, ARestoreKilledPartWayLeavesNoMessageToBeArchivedAgain) {
    // Fewer than the probes' messages; enough for the kills to land mid-run.
    constexpr int kMessages = 1500;
    AddMessages(u"SMS/Inbox", kMessages,
                [](int i) { return TestMessage{u"111", u"m" + platform::FromUtf8(std::to_string(i))}; });
    StartEngineProcess();
    EXPECT_EQ(Command(u"BACKUP_ALL"), u"Message backup was successfull. (1500 messages)");
    StopEngines();
    ChildProcess drainer(ProgramDir() / "inbox_drainer", {});
    ASSERT_EQ(drainer.WaitExit(60s), std::optional<int>(0));
    ASSERT_EQ(InboxCount(), 0u);

    EXPECT_EQ(KillCommandPartWay("RESTORE_EXTRA", kMessages, [&] { return InboxCount(); }), 3);
    StartEngineProcess();
    EXPECT_TRUE(Command(u"RESTORE_EXTRA").starts_with(u"Message restore was successfull. ("));
    EXPECT_EQ(InboxCount(), static_cast<std::size_t>(kMessages));
    EXPECT_EQ(Command(u"BACKUP_ALL"), u"Message backup was successfull. (0 messages)");
    EXPECT_EQ(IndexEntries(), static_cast<std::size_t>(kMessages));
}

}  // namespace
}  // namespace quilltest
