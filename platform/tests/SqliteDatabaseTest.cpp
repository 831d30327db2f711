/*
 * Checks what opening a SQLite file with a schema script does to the file: when the script runs,
 * which page size and journal mode result, and how opens are counted. It also checks when a
 * deferred statement is compiled. Tests that open the same file twice let the first connection go
 * out of scope, so whatever the second one sees was read back from disk.
 */
#include "platform/device/SqliteDatabase.h"

#include <gtest/gtest.h>

#include "platform/device/Device.h"
#include "testsupport/TestDevice.h"

namespace {

class SqliteDatabaseTest : public quilltest::DeviceTest {
protected:
    std::filesystem::path File() const { return platform::DeviceRoot() / "test.db"; }

    // The catalogue query yields one row or none, so the result of Step is the answer. SQLite
    // numbers bound parameters from 1.
    static bool HasTable(platform::SqliteDatabase& db, const char* name) {
        platform::SqliteStatement find = db.Prepare("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?1");
        find.Bind(1, std::string_view(name));
        return find.Step();
    }
};

constexpr char kSchema[] = "CREATE TABLE IF NOT EXISTS a(x);";
// Repeats the first table, so running it on a file that already holds a relies on IF NOT EXISTS.
constexpr char kGrownSchema[] = "CREATE TABLE IF NOT EXISTS a(x); CREATE TABLE IF NOT EXISTS b(y);";

TEST_F(SqliteDatabaseTest, AFileThatHoldsItsSchemaOpensWithoutRunningIt) {
    {
        platform::SqliteDatabase db;
        ASSERT_TRUE(db.Open(File(), kSchema));
        EXPECT_TRUE(HasTable(db, "a"));
        // Dropped behind the schema's back: an open that ran the script
        // would bring the table back.
        ASSERT_TRUE(db.Execute("DROP TABLE a"));
    }
    platform::SqliteDatabase again;
    ASSERT_TRUE(again.Open(File(), kSchema));
    EXPECT_FALSE(HasTable(again, "a"));
    platform::SqliteStatement mode = again.Prepare("PRAGMA journal_mode");
    ASSERT_TRUE(mode.Step());
    // SQLite keeps WAL mode in the file itself, so it holds on an open that skips the script as
    // well.
    EXPECT_EQ(mode.Text(0), "wal");
}

TEST_F(SqliteDatabaseTest, AChangedSchemaRunsOnAFileThatHoldsAnOlderOne) {
    {
        platform::SqliteDatabase db;
        ASSERT_TRUE(db.Open(File(), kSchema));
    }
    platform::SqliteDatabase grown;
    ASSERT_TRUE(grown.Open(File(), kGrownSchema));
    EXPECT_TRUE(HasTable(grown, "b"));
    platform::SqliteStatement version = grown.Prepare("PRAGMA user_version");
    ASSERT_TRUE(version.Step());
    EXPECT_EQ(version.Int(0), platform::SqliteDatabase::SchemaVersion(kGrownSchema));
    // If both scripts gave the same number, the grown one would look already applied and b would
    // not be made.
    EXPECT_NE(platform::SqliteDatabase::SchemaVersion(kSchema), platform::SqliteDatabase::SchemaVersion(kGrownSchema));
}

TEST_F(SqliteDatabaseTest, ADeferredStatementPreparesAtItsFirstUse) {
    platform::SqliteDatabase db;
    ASSERT_TRUE(db.Open(File(), kSchema));
    // Made before the table it reads exists: preparing now would fail.
    platform::SqliteStatement read = db.Statement("SELECT y FROM later");
    platform::SqliteStatement broken = db.Statement("SELECT FROM nothing");
    ASSERT_TRUE(db.Execute("CREATE TABLE later(y); INSERT INTO later VALUES(7)"));
    EXPECT_TRUE(read.Valid());
    ASSERT_TRUE(read.Step());
    EXPECT_EQ(read.Int(0), 7);

    // Nothing has been compiled yet, so the bad SQL still counts as valid. Step makes the attempt,
    // and its failure turns Valid false for good measure before Run.
    EXPECT_TRUE(broken.Valid());
    EXPECT_FALSE(broken.Step());
    EXPECT_TRUE(broken.Failed());
    EXPECT_FALSE(broken.Valid());
    EXPECT_FALSE(broken.Run());
}

// The page size is the new file's; a file made with another keeps its own.
TEST_F(SqliteDatabaseTest, APageSizeIsGivenToANewFileOnly) {
    auto pageSize = [](platform::SqliteDatabase& db) {
        platform::SqliteStatement size = db.Prepare("PRAGMA page_size");
        // No page size is negative, so -1 marks a failed query.
        return size.Step() ? size.Int(0) : -1;
    };
    {
        platform::SqliteDatabase db;
        ASSERT_TRUE(db.Open(File(), kSchema, 1024));
        EXPECT_EQ(pageSize(db), 1024);
    }
    platform::SqliteDatabase again;
    // The script has changed, so it runs and makes b, yet the 8192 asked for does not replace the
    // 1024 set at creation.
    ASSERT_TRUE(again.Open(File(), kGrownSchema, 8192));
    EXPECT_EQ(pageSize(again), 1024);
    EXPECT_TRUE(HasTable(again, "b"));
    platform::SqliteDatabase other;
    ASSERT_TRUE(other.Open(File().parent_path() / "other.db", kSchema));
    EXPECT_EQ(pageSize(other), 4096);
}

TEST_F(SqliteDatabaseTest, OpensAreCountedPerFile) {
    int before = platform::SqliteDatabase::OpenCount(File());
    {
        platform::SqliteDatabase db;
        ASSERT_TRUE(db.Open(File(), kSchema));
    }
    platform::SqliteDatabase db;
    // Another spelling of the same path must add to the same count. Closing the first connection
    // does not lower it, hence before + 2.
    ASSERT_TRUE(db.Open(File().parent_path() / "." / "test.db", kSchema));
    EXPECT_EQ(platform::SqliteDatabase::OpenCount(File()), before + 2);
}

}  // namespace
