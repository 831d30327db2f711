// The device's schedule of later work and the clock it runs by.
#include "platform/device/ScheduleDatabase.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/base/Clock.h"
#include "platform/base/FailureInjection.h"
#include "testsupport/TestDevice.h"

namespace {

class ScheduleTest : public quilltest::DeviceTest {};

platform::ScheduledJob Job(std::u16string kind, std::int64_t due, std::u16string text = u"") {
    platform::ScheduledJob job;
    job.kind = std::move(kind);
    job.dueMs = due;
    job.untilMs = due + 10;
    job.count = 3;
    job.text1 = std::move(text);
    job.text2 = u"Zweite Zeile\nmit Umlaut ä";
    job.key = {0, 1, 2, 0xFF};
    return job;
}

TEST_F(ScheduleTest, JobsOutliveTheirDatabaseInDueOrder) {
    std::int64_t late = 0, early = 0, tie = 0;
    {
        platform::ScheduleDatabase schedule;
        ASSERT_TRUE(schedule.Open());
        late = schedule.AddJob(Job(u"reply", 300, u"late"));
        early = schedule.AddJob(Job(u"tone", 100, u"early"));
        tie = schedule.AddJob(Job(u"reply", 300, u"tie"));
        ASSERT_TRUE(late && early && tie);
    }
    platform::ScheduleDatabase reopened;
    ASSERT_TRUE(reopened.Open());
    std::vector<platform::ScheduledJob> jobs = reopened.ReadJobs().value();
    ASSERT_EQ(jobs.size(), 3u);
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

    jobs[2].dueMs = 50;
    jobs[2].count = 0;
    ASSERT_TRUE(reopened.UpdateJob(jobs[2]));
    ASSERT_TRUE(reopened.RemoveJob(late));
    ASSERT_TRUE(reopened.RemoveJob(late));  // gone already: no failure
    jobs = reopened.ReadJobs().value();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].id, tie);
    EXPECT_EQ(jobs[0].count, 0);
    platform::ScheduledJob missing = jobs[0];
    missing.id = late;
    EXPECT_FALSE(reopened.UpdateJob(missing));
}

TEST_F(ScheduleTest, StampsAreNamedTimes) {
    platform::ScheduleDatabase schedule;
    ASSERT_TRUE(schedule.Open());
    std::int64_t at = 7;
    bool failed = true;
    EXPECT_FALSE(schedule.ReadStamp(u"served", &at, &failed));
    EXPECT_FALSE(failed);
    EXPECT_EQ(at, 7);
    ASSERT_TRUE(schedule.WriteStamp(u"served", 100));
    ASSERT_TRUE(schedule.WriteStamp(u"served", 200));
    ASSERT_TRUE(schedule.ReadStamp(u"served", &at));
    EXPECT_EQ(at, 200);
}

TEST_F(ScheduleTest, EveryCallFailsOnDemand) {
    platform::ScheduleDatabase schedule;
    platform::FailCall("ScheduleDatabase::Open");
    EXPECT_FALSE(schedule.Open());
    ASSERT_TRUE(schedule.Open());
    std::int64_t id = schedule.AddJob(Job(u"reply", 1));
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
    bool failed = false;
    EXPECT_FALSE(schedule.ReadStamp(u"x", &at, &failed));
    EXPECT_TRUE(failed);
    // Nothing failed for real: the one job is still there, unchanged.
    std::vector<platform::ScheduledJob> jobs = schedule.ReadJobs().value();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].dueMs, 1);
}

TEST_F(ScheduleTest, TheTestClockIsReadFromItsFile) {
    std::filesystem::path file = device_.Root() / "clock";
    ::setenv(platform::TEST_CLOCK_VARIABLE, file.c_str(), 1);
    std::int64_t real = platform::ClockMs();  // no file yet: the real time
    EXPECT_GT(real, 1'600'000'000'000);
    ASSERT_TRUE(platform::WriteTestClock(file, 1'234));
    EXPECT_EQ(platform::ClockMs(), 1'234);
    ASSERT_TRUE(platform::WriteTestClock(file, 5'000'000'000'000));
    EXPECT_EQ(platform::ClockMs(), 5'000'000'000'000);
    {
        std::FILE* out = std::fopen(file.c_str(), "w");
        std::fputs("soon\n", out);
        std::fclose(out);
    }
    EXPECT_GE(platform::ClockMs(), real);
    EXPECT_LT(platform::ClockMs(), 5'000'000'000'000);
    ::unsetenv(platform::TEST_CLOCK_VARIABLE);
    EXPECT_GE(platform::ClockMs(), real);
}

}  // namespace
