// Work a program does later, kept on the device so that it survives the
// program: "schedule.db" beside the other device databases (SQLite, WAL).
//
// A job is a row the program reads back as it wrote it: its own word for
// what the job is, when it falls due and when it ends at the latest (by
// Clock.h), a counter, three texts and a binary key. A stamp is a named time
// ("when did this last happen"). Every write is committed when it is made and
// is visible to every process of the device at once; several processes may
// hold the database open together.
//
// The schedule keeps itself in service. A file that is no database or a
// damaged one is set aside beside it as "schedule.db.damaged-YYYYMMDDTHHMMSSZ"
// (its journal with it) and a new, empty schedule is made; the opener learns
// where it went (SetAside) to tell the user. A file that was removed or
// replaced while open (a user deleted it, another program set it aside) is
// left for the current file at the next call, so no program writes into a
// file that the others no longer see. Setting aside and making anew happen
// under the named lock "schedule", so two programs that meet the same
// damage set it aside once.
//
// Failure injection names: "ScheduleDatabase::Open", "ScheduleDatabase::AddJob",
// "ScheduleDatabase::UpdateJob", "ScheduleDatabase::RemoveJob",
// "ScheduleDatabase::ReadJobs", "ScheduleDatabase::ReadStamp",
// "ScheduleDatabase::WriteStamp".
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device/SqliteDatabase.h"
#include "platform/base/WinTypes.h"

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

namespace platform {

struct ScheduledJob {
    std::int64_t id = 0;       // given by AddJob
    std::u16string kind;       // the owner's word for what the job is
    std::int64_t dueMs = 0;    // when it falls due
    std::int64_t untilMs = 0;  // when it ends at the latest; 0 for never
    std::int64_t count = 0;    // the owner's counter
    std::u16string text1;
    std::u16string text2;
    std::u16string text3;
    std::vector<BYTE> key;
};

class ScheduleDatabase {
public:
    ScheduleDatabase() = default;
    ~ScheduleDatabase();
    ScheduleDatabase(const ScheduleDatabase&) = delete;
    ScheduleDatabase& operator=(const ScheduleDatabase&) = delete;

    // Opens (creating) the device's schedule, setting a damaged one aside.
    // With `check`, the whole file is checked first (SQLite's quick_check,
    // which reads every page: for a program's start, not for every use), so
    // damage deep inside is found too. False when it cannot be opened or
    // made anew.
    bool Open(bool check = false);
    bool IsOpen() const { return db_.IsOpen(); }

    // Where the last Open set a damaged schedule aside; nothing when it did
    // not.
    const std::optional<std::filesystem::path>& SetAside() const { return setAside_; }

    // The damaged schedules set aside on the device so far, oldest first.
    static std::vector<std::filesystem::path> SetAsideFiles();

    // Adds `job` (its id is ignored); returns the new job's id, 0 on failure.
    std::int64_t AddJob(const ScheduledJob& job);

    // Writes every field of the job with `job.id`. False on failure or when
    // there is no such job.
    bool UpdateJob(const ScheduledJob& job);

    // Removes the job with `id`. False on failure; a job that is not there is
    // no failure.
    bool RemoveJob(std::int64_t id);

    // The jobs due at `dueByMs` or before, the earliest due first (equal
    // times in the order added), at most `limit` of them; nothing on
    // failure. Without arguments: every job.
    std::optional<std::vector<ScheduledJob>> ReadJobs(
        std::int64_t dueByMs = std::numeric_limits<std::int64_t>::max(),
        std::size_t limit = std::numeric_limits<std::size_t>::max());

    // The jobs of `kind` whose key is `key`, in due order; nothing on failure
    // (failure injection name "ScheduleDatabase::ReadJobs").
    std::optional<std::vector<ScheduledJob>> ReadJobsWithKey(std::u16string_view kind, std::span<const BYTE> key);

    // The stamp `name` into `*milliseconds`; false when it is not set or on
    // failure (`*failed` set when given).
    bool ReadStamp(std::u16string_view name, std::int64_t* milliseconds, bool* failed = nullptr);

    // Sets the stamp `name`. False on failure.
    bool WriteStamp(std::u16string_view name, std::int64_t milliseconds);

private:
    // Opens the file once more when the one open is no longer the device's
    // schedule. False when no schedule is open afterwards.
    bool Current();
    bool OpenFile(bool check);
    // Whether the file open is still the one by the schedule's name.
    bool IsCurrentFile() const;
    // Closes; a file no longer by the schedule's name without removing the
    // journals by that name.
    void Close();
    std::optional<std::vector<ScheduledJob>> ReadRows(SqliteStatement& statement);
    // The statement of `sql` in `kept`, prepared at its first use on the open
    // file and kept for the next, ready for this use.
    SqliteStatement& Kept(SqliteStatement& kept, const char* sql);

    SqliteDatabase db_;
    // The statements of the open file: the engine asks the schedule about
    // every store event, and preparing a statement costs more than running it.
    struct Statements {
        SqliteStatement addJob, updateJob, removeJob, readJobs, readJobsWithKey, readStamp, writeStamp;
    };
    std::unique_ptr<Statements> statements_;
    dev_t device_ = 0;      // the file open, to see whether it is still the schedule
    ino_t inode_ = 0;
    std::optional<std::filesystem::path> setAside_;
};

}  // namespace platform

#pragma GCC visibility pop
