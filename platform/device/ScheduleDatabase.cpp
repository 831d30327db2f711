/*
 * Keeps jobs and named times as rows of one SQLite file that several processes share. Calls that
 * read or write rows first go through Current(), which compares the open file with the one now by
 * the schedule's name and changes over when they differ. Open() must have succeeded before, since
 * Current() does not open a closed schedule. Prepared statements belong to one connection, so
 * Close() drops them and Current() starts an empty set.
 */
#include "platform/device/ScheduleDatabase.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>

#include "platform/base/Clock.h"
#include "platform/base/FailureInjection.h"
#include "platform/device/Device.h"
#include "platform/device/NamedLock.h"

namespace platform {
namespace {

// A hash of this text is the file's version, so a change to it runs the script again on existing
// files. IF NOT EXISTS leaves a table already there as it is: a column added here would not reach
// it. AUTOINCREMENT keeps a removed job's id from being given out again.
constexpr char kSchema[] =
    "CREATE TABLE IF NOT EXISTS jobs (id INTEGER PRIMARY KEY AUTOINCREMENT, kind TEXT NOT NULL,"
    " due INTEGER NOT NULL, until INTEGER NOT NULL, count INTEGER NOT NULL,"
    " text1 TEXT NOT NULL, text2 TEXT NOT NULL, text3 TEXT NOT NULL, key BLOB);"
    "CREATE TABLE IF NOT EXISTS stamps (name TEXT PRIMARY KEY, at INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS jobs_by_due ON jobs (due, id);"
    "CREATE INDEX IF NOT EXISTS jobs_by_key ON jobs (key);";

// Binds parameters 1 to 8 in the order that the INSERT and the UPDATE share; UpdateJob adds the id
// as 9. An empty key goes in as a zero-length blob, not NULL, so that ReadJobsWithKey can still
// match it with "=".
void BindFields(SqliteStatement& statement, const ScheduledJob& job) {
    statement.Bind(1, std::u16string_view(job.kind))
        .Bind(2, job.dueMs)
        .Bind(3, job.untilMs)
        .Bind(4, job.count)
        .Bind(5, std::u16string_view(job.text1))
        .Bind(6, std::u16string_view(job.text2))
        .Bind(7, std::u16string_view(job.text3))
        .BindBlob(8, job.key.data(), job.key.size());
}

// The name a damaged schedule is set aside under: the time in UTC, and a
// number after it when that name is taken.
std::filesystem::path SetAsideName(const std::filesystem::path& file) {
    std::time_t now = std::chrono::system_clock::to_time_t(SystemTime());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    std::filesystem::path base = file;
    base += std::string(".damaged-") + stamp;
    std::filesystem::path name = base;
    std::error_code error;
    // A rename would replace a file already by that name. Each try starts again from the base, so
    // "...Z" is followed by "...Z-2", then "...Z-3".
    for (int n = 2; std::filesystem::exists(name, error) || error; ++n) {
        name = base;
        name += "-" + std::to_string(n);
    }
    return name;
}

std::filesystem::path Journal(const std::filesystem::path& file, const char* suffix) {
    std::filesystem::path journal = file;
    journal += suffix;
    return journal;
}

// Journals that no schedule file owns any more: a new schedule made under
// their name would read another file's pages out of them.
void RemoveJournals(const std::filesystem::path& file) {
    std::error_code error;
    std::filesystem::remove(Journal(file, "-wal"), error);
    std::filesystem::remove(Journal(file, "-shm"), error);
}

enum class Found { Sound, Damaged, Failed };

// What SQLite's own check of every page says; a check that could not run
// for another reason than damage (the disk, a lock) says nothing.
Found CheckPages(SqliteDatabase& db) {
    SqliteStatement check = db.Prepare("PRAGMA quick_check");
    if (check.Step()) return check.Text(0) == "ok" ? Found::Sound : Found::Damaged;
    // The low byte is the primary code: SQLITE_CORRUPT_INDEX, 779, becomes 779 & 0xFF = 11, which
    // is SQLITE_CORRUPT.
    int error = sqlite3_errcode(db.Handle()) & 0xFF;
    return error == SQLITE_CORRUPT || error == SQLITE_NOTADB ? Found::Damaged : Found::Failed;
}

}  // namespace

bool ScheduleDatabase::Open(bool check) {
    if (ShouldFail("ScheduleDatabase::Open")) return false;
    // Cleared here and not in OpenFile, so a file set aside while Current() reopens is reported
    // too, until the next Open.
    setAside_.reset();
    return OpenFile(check);
}

std::vector<std::filesystem::path> ScheduleDatabase::SetAsideFiles() {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(DeviceRoot(), error)) {
        std::string name = entry.path().filename().string();
        if (name.starts_with("schedule.db.damaged-") && !name.ends_with("-wal")) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Tries an existing file without the lock; if that fails, takes the lock and looks again. The lock
// is held until the return, so a new file is made before another program that waits for it gets
// its turn.
bool ScheduleDatabase::OpenFile(bool check) {
    const std::filesystem::path file = DeviceRoot() / "schedule.db";
    auto open = [&](bool checkAll) {
        if (!db_.Open(file, kSchema)) return db_.OpenFoundDamage() ? Found::Damaged : Found::Failed;
        if (checkAll) {
            Found pages = CheckPages(db_);
            if (pages != Found::Sound) return pages;
        }
        struct stat status {};
        if (::stat(file.c_str(), &status) != 0) return Found::Failed;
        device_ = status.st_dev;
        inode_ = status.st_ino;
        return Found::Sound;
    };
    std::error_code error;
    // Opening creates a missing file, so existence is asked first: making a new schedule belongs
    // under the lock, after the old journals are removed.
    if (std::filesystem::exists(file, error) && open(check) == Found::Sound) return true;
    Close();
    NamedLock lock("schedule");
    if (!lock.Held()) return false;
    if (!std::filesystem::exists(file, error)) {
        if (error) return false;
        RemoveJournals(file);
    } else {
        // Another program may have set it aside or made it anew meanwhile.
        Found found = open(check);
        if (found == Found::Sound) return true;
        Close();
        // A full disk or a busy file is no proof of damage, so the schedule stays where it is with
        // its jobs.
        if (found == Found::Failed) return false;
        std::filesystem::path aside = SetAsideName(file);
        std::filesystem::rename(file, aside, error);
        if (error) return false;
        std::error_code ignored;
        // The WAL can hold committed pages that the main file lacks, and SQLite finds it by the
        // database's name, so it must be renamed alike. The "-shm" file is only an index that
        // SQLite can rebuild from it.
        if (std::filesystem::exists(Journal(file, "-wal"), ignored)) {
            std::filesystem::rename(Journal(file, "-wal"), Journal(aside, "-wal"), ignored);
        }
        RemoveJournals(file);
        setAside_ = aside;
    }
    if (open(false) == Found::Sound) return true;
    Close();
    return false;
}

ScheduleDatabase::~ScheduleDatabase() { Close(); }

// The open connection holds its inode, so a new file cannot get the same number meanwhile. A
// missing name gives false as well.
bool ScheduleDatabase::IsCurrentFile() const {
    struct stat status {};
    const std::filesystem::path file = DeviceRoot() / "schedule.db";
    return ::stat(file.c_str(), &status) == 0 && status.st_dev == device_ && status.st_ino == inode_;
}

// Each slot must go with one SQL text, as `sql` is used only while the slot is not valid. A
// statement that failed to prepare is not valid either, so the next call tries again.
SqliteStatement& ScheduleDatabase::Kept(SqliteStatement& kept, const char* sql) {
    if (!kept.Valid()) kept = db_.Statement(sql);
    kept.Reset();
    return kept;
}

void ScheduleDatabase::Close() {
    // The statements go before the connection they were prepared on.
    statements_.reset();
    if (db_.IsOpen() && !IsCurrentFile()) {
        // The journals by the file's name are another file's by now: the
        // close must not remove them (SQLite removes them when the last
        // connection to a database closes).
        int persist = 1;
        sqlite3_file_control(db_.Handle(), "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    }
    db_.Close();
}

bool ScheduleDatabase::Current() {
    if (!db_.IsOpen()) return false;
    if (!IsCurrentFile()) {
        Close();
        // Skips the check that reads every page. After a failure here the schedule stays closed
        // and later calls fail until Open succeeds.
        if (!OpenFile(false)) return false;
    }
    if (!statements_) statements_ = std::make_unique<Statements>();
    return true;
}

std::int64_t ScheduleDatabase::AddJob(const ScheduledJob& job) {
    if (!Current() || ShouldFail("ScheduleDatabase::AddJob")) return 0;
    SqliteStatement& statement =
        Kept(statements_->addJob,
             "INSERT INTO jobs (kind, due, until, count, text1, text2, text3, key) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    BindFields(statement, job);
    return statement.Run() ? db_.LastInsertRowId() : 0;
}

bool ScheduleDatabase::UpdateJob(const ScheduledJob& job) {
    if (!Current() || ShouldFail("ScheduleDatabase::UpdateJob")) return false;
    SqliteStatement& statement = Kept(
        statements_->updateJob,
        "UPDATE jobs SET kind = ?, due = ?, until = ?, count = ?, text1 = ?, text2 = ?, text3 = ?, key = ?"
        " WHERE id = ?");
    BindFields(statement, job);
    statement.Bind(9, job.id);
    // An UPDATE that matches no row still runs without error; the change count is what shows a
    // missing id.
    return statement.Run() && db_.Changes() == 1;
}

bool ScheduleDatabase::RemoveJob(std::int64_t id) {
    if (!Current() || ShouldFail("ScheduleDatabase::RemoveJob")) return false;
    SqliteStatement& statement = Kept(statements_->removeJob, "DELETE FROM jobs WHERE id = ?");
    statement.Bind(1, id);
    return statement.Run();
}

std::optional<std::vector<ScheduledJob>> ScheduleDatabase::ReadJobs(std::int64_t dueByMs, std::size_t limit) {
    if (!Current() || ShouldFail("ScheduleDatabase::ReadJobs")) return std::nullopt;
    SqliteStatement& statement = Kept(
        statements_->readJobs,
        "SELECT id, kind, due, until, count, text1, text2, text3, key FROM jobs WHERE due <= ? ORDER BY due, id"
        " LIMIT ?");
    // With a 64-bit size_t the default limit, 2^64 - 1, would become -1 in the cast; the minimum
    // makes it 2^63 - 1.
    statement.Bind(1, dueByMs).Bind(2, static_cast<std::int64_t>(std::min<std::size_t>(limit, INT64_MAX)));
    return ReadRows(statement);
}

std::optional<std::vector<ScheduledJob>> ScheduleDatabase::ReadJobsWithKey(std::u16string_view kind,
                                                                           std::span<const BYTE> key) {
    if (!Current() || ShouldFail("ScheduleDatabase::ReadJobs")) return std::nullopt;
    SqliteStatement& statement = Kept(
        statements_->readJobsWithKey,
        "SELECT id, kind, due, until, count, text1, text2, text3, key FROM jobs WHERE key = ? AND kind = ?"
        " ORDER BY due, id");
    statement.BindBlob(1, key.data(), key.size()).Bind(2, kind);
    return ReadRows(statement);
}

// Columns are read by position, so both SELECT lists must keep this order, from id at 0 to key at
// 8.
std::optional<std::vector<ScheduledJob>> ScheduleDatabase::ReadRows(SqliteStatement& statement) {
    std::vector<ScheduledJob> jobs;
    while (statement.Step()) {
        ScheduledJob job;
        job.id = statement.Int(0);
        job.kind = statement.Text16(1);
        job.dueMs = statement.Int(2);
        job.untilMs = statement.Int(3);
        job.count = statement.Int(4);
        job.text1 = statement.Text16(5);
        job.text2 = statement.Text16(6);
        job.text3 = statement.Text16(7);
        std::vector<std::uint8_t> key = statement.Blob(8);
        job.key.assign(key.begin(), key.end());
        jobs.push_back(std::move(job));
    }
    // Asked before Reset, which clears the flag. On an error the rows read so far are dropped, so
    // a partial list is not taken for the whole.
    bool failed = statement.Failed();
    statement.Reset();
    if (failed) return std::nullopt;
    return jobs;
}

bool ScheduleDatabase::ReadStamp(std::u16string_view name, std::int64_t* milliseconds, bool* failed) {
    if (failed != nullptr) *failed = false;
    if (!Current() || ShouldFail("ScheduleDatabase::ReadStamp")) {
        if (failed != nullptr) *failed = true;
        return false;
    }
    SqliteStatement& statement = Kept(statements_->readStamp, "SELECT at FROM stamps WHERE name = ?");
    statement.Bind(1, name);
    bool found = statement.Step();
    // Written only when a row is found, so the caller's value stays as it was otherwise.
    if (found) *milliseconds = statement.Int(0);
    if (!found && failed != nullptr) *failed = statement.Failed();
    // A statement kept at its row would hold its read of the file open.
    statement.Reset();
    return found;
}

bool ScheduleDatabase::WriteStamp(std::u16string_view name, std::int64_t milliseconds) {
    if (!Current() || ShouldFail("ScheduleDatabase::WriteStamp")) return false;
    // The name is the primary key, so REPLACE leaves one row per name, and an earlier time
    // overwrites a later one too.
    SqliteStatement& statement =
        Kept(statements_->writeStamp, "INSERT OR REPLACE INTO stamps (name, at) VALUES (?, ?)");
    statement.Bind(1, name).Bind(2, milliseconds);
    return statement.Run();
}

}  // namespace platform
