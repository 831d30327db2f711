// Messages over an Inbox of 10,000 typical SMS, beside its floor, the walk a
// bulk command makes over the same store (BM_WalkStore10k, every message
// loaded whole):
// BM_MessagesOpen10k: from starting quilltmail until its message list is
// first painted with rows, timed as the organizer's start is (the program
// writes a line at that paint; each started program is killed then).
// BM_MessagesSearch10k: a search for a word that 100 of the 10,000 messages
// hold, as the search field runs it.
// The counter `ratio` of each is its time over the walk's, measured in the
// same run. The start needs an X server (./quill bench runs it under
// testsupport/with-xvfb).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench/support/BenchSettings.h"
#include "bench/support/ExposureTiming.h"
#include "bench/support/BenchStore.h"
#include "tools/messages/ContactDirectory.h"
#include "tools/messages/MessageSearch.h"

namespace {

using quillbench::BenchStore;
using quillbench::kStoreSize;

// One in this many messages holds the word searched for.
constexpr int kFoundEvery = kStoreSize / 100;

// 10,000 typical SMS, all in SMS/Inbox, every 100th with the word "parcel".
BenchStore& BigInbox() {
    static BenchStore* device = [] {
        auto* made = new BenchStore();
        for (int i = 0; i < kStoreSize; ++i) {
            qMsg message(made->Session());
            message.SetFolderPath(u"SMS/Inbox");
            quillbench::FillTypicalSms(message, i);
            if (i % kFoundEvery == 0) message.SetSubject(u"Your parcel is at the station, see you at half past seven.");
            message.CreateMessage();
            message.SetMAPI();
        }
        return made;
    }();
    return *device;
}

double walkSeconds = 0;

void BM_WalkStore10k(benchmark::State& state) {
    BenchStore& device = BigInbox();
    double total = 0;
    for (auto _ : state) {
        auto started = std::chrono::steady_clock::now();
        int count = quillbench::WalkStore(device.Session(),
                                          [](qMsg& message) { benchmark::DoNotOptimize(message.Subject()); });
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (count != kStoreSize) state.SkipWithError("the walk missed messages");
    }
    if (state.iterations() > 0) walkSeconds = total / static_cast<double>(state.iterations());
    state.counters["messages"] = kStoreSize;
}
BENCHMARK(BM_WalkStore10k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MessagesOpen10k(benchmark::State& state) {
    BigInbox();
    double total = 0;
    for (auto _ : state) {
        double seconds = quillbench::SecondsUntilExposed(quillbench::ProgramDir() / "quilltmail");
        if (seconds < 0) {
            state.SkipWithError("the list was never painted (is there a display?)");
            return;
        }
        state.SetIterationTime(seconds);
        total += seconds;
    }
    if (walkSeconds > 0 && state.iterations() > 0) {
        state.counters["ratio"] = total / static_cast<double>(state.iterations()) / walkSeconds;
    }
}
BENCHMARK(BM_MessagesOpen10k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_MessagesSearch10k(benchmark::State& state) {
    BigInbox();
    phone::PhoneSession session;
    messages::ContactDirectory contacts;
    contacts.Load();
    double total = 0;
    for (auto _ : state) {
        auto started = std::chrono::steady_clock::now();
        std::vector<messages::FoundMessage> found = messages::SearchMessages(session.Get(), contacts, u"parcel", false);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (found.size() != static_cast<std::size_t>(kStoreSize / kFoundEvery)) {
            state.SkipWithError("the search did not find the 100 messages");
        }
    }
    if (walkSeconds > 0 && state.iterations() > 0) {
        state.counters["ratio"] = total / static_cast<double>(state.iterations()) / walkSeconds;
    }
}
BENCHMARK(BM_MessagesSearch10k)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
