#include "tools/ctl/PendingListing.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "foundation/PendingRequests.h"
#include "platform/base/Clock.h"
#include "platform/base/Json.h"
#include "platform/device/ScheduleDatabase.h"
#include "platform/base/Utf.h"
#include "tools/device/CommandLine.h"
#include "tools/device/IsoTime.h"
#include "tools/device/ToolErrors.h"

namespace control {
namespace {

// Further away than this a time is none the engine made (a rule's delay has
// at most nine digits of seconds; a tone ends within the hour): it comes from
// a damaged or foreign schedule, and whole seconds to it say nothing.
constexpr std::int64_t kFarthestSeconds = 999'999'999 + 3600;

// Whole seconds from `now` to `at`, a started second counting as one,
// within +-kFarthestSeconds (so also without overflow at the ends of the
// number range).
std::int64_t SecondsUntil(std::int64_t at, std::int64_t now) {
    std::int64_t ms = 0;
    if (__builtin_sub_overflow(at, now, &ms)) return at > now ? kFarthestSeconds : -kFarthestSeconds;
    std::int64_t seconds = ms > 0 ? ms / 1000 + (ms % 1000 != 0) : ms / 1000;
    return std::clamp(seconds, -kFarthestSeconds, kFarthestSeconds);
}

std::string When(std::int64_t seconds, const char* ahead) {
    if (seconds >= kFarthestSeconds) return std::string(ahead) + " at no valid time";
    if (seconds <= -kFarthestSeconds) return "overdue since no valid time";
    return seconds >= 0 ? std::string(ahead) + " in " + std::to_string(seconds) + " s"
                        : "overdue " + std::to_string(-seconds) + " s";
}

std::string Ends(std::int64_t seconds) {
    if (std::abs(seconds) >= kFarthestSeconds) return "ends at no valid time";
    return "ends in " + std::to_string(seconds) + " s";
}

std::string Utf8(const std::u16string& text) { return platform::ToUtf8(text); }

void PrintPlain(const platform::ScheduledJob& job, std::int64_t now) {
    std::int64_t dueIn = SecondsUntil(job.dueMs, now);
    if (job.kind == JOB_REPLY) {
        std::printf("reply to %s %s: %s\n", Utf8(job.text1).c_str(), When(dueIn, "due").c_str(),
                    Utf8(job.text2).c_str());
    } else if (job.count == PLAYS_UNTIL_READ) {
        std::printf("tone %s (%s): %s, %s\n", Utf8(job.text1).c_str(), Utf8(job.text2).c_str(),
                    When(dueIn, "next").c_str(), Ends(SecondsUntil(job.untilMs, now)).c_str());
    } else {
        std::printf("tone %s (%s): %lld plays left, %s\n", Utf8(job.text1).c_str(), Utf8(job.text2).c_str(),
                    static_cast<long long>(job.count), When(dueIn, "next").c_str());
    }
}

platform::Json Json(const platform::ScheduledJob& job, std::int64_t now) {
    platform::Json json = {
        {"kind", Utf8(job.kind)}, {"due", job.dueMs}, {"due_in", SecondsUntil(job.dueMs, now)}};
    if (job.kind == JOB_REPLY) {
        json["to"] = Utf8(job.text1);
        json["text"] = Utf8(job.text2);
    } else {
        json["file"] = Utf8(job.text1);
        json["repetition"] = Utf8(job.text2);
        json["plays_left"] = job.count == PLAYS_UNTIL_READ ? platform::Json() : platform::Json(job.count);
        json["ends"] = job.untilMs;
        json["entryid"] = Utf8(HexOf(job.key));
    }
    json["due_at"] = devicetools::IsoTime(job.dueMs);
    if (job.kind != JOB_REPLY) json["ends_at"] = devicetools::IsoTime(job.untilMs);
    return json;
}

}  // namespace

int Pending(const std::vector<std::string>& arguments) {
    devicetools::CommandLine line(arguments, {}, {"--json"});
    if (!line.Valid() || !line.Positional().empty()) {
        std::string why = !line.Valid() ? line.Error() : "unexpected " + line.Positional()[0];
        return devicetools::ReportError("quillctl", why + " (usage: quillctl pending [--json])", 2);
    }
    bool json = line.Has("--json");
    platform::ScheduleDatabase schedule;
    std::optional<std::vector<platform::ScheduledJob>> jobs;
    if (schedule.Open()) jobs = schedule.ReadJobs();
    if (!jobs) {
        return devicetools::ReportError("quillctl", "the schedule of pending work cannot be read (schedule.db on the device)", 1);
    }
    // Damaged schedules kept on the device are named until the user removes
    // them: what they held is not done.
    for (const std::filesystem::path& file : platform::ScheduleDatabase::SetAsideFiles()) {
        std::fprintf(stderr, "quillctl: a damaged schedule was set aside as %s; its work is not done\n",
                     file.c_str());
    }
    std::int64_t now = platform::ClockMs();
    if (json) {
        platform::Json array = platform::Json::array();
        for (const platform::ScheduledJob& job : *jobs) array.push_back(Json(job, now));
        std::printf("%s\n", platform::JsonLine(array).c_str());
    } else if (jobs->empty()) {
        std::puts("nothing pending");
    } else {
        for (const platform::ScheduledJob& job : *jobs) PrintPlain(job, now);
    }
    return 0;
}

}  // namespace control
