#include "tools/ctl/PendingListing.h"

#include <cstdio>

#include "foundation/later.h"
#include "platform/Clock.h"
#include "platform/Json.h"
#include "platform/ScheduleDatabase.h"
#include "platform/Utf.h"

namespace control {
namespace {

// Whole seconds from `now` to `at`, a started second counting as one.
std::int64_t SecondsUntil(std::int64_t at, std::int64_t now) {
    std::int64_t ms = at - now;
    return ms > 0 ? (ms + 999) / 1000 : -((-ms) / 1000);
}

std::string When(std::int64_t seconds, const char* ahead) {
    return seconds >= 0 ? std::string(ahead) + " in " + std::to_string(seconds) + " s"
                        : "overdue " + std::to_string(-seconds) + " s";
}

std::string Utf8(const std::u16string& text) { return platform::ToUtf8(text); }

void PrintPlain(const platform::ScheduledJob& job, std::int64_t now) {
    std::int64_t dueIn = SecondsUntil(job.dueMs, now);
    if (job.kind == JOB_REPLY) {
        std::printf("reply to %s %s: %s\n", Utf8(job.text1).c_str(), When(dueIn, "due").c_str(),
                    Utf8(job.text2).c_str());
    } else if (job.count == PLAYS_UNTIL_READ) {
        std::printf("tone %s (%s): %s, ends in %lld s\n", Utf8(job.text1).c_str(), Utf8(job.text2).c_str(),
                    When(dueIn, "next").c_str(), static_cast<long long>(SecondsUntil(job.untilMs, now)));
    } else {
        std::printf("tone %s (%s): %lld plays left, %s\n", Utf8(job.text1).c_str(), Utf8(job.text2).c_str(),
                    static_cast<long long>(job.count), When(dueIn, "next").c_str());
    }
}

std::string Json(const platform::ScheduledJob& job, std::int64_t now) {
    std::string json = "{\"kind\": " + platform::JsonQuote(std::u16string_view(job.kind));
    json += ", \"due\": " + std::to_string(job.dueMs);
    json += ", \"due_in\": " + std::to_string(SecondsUntil(job.dueMs, now));
    if (job.kind == JOB_REPLY) {
        json += ", \"to\": " + platform::JsonQuote(std::u16string_view(job.text1));
        json += ", \"text\": " + platform::JsonQuote(std::u16string_view(job.text2));
    } else {
        json += ", \"file\": " + platform::JsonQuote(std::u16string_view(job.text1));
        json += ", \"repetition\": " + platform::JsonQuote(std::u16string_view(job.text2));
        std::string playsLeft = job.count == PLAYS_UNTIL_READ ? std::string("null") : std::to_string(job.count);
        json += ", \"plays_left\": " + playsLeft;
        json += ", \"ends\": " + std::to_string(job.untilMs);
        json += ", \"entryid\": " + platform::JsonQuote(std::u16string_view(HexOf(job.key)));
    }
    return json + "}";
}

}  // namespace

int Pending(const std::vector<std::string>& arguments) {
    bool json = arguments.size() == 1 && arguments[0] == "--json";
    if (!arguments.empty() && !json) {
        std::fputs("usage: quillctl pending [--json]\n", stderr);
        return 2;
    }
    platform::ScheduleDatabase schedule;
    std::optional<std::vector<platform::ScheduledJob>> jobs;
    if (schedule.Open()) jobs = schedule.ReadJobs();
    if (!jobs) {
        std::fputs("quillctl: the schedule of pending work cannot be read\n", stderr);
        return 1;
    }
    std::int64_t now = platform::ClockMs();
    if (json) {
        std::string array = "[";
        for (std::size_t i = 0; i < jobs->size(); ++i) array += (i ? ", " : "") + Json((*jobs)[i], now);
        std::printf("%s]\n", array.c_str());
    } else if (jobs->empty()) {
        std::puts("nothing pending");
    } else {
        for (const platform::ScheduledJob& job : *jobs) PrintPlain(job, now);
    }
    return 0;
}

}  // namespace control
