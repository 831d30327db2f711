// The device's schedule of later work and the clock it runs by.
#include "platform/device/ScheduleDatabase.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/base/Clock.h"
#include "platform/base/FailureInjection.h"
#include "platform/device/Device.h"
#include "testsupport/TestDevice.h"

namespace {

class ScheduleTest : public quilltest::DeviceTest {};

// Fills the other fields with fixed values, so a test can build the same job again and compare
// field by field. A due time of 100, for example, gives untilMs 110. The id is left alone, since
// AddJob hands it out.
platform::ScheduledJob Job(std::u16string kind, std::int64_t due, std::u16string text = u"") {
    platform::ScheduledJob job;
    job.kind = std::move(kind);
    job.dueMs = due;
    job.untilMs = due + 10;
    job.count = 3;
    job.text1 = std::move(text);
    // The line break and the ä here, and the zero byte and 0xFF in the key below, would come back
    // changed if a value were cut at a zero or squeezed into a narrower encoding.
    job.text2 = u"Zweite Zeile\nmit Umlaut ä";
    job.key = {0, 1, 2, 0xFF};
    return job;
}

TEST_F(ScheduleTest, JobsOutliveTheirDatabaseInDueOrder) {
    std::int64_t late = 0, early = 0, tie = 0;
    {
        // The inner scope destroys this database before the next one opens, so the jobs read below
        // can come only from what was stored.
        platform::ScheduleDatabase schedule;
        ASSERT_TRUE(schedule.Open());
        late = schedule.AddJob(Job(u"reply", 300, u"late"));
        early = schedule.AddJob(Job(u"tone", 100, u"early"));
        tie = schedule.AddJob(Job(u"reply", 300, u"tie"));
        // AddJob returns the new job's id, and 0 stands for failure, so three nonzero ids mean
        // three stored jobs.
        ASSERT_TRUE(late && early && tie);
    }
    platform::ScheduleDatabase reopened;
    ASSERT_TRUE(reopened.Open());
    std::vector<platform::ScheduledJob> jobs = reopened.ReadJobs().value();
    ASSERT_EQ(jobs.size(), 3u);
    // Order is by due time, then by the order of adding: 100 comes first although it was added
    // second, and of the two jobs due at 300 the one added first leads.
    EXPECT_EQ(jobs[0].id, early);
    EXPECT_EQ(jobs[1].id, late);
    EXPECT_EQ(jobs[2].id, tie);
    platform::ScheduledJob expected = Job(u"tone", 100, u"early");
    EXPECT_EQ(jobs[0].kind, expected.kind);
    EXPECT_EQ(jobs[0].untilMs, expected.untilMs);
    EXPECT_EQ(jobs[0].count, expected.count);
    EXPECT_EQ(jobs[0].text1, expected.text1);
    EXPECT_EQ(jobs[0].text2, expected.text2);
    EXPECT_EQ(jobs[0].key, expected.key);

    // Moving this job from 300 to 50 must also move it from last place to first, ahead of the one
    // due at 100. The count of 0 has to be stored as a real value.
    jobs[2].dueMs = 50;
    jobs[2].count = 0;
    ASSERT_TRUE(reopened.UpdateJob(jobs[2]));
    ASSERT_TRUE(reopened.RemoveJob(late));
    ASSERT_TRUE(reopened.RemoveJob(late));  // gone already: no failure
    jobs = reopened.ReadJobs().value();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].id, tie);
    EXPECT_EQ(jobs[0].count, 0);
    // Unlike RemoveJob, which accepts an id that is already gone, UpdateJob must report that it
    // found no job to change.
    platform::ScheduledJob missing = jobs[0];
    missing.id = late;
    EXPECT_FALSE(reopened.UpdateJob(missing));
}

TEST_F(ScheduleTest, StampsAreNamedTimes) {
    platform::ScheduleDatabase schedule;
    ASSERT_TRUE(schedule.Open());
    // Both variables start with values the call could not leave by accident: a stamp never written
    // must set failed to false, yet leave the time at 7.
    std::int64_t at = 7;
    bool failed = true;
    EXPECT_FALSE(schedule.ReadStamp(u"served", &at, &failed));
    EXPECT_FALSE(failed);
    EXPECT_EQ(at, 7);
    ASSERT_TRUE(schedule.WriteStamp(u"served", 100));
    // A second write under the same name replaces the first, so 200 is read back and not 100.
    ASSERT_TRUE(schedule.WriteStamp(u"served", 200));
    ASSERT_TRUE(schedule.ReadStamp(u"served", &at));
    EXPECT_EQ(at, 200);
}

TEST_F(ScheduleTest, EveryCallFailsOnDemand) {
    platform::ScheduleDatabase schedule;
    // An injected failure is used up by one call: this Open fails and the next one succeeds. Each
    // FailCall below therefore stands directly before the call it is meant for.
    platform::FailCall("ScheduleDatabase::Open");
    EXPECT_FALSE(schedule.Open());
    ASSERT_TRUE(schedule.Open());
    std::int64_t id = schedule.AddJob(Job(u"reply", 1));
    // The due time differs from the stored job's, 2 instead of 1, so an add or update that took
    // effect despite its reported failure would show in the last checks.
    platform::ScheduledJob job = Job(u"reply", 2);
    job.id = id;
    platform::FailCall("ScheduleDatabase::AddJob");
    EXPECT_EQ(schedule.AddJob(job), 0);
    platform::FailCall("ScheduleDatabase::UpdateJob");
    EXPECT_FALSE(schedule.UpdateJob(job));
    platform::FailCall("ScheduleDatabase::RemoveJob");
    EXPECT_FALSE(schedule.RemoveJob(id));
    platform::FailCall("ScheduleDatabase::ReadJobs");
    EXPECT_FALSE(schedule.ReadJobs());
    platform::FailCall("ScheduleDatabase::WriteStamp");
    EXPECT_FALSE(schedule.WriteStamp(u"x", 1));
    platform::FailCall("ScheduleDatabase::ReadStamp");
    std::int64_t at = 0;
    // ReadStamp returns false both for a missing stamp and for a failed read. The stamp x was
    // never stored, so this flag alone tells the two apart.
    bool failed = false;
    EXPECT_FALSE(schedule.ReadStamp(u"x", &at, &failed));
    EXPECT_TRUE(failed);
    // Nothing failed for real: the one job is still there, unchanged.
    std::vector<platform::ScheduledJob> jobs = schedule.ReadJobs().value();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].dueMs, 1);
}

TEST_F(ScheduleTest, DueJobsAreReadAPageAtATime) {
    platform::ScheduleDatabase schedule;
    ASSERT_TRUE(schedule.Open());
    for (int due : {30, 10, 20, 10, 40}) ASSERT_NE(schedule.AddJob(Job(u"reply", due)), 0);
    // The first argument is the latest due time, itself included, and the second the most jobs to
    // return. Up to 30 there are 10, 10, 20 and 30, and a page of two takes both tens, the lower
    // id first.
    std::vector<platform::ScheduledJob> page = schedule.ReadJobs(30, 2).value();
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(page[0].dueMs, 10);
    EXPECT_EQ(page[1].dueMs, 10);
    EXPECT_LT(page[0].id, page[1].id);
    // Without a limit all four jobs due by 30 are returned and the one at 40 is left out. A bound
    // of 9 lies below the earliest job and gives an empty list, not a failure.
    EXPECT_EQ(schedule.ReadJobs(30).value().size(), 4u);
    EXPECT_TRUE(schedule.ReadJobs(9).value().empty());

    platform::ScheduledJob keyed = Job(u"tone", 50);
    keyed.key = {9, 9};
    ASSERT_NE(schedule.AddJob(keyed), 0);
    // Kind and key must both match, and the key as a whole: the same key under another kind finds
    // nothing, nor does {9}, which is merely the start of {9, 9}.
    EXPECT_EQ(schedule.ReadJobsWithKey(u"tone", keyed.key).value().size(), 1u);
    EXPECT_TRUE(schedule.ReadJobsWithKey(u"reply", keyed.key).value().empty());
    EXPECT_TRUE(schedule.ReadJobsWithKey(u"tone", std::vector<BYTE>{9}).value().empty());
}

std::filesystem::path ScheduleFile() { return platform::DeviceRoot() / "schedule.db"; }

// A program that holds the schedule open while a user removes the file
// writes where every other program reads, not into the removed file.
TEST_F(ScheduleTest, ARemovedScheduleIsMadeAnewForEveryProgram) {
    platform::ScheduleDatabase holder;
    ASSERT_TRUE(holder.Open());
    ASSERT_NE(holder.AddJob(Job(u"reply", 1)), 0);
    // Held by pointer so that it can be closed at a chosen moment below, while the other
    // connections stay open. It makes no call after the removal.
    auto stale = std::make_unique<platform::ScheduleDatabase>();
    ASSERT_TRUE(stale->Open());
    ASSERT_TRUE(std::filesystem::remove(ScheduleFile()));

    platform::ScheduleDatabase other;
    ASSERT_TRUE(other.Open());
    // The holder's job went with the removed file, so the new schedule starts empty.
    EXPECT_TRUE(other.ReadJobs().value().empty());
    ASSERT_TRUE(holder.WriteStamp(u"after", 5));
    std::int64_t at = 0;
    EXPECT_TRUE(other.ReadStamp(u"after", &at));
    EXPECT_EQ(at, 5);
    ASSERT_TRUE(other.WriteStamp(u"back", 6));
    EXPECT_TRUE(holder.ReadStamp(u"back", &at));
    EXPECT_EQ(at, 6);
    // A removed file is not a damaged one: a new schedule is made, but nothing is set aside.
    EXPECT_FALSE(other.SetAside());
    // The last connection to the removed file closes: the new file's
    // journal, which holds those writes, stays.
    stale.reset();
    platform::ScheduleDatabase fresh;
    ASSERT_TRUE(fresh.Open());
    EXPECT_TRUE(fresh.ReadStamp(u"back", &at));
    EXPECT_TRUE(fresh.ReadStamp(u"after", &at));
}

void Overwrite(const std::filesystem::path& file, std::uintmax_t offset, const std::string& bytes) {
    // Opening for reading as well as writing keeps the existing content; writing alone would empty
    // the file first. The size stays the same as long as the bytes fall inside the file.
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(static_cast<std::streamoff>(offset));
    out << bytes;
}

// Damage at the file's start is found by every open; damage inside only
// by an open that checks the whole file. Either way the damaged file is
// kept beside a new, working schedule.
TEST_F(ScheduleTest, ADamagedScheduleIsSetAsideAndMadeAnew) {
    struct Damage {
        const char* name;
        std::uintmax_t offset;
        bool check;
    };
    // Both rounds run on the same device, so the file set aside in the first is still there in the
    // second. That is why the files are counted before and after.
    for (const Damage& damage : {Damage{"header", 0, false}, Damage{"inside", 4096, true}}) {
        SCOPED_TRACE(damage.name);
        {
            platform::ScheduleDatabase schedule;
            ASSERT_TRUE(schedule.Open());
            // The jobs must make the file longer than 4608 bytes, or the 512 bytes written at 4096
            // would lengthen it and the size comparison below would fail.
            for (int i = 0; i < 200; ++i) ASSERT_NE(schedule.AddJob(Job(u"reply", i, std::u16string(40, u'x'))), 0);
        }
        std::uintmax_t size = std::filesystem::file_size(ScheduleFile());
        Overwrite(ScheduleFile(), damage.offset, std::string(512, '\x5A'));
        std::vector<std::filesystem::path> before = platform::ScheduleDatabase::SetAsideFiles();

        platform::ScheduleDatabase reopened;
        ASSERT_TRUE(reopened.Open(damage.check));
        ASSERT_TRUE(reopened.SetAside());
        EXPECT_EQ(reopened.SetAside()->parent_path(), platform::DeviceRoot());
        EXPECT_TRUE(reopened.SetAside()->filename().string().starts_with("schedule.db.damaged-"));
        // An equal size shows that the damaged file was kept whole, not cut short or rewritten.
        EXPECT_EQ(std::filesystem::file_size(*reopened.SetAside()), size);
        EXPECT_TRUE(reopened.ReadJobs().value().empty());
        EXPECT_NE(reopened.AddJob(Job(u"reply", 1)), 0);
        std::vector<std::filesystem::path> after = platform::ScheduleDatabase::SetAsideFiles();
        EXPECT_EQ(after.size(), before.size() + 1);

        // The new file is sound: the next open keeps it.
        platform::ScheduleDatabase again;
        ASSERT_TRUE(again.Open(true));
        EXPECT_FALSE(again.SetAside());
        EXPECT_EQ(again.ReadJobs().value().size(), 1u);
        ASSERT_TRUE(again.RemoveJob(again.ReadJobs().value()[0].id));
    }
}

TEST_F(ScheduleTest, TheTestClockIsReadFromItsFile) {
    std::filesystem::path file = device_.Root() / "clock";
    ::setenv(platform::TEST_CLOCK_VARIABLE, file.c_str(), 1);
    std::int64_t real = platform::ClockMs();  // no file yet: the real time
    // A clock that counts milliseconds from 1970 passed this value in September 2020, so neither a
    // zero nor a count of seconds gets through.
    EXPECT_GT(real, 1'600'000'000'000);
    ASSERT_TRUE(platform::WriteTestClock(file, 1'234));
    EXPECT_EQ(platform::ClockMs(), 1'234);
    // Too large for 32 bits, and far ahead of the real time, which the check after the unreadable
    // file relies on.
    ASSERT_TRUE(platform::WriteTestClock(file, 5'000'000'000'000));
    EXPECT_EQ(platform::ClockMs(), 5'000'000'000'000);
    {
        std::FILE* out = std::fopen(file.c_str(), "w");
        std::fputs("soon\n", out);
        std::fclose(out);
    }
    // Text that is not a number gives the real time again. The two bounds rule out both earlier
    // test times: 1'234 is below the first, 5'000'000'000'000 fails the second.
    EXPECT_GE(platform::ClockMs(), real);
    EXPECT_LT(platform::ClockMs(), 5'000'000'000'000);
    ::unsetenv(platform::TEST_CLOCK_VARIABLE);
    EXPECT_GE(platform::ClockMs(), real);
}

}  // namespace

