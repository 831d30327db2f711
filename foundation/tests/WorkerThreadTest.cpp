// The worker thread: jobs in turn on a thread of their own, and a job's
// fatal error reported by the thread that handed it over.
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/FatalError.h"
#include "foundation/WorkerThread.h"
#include "platform/base/Utf.h"
#include "testsupport/TestDevice.h"

namespace {

TEST(WorkerThread, RunsTheJobsInTurnOnAThreadOfItsOwn) {
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    WorkerThread worker;
    for (int i = 0; i < 5; ++i) {
        worker.Post([&, i] {
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
        });
    }
    worker.Wait();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    for (std::thread::id id : threads) {
        EXPECT_EQ(id, threads[0]);
        EXPECT_NE(id, std::this_thread::get_id());
    }
}

// The job fails while the next one waits: the failure is reported once, by
// the handing thread's Wait, with its text and place; the waiting job never
// runs, and the worker runs the jobs handed over after the report.
TEST(WorkerThread, AJobsFatalErrorIsReportedByTheHandingThreadAndStopsTheJobsAfterIt) {
    std::mutex reportsMutex;
    std::vector<std::thread::id> reporters;
    FatalErrorHandler previous = SetFatalErrorHandler([&](std::u16string_view text, std::u16string_view place) {
        {
            std::lock_guard lock(reportsMutex);
            reporters.push_back(std::this_thread::get_id());
        }
        throw quilltest::FatalErrorRaised(platform::ToUtf8(text), platform::ToUtf8(place));
    });
    {
        WorkerThread worker;
        std::latch nextHandedOver(1);
        bool waitingJobRan = false;
        bool laterJobRan = false;
        worker.Post([&] {
            nextHandedOver.wait();
            FatalError(u"OpenEntry failed.", u"Place::Job");
        });
        worker.Post([&] { waitingJobRan = true; });
        nextHandedOver.count_down();
        EXPECT_FATAL_ERROR(worker.Wait(), "OpenEntry failed.", "Place::Job");
        worker.Wait();
        worker.Post([&] { laterJobRan = true; });
        worker.Wait();
        EXPECT_FALSE(waitingJobRan);
        EXPECT_TRUE(laterJobRan);
    }
    SetFatalErrorHandler(previous);
    EXPECT_EQ(reporters, std::vector<std::thread::id>{std::this_thread::get_id()});
}

}  // namespace
