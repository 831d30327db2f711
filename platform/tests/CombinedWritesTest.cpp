// The combined writes below the platform's databases: a commit is in the file
// when it returns, for another program and after a crash, and a write that
// the disk refuses fails the commit.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "platform/device/SqliteDatabase.h"
#include "testsupport/TestDevice.h"

namespace {

constexpr char kSchema[] = "CREATE TABLE IF NOT EXISTS t(v BLOB NOT NULL);";

// One transaction of `rows` rows of 900 bytes: a page each, several of the
// combined writes' largest pieces together.
bool AddRows(platform::SqliteDatabase& db, int rows) {
    return db.Execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                      std::to_string(rows) + ") INSERT INTO t(v) SELECT randomblob(900) FROM n");
}

std::int64_t Number(platform::SqliteDatabase& db, const char* sql) {
    platform::SqliteStatement read = db.Prepare(sql);
    return read.Step() ? read.Int(0) : -1;
}

std::string IntegrityOf(platform::SqliteDatabase& db) {
    platform::SqliteStatement check = db.Prepare("PRAGMA integrity_check");
    return check.Step() ? check.Text(0) : "<no answer>";
}

class CombinedWritesTest : public quilltest::DeviceTest {
protected:
    std::filesystem::path File() const { return device_.Root() / "combined.db"; }

    // The rows a new connection finds whole, after an integrity check.
    std::int64_t WholeRows() {
        platform::SqliteDatabase db;
        if (!db.Open(File(), kSchema)) return -1;
        EXPECT_EQ(IntegrityOf(db), "ok");
        return Number(db, "SELECT count(*) FROM t WHERE length(v) = 900");
    }

    // Runs `work` on a connection of a child process that then ends with
    // _exit, its connection still open, as a program that crashes; returns
    // the child's exit code (work's, 9 when the database does not open).
    template <class Work>
    int InDyingProcess(Work&& work) {
        pid_t child = ::fork();
        if (child == 0) {
            auto* db = new platform::SqliteDatabase;
            ::_exit(db->Open(File(), kSchema) ? work(*db) : 9);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(CombinedWritesTest, AnotherProgramReadsACommitWholeTheMomentItReturns) {
    int ready[2];
    int done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::SqliteDatabase db;
        char byte = db.Open(File(), kSchema) && AddRows(db, 300) ? 'y' : 'n';
        (void)::write(ready[1], &byte, 1);
        // Still open while the parent reads: it reads through the writer's
        // WAL index, not a recovery of the log.
        (void)::read(done[0], &byte, 1);
        ::_exit(0);
    }
    char committed = 0;
    ASSERT_EQ(::read(ready[0], &committed, 1), 1);
    EXPECT_EQ(committed, 'y');
    EXPECT_EQ(WholeRows(), 300);
    (void)::write(done[1], "x", 1);
    ::waitpid(child, nullptr, 0);
    for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
}

TEST_F(CombinedWritesTest, CommitsAndACheckpointSurviveAProgramThatDiesWithoutClosing) {
    int code = InDyingProcess([](platform::SqliteDatabase& db) {
        if (!AddRows(db, 300)) return 1;
        // Copied into the database and the log started over from its
        // beginning: the next commit writes the log's header again.
        if (Number(db, "PRAGMA wal_checkpoint(TRUNCATE)") != 0) return 2;
        return AddRows(db, 300) && AddRows(db, 1) ? 0 : 3;
    });
    ASSERT_EQ(code, 0);
    EXPECT_EQ(WholeRows(), 601);
}

TEST_F(CombinedWritesTest, ACommitThatTheDiskCannotTakeFailsAndLeavesTheRowsBefore) {
    int code = InDyingProcess([](platform::SqliteDatabase& db) {
        if (!AddRows(db, 10)) return 1;
        // Files may not grow past 64 KiB from now on: the commit's later
        // pieces are refused by the system.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{64 * 1024, 64 * 1024};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        return AddRows(db, 300) ? 3 : 0;
    });
    ASSERT_EQ(code, 0) << "1: no set-up, 2: no limit, 3: the commit was reported kept";
    EXPECT_EQ(WholeRows(), 10);
}

}  // namespace
