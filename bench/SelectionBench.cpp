// The message selection: building its tree over a store of 10,000 SMS, each
// message opened for its recipients, beside its floor, the walk a bulk
// command makes over the same store (every message loaded whole).
#include <benchmark/benchmark.h>

#include "bench/support/BenchStore.h"
#include "organizer/SelectionTree.h"
#include "organizer/xTreeSelect.h"

namespace {

using quillbench::BenchStore;
using quillbench::kSmsFolders;
using quillbench::kStoreSize;

// 10,000 typical SMS over the folders of the store SMS, each sent to one
// recipient with a name, made once.
BenchStore& BigStore() {
    return quillbench::SharedStore(false, [](BenchStore& made) {
        constexpr int folderCount = sizeof(kSmsFolders) / sizeof(kSmsFolders[0]);
        for (int i = 0; i < kStoreSize; ++i) {
            qMsg message(made.Session());
            message.SetFolderPath(kSmsFolders[i % folderCount]);
            quillbench::FillTypicalSms(message, i);
            message.SetRecipientCount(1);
            message.SetRecipientType(0, 1);
            message.SetRecipientAddrType(0, u"SMS");
            message.SetRecipientEmail(0, u"+36301234567");
            message.SetRecipientName(0, u"Bela Szabo");
            message.CreateMessage();
            message.SetMAPI();
        }
    });
}

void BM_OpenSelection10k(benchmark::State& state) {
    BigStore();
    for (auto _ : state) {
        SelectionTree tree;
        xTreeSelect select(tree, 1, u"Backup");
        select.GetStores();
        if (select.Messages().size() != static_cast<std::size_t>(kStoreSize)) {
            state.SkipWithError("the tree missed messages");
        }
        benchmark::DoNotOptimize(tree.ItemCount());
    }
    state.counters["messages"] = kStoreSize;
}
BENCHMARK(BM_OpenSelection10k)->Unit(benchmark::kMillisecond);

// The floor: the bulk commands' walk over the same store.
void BM_WalkStore10k(benchmark::State& state) {
    BenchStore& device = BigStore();
    for (auto _ : state) {
        int count = quillbench::WalkStore(device.Session(),
                                          [](qMsg& message) { benchmark::DoNotOptimize(message.Subject()); });
        if (count != kStoreSize) state.SkipWithError("the walk missed messages");
    }
    state.counters["messages"] = kStoreSize;
}
BENCHMARK(BM_WalkStore10k)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return quillbench::RunBenchmarksWithSharedStore(argc, argv); }
