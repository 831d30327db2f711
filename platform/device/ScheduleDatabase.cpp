#include "platform/device/ScheduleDatabase.h"

#include "platform/device/Device.h"
#include "platform/base/FailureInjection.h"

namespace platform {
namespace {

constexpr char kSchema[] =
    "CREATE TABLE IF NOT EXISTS jobs (id INTEGER PRIMARY KEY AUTOINCREMENT, kind TEXT NOT NULL,"
    " due INTEGER NOT NULL, until INTEGER NOT NULL, count INTEGER NOT NULL,"
    " text1 TEXT NOT NULL, text2 TEXT NOT NULL, text3 TEXT NOT NULL, key BLOB);"
    "CREATE TABLE IF NOT EXISTS stamps (name TEXT PRIMARY KEY, at INTEGER NOT NULL);";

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

}  // namespace

bool ScheduleDatabase::Open() {
    if (ShouldFail("ScheduleDatabase::Open")) return false;
    return db_.Open(DeviceRoot() / "schedule.db", kSchema);
}

std::int64_t ScheduleDatabase::AddJob(const ScheduledJob& job) {
    if (!db_.IsOpen() || ShouldFail("ScheduleDatabase::AddJob")) return 0;
    SqliteStatement statement = db_.Prepare(
        "INSERT INTO jobs (kind, due, until, count, text1, text2, text3, key) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    BindFields(statement, job);
    return statement.Run() ? db_.LastInsertRowId() : 0;
}

bool ScheduleDatabase::UpdateJob(const ScheduledJob& job) {
    if (!db_.IsOpen() || ShouldFail("ScheduleDatabase::UpdateJob")) return false;
    SqliteStatement statement = db_.Prepare(
        "UPDATE jobs SET kind = ?, due = ?, until = ?, count = ?, text1 = ?, text2 = ?, text3 = ?, key = ?"
        " WHERE id = ?");
    BindFields(statement, job);
    statement.Bind(9, job.id);
    return statement.Run() && db_.Changes() == 1;
}

bool ScheduleDatabase::RemoveJob(std::int64_t id) {
    if (!db_.IsOpen() || ShouldFail("ScheduleDatabase::RemoveJob")) return false;
    SqliteStatement statement = db_.Prepare("DELETE FROM jobs WHERE id = ?");
    statement.Bind(1, id);
    return statement.Run();
}

std::optional<std::vector<ScheduledJob>> ScheduleDatabase::ReadJobs() {
    if (!db_.IsOpen() || ShouldFail("ScheduleDatabase::ReadJobs")) return std::nullopt;
    SqliteStatement statement =
        db_.Prepare("SELECT id, kind, due, until, count, text1, text2, text3, key FROM jobs ORDER BY due, id");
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
    if (statement.Failed()) return std::nullopt;
    return jobs;
}

bool ScheduleDatabase::ReadStamp(std::u16string_view name, std::int64_t* milliseconds, bool* failed) {
    if (failed != nullptr) *failed = false;
    if (!db_.IsOpen() || ShouldFail("ScheduleDatabase::ReadStamp")) {
        if (failed != nullptr) *failed = true;
        return false;
    }
    SqliteStatement statement = db_.Prepare("SELECT at FROM stamps WHERE name = ?");
    statement.Bind(1, name);
    if (statement.Step()) {
        *milliseconds = statement.Int(0);
        return true;
    }
    if (failed != nullptr) *failed = statement.Failed();
    return false;
}

bool ScheduleDatabase::WriteStamp(std::u16string_view name, std::int64_t milliseconds) {
    if (!db_.IsOpen() || ShouldFail("ScheduleDatabase::WriteStamp")) return false;
    SqliteStatement statement = db_.Prepare("INSERT OR REPLACE INTO stamps (name, at) VALUES (?, ?)");
    statement.Bind(1, name).Bind(2, milliseconds);
    return statement.Run();
}

}  // namespace platform
