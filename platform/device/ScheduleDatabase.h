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
// Failure injection names: "ScheduleDatabase::Open", "ScheduleDatabase::AddJob",
// "ScheduleDatabase::UpdateJob", "ScheduleDatabase::RemoveJob",
// "ScheduleDatabase::ReadJobs", "ScheduleDatabase::ReadStamp",
// "ScheduleDatabase::WriteStamp".
#pragma once

#include <cstdint>
#include <optional>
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
    // Opens (creating) the device's schedule. False when it cannot be opened.
    bool Open();
    bool IsOpen() const { return db_.IsOpen(); }

    // Adds `job` (its id is ignored); returns the new job's id, 0 on failure.
    std::int64_t AddJob(const ScheduledJob& job);

    // Writes every field of the job with `job.id`. False on failure or when
    // there is no such job.
    bool UpdateJob(const ScheduledJob& job);

    // Removes the job with `id`. False on failure; a job that is not there is
    // no failure.
    bool RemoveJob(std::int64_t id);

    // Every job, the earliest due first (equal times in the order added);
    // nothing on failure.
    std::optional<std::vector<ScheduledJob>> ReadJobs();

    // The stamp `name` into `*milliseconds`; false when it is not set or on
    // failure (`*failed` set when given).
    bool ReadStamp(std::u16string_view name, std::int64_t* milliseconds, bool* failed = nullptr);

    // Sets the stamp `name`. False on failure.
    bool WriteStamp(std::u16string_view name, std::int64_t milliseconds);

private:
    SqliteDatabase db_;
};

}  // namespace platform

#pragma GCC visibility pop
