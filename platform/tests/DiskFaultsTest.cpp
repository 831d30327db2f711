// The disk operations below the platform's calls: what counts as one, under
// which names, and what a failed one leaves behind.
#include <cstdio>
#include <string>

#include "platform/base/FailureInjection.h"
#include "platform/device/FileSystem.h"
#include "platform/device/SqliteDatabase.h"
#include "testsupport/TestDevice.h"

namespace {

class DiskFaultsTest : public quilltest::DeviceTest {};

// Writes `text` to a temporary and puts it in place of `path`; true when
// every step succeeded.
bool Replace(std::u16string_view path, const std::string& text) {
    std::u16string temporary = std::u16string(path) + u".tmp";
    std::FILE* file = _wfopen(temporary, u"wb");
    if (file == nullptr) return false;
    bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose comes first in the && so that the file is closed even after a short fwrite. The text
    // is buffered, so a failing disk write may show only here and not in fwrite's count.
    written = std::fclose(file) == 0 && written;
    // After a failed write the rename is not tried and the temporary stays; the next Replace of
    // the same path opens it with wb, which empties it.
    return written && ReplaceFileAtomically(temporary, path);
}

std::string Read(std::u16string_view path) {
    std::FILE* file = _wfopen(path, u"rb");
    if (file == nullptr) return "<missing>";
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
    std::fclose(file);
    return text;
}

TEST_F(DiskFaultsTest, OperationsCountByKindAndTogetherOnlyWhileARuleIsSet) {
    ASSERT_TRUE(Replace(u"\\list.txt", "old"));
    EXPECT_EQ(platform::CallCount("DiskOperation"), 0u);

    // The rule names a call that is not made here, so nothing fails; it only starts the counting.
    // The three characters then cost one write, one sync and one rename, three operations
    // together.
    platform::FailCall("SomeOtherCall");
    ASSERT_TRUE(Replace(u"\\list.txt", "new"));
    EXPECT_EQ(platform::CallCount("DiskWrite"), 1u);
    EXPECT_EQ(platform::CallCount("DiskSync"), 1u);
    EXPECT_EQ(platform::CallCount("DiskRename"), 1u);
    EXPECT_EQ(platform::CallCount("DiskOperation"), 3u);
    EXPECT_EQ(Read(u"\\list.txt"), "new");
}

TEST_F(DiskFaultsTest, AFailedOperationOfEachKindLeavesTheReplacedFileAsItWas) {
    for (const char* kind : {"DiskWrite", "DiskSync", "DiskRename"}) {
        SCOPED_TRACE(kind);
        ASSERT_TRUE(Replace(u"\\list.txt", "old"));
        platform::FailCall(kind);
        EXPECT_FALSE(Replace(u"\\list.txt", "a new text long enough to be written in part"));
        EXPECT_EQ(Read(u"\\list.txt"), "old");
        platform::ClearFailures();
    }
}

TEST_F(DiskFaultsTest, SqliteWritesAndReadsFailThroughThePlatformsFiles) {
    platform::SqliteDatabase db;
    ASSERT_TRUE(db.Open(device_.Root() / "test.db", "CREATE TABLE IF NOT EXISTS t(x);"));
    ASSERT_TRUE(db.Execute("INSERT INTO t VALUES(1)"));
    // Fails every write from here to ClearFailures, so that a second try cannot get through
    // either.
    platform::FailCall("DiskWrite", 0, platform::kForever);
    EXPECT_FALSE(db.Execute("INSERT INTO t VALUES(2)"));
    EXPECT_GT(platform::CallCount("DiskOperation"), 0u);
    platform::ClearFailures();

    // A new connection has read nothing yet: its read fails, and says so.
    db.Close();
    ASSERT_TRUE(db.Open(device_.Root() / "test.db", "CREATE TABLE IF NOT EXISTS t(x);"));
    platform::FailCall("DiskRead", 0, platform::kForever);
    platform::SqliteStatement count = db.Prepare("SELECT count(*) FROM t");
    // count(*) gives one row even for an empty table, so a false Step means an error here, which
    // Failed confirms.
    EXPECT_FALSE(count.Step());
    EXPECT_TRUE(count.Failed());
    // Reads are not part of the joint count, so the failed one leaves it at 0.
    EXPECT_EQ(platform::CallCount("DiskOperation"), 0u);
    platform::ClearFailures();
    count.Reset();
    ASSERT_TRUE(count.Step());
    // One row: the INSERT of 2 that failed left nothing behind.
    EXPECT_EQ(count.Int(0), 1);
}

}  // namespace
