// Backup, restore and export over a store of 10,000 SMS, beside their floor:
// the walk of the same store that every bulk command makes (hierarchy
// tables, contents tables, GetMAPI of each message). The export also has
// the floor of the files it must write: BM_FloorExportFiles10k makes the
// same 10,000 text files of an SMS's export text in the export's four
// directories, each opened, written and closed once, without the walk.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/BenchStore.h"
#include "operations/xBackup.h"
#include "operations/xExport.h"
#include "operations/xRestore.h"
#include "platform/device/FileSystem.h"

namespace {

using quillbench::BenchStore;
using quillbench::kStoreSize;
using quillbench::WalkStore;

// The store of every benchmark, with the output directory: 10,000 SMS in the
// folders of the store SMS, made once.
BenchStore& BigStore() {
    return quillbench::SharedStore(true, [](BenchStore& made) { quillbench::FillStore(made.Session()); });
}

// The argument is one directory name below \Out, which HostPath turns into a path on the host. A
// directory that does not exist counts as nothing to remove, so the first run needs no special
// case.
void RemoveOutput(const char16_t* directory) {
    std::filesystem::remove_all(platform::HostPath(std::u16string(u"\\Out\\") + directory));
}

void BM_WalkStore10k(benchmark::State& state) {
    BenchStore& device = BigStore();
    for (auto _ : state) {
        // Each subject is handed to DoNotOptimize so that the compiler cannot drop the read, and
        // the count check keeps a walk that stopped early from passing as a fast one.
        int count =
            WalkStore(device.Session(), [](qMsg& message) { benchmark::DoNotOptimize(message.Subject()); });
        if (count != kStoreSize) state.SkipWithError("the walk missed messages");
    }
}
BENCHMARK(BM_WalkStore10k)->Unit(benchmark::kMillisecond);

// Sums what BackupMessage returns over one walk, so the result is the number of messages newly
// added: kStoreSize into an empty output directory, 0 when the backup already holds them all.
DWORD BackupAll(IMAPISession* session, int clearMarks) {
    DWORD added = 0;
    BeginBackup(clearMarks);
    WalkStore(session, [&](qMsg& message) { added += BackupMessage(message); });
    EndBackup();
    return added;
}

void BM_BackupAll10k(benchmark::State& state) {
    BenchStore& device = BigStore();
    for (auto _ : state) {
        state.PauseTiming();
        // Without this removal the second iteration would find its messages already backed up and
        // add 0, as BM_BackupAgain10k expects, and the check below would fail.
        RemoveOutput(u"smsBackup");
        state.ResumeTiming();
        if (BackupAll(device.Session(), 1) != kStoreSize) state.SkipWithError("not every message was added");
    }
}
BENCHMARK(BM_BackupAll10k)->Unit(benchmark::kMillisecond);

void BM_BackupAgain10k(benchmark::State& state) {
    BenchStore& device = BigStore();
    RemoveOutput(u"smsBackup");
    // This untimed pass fills the backup, so the timed passes measure only finding that each
    // message is already there.
    BackupAll(device.Session(), 1);
    for (auto _ : state) {
        if (BackupAll(device.Session(), 1) != 0) state.SkipWithError("a message was added again");
    }
}
BENCHMARK(BM_BackupAgain10k)->Unit(benchmark::kMillisecond);

// All 10,000 deleted before each run (not timed), then an extra restore.
void BM_RestoreExtra10k(benchmark::State& state) {
    BenchStore& device = BigStore();
    RemoveOutput(u"smsBackup");
    // The backup has to be complete before the first deletion, since it is the only source the
    // messages come back from.
    BackupAll(device.Session(), 1);
    for (auto _ : state) {
        state.PauseTiming();
        for (const char16_t* path : quillbench::kSmsFolders) {
            ComPtr<IMAPIFolder> folder =
                ComPtr<IMAPIFolder>::Adopt(ProgramStore().OpenFolder(device.Session(), path));
            std::vector<std::vector<BYTE>> ids;
            ComPtr<IMAPITable> contents;
            if (FAILED(folder->GetContentsTable(0, contents.Put()))) quillbench::FailSetUp("GetContentsTable");
            while (RowSet row = NextRow(contents.Get())) {
                // The entry ID's bytes belong to the row, so they are copied before the next row
                // replaces it. Deleting waits until the table has been read to its end.
                const SBinary& id = row->aRow[0].lpProps[0].Value.bin;
                ids.emplace_back(id.lpb, id.lpb + id.cb);
            }
            std::vector<SBinary> list;
            // Each SBinary points into a vector of ids, which therefore must stay unchanged and
            // alive until DeleteMessages returns.
            for (std::vector<BYTE>& id : ids)
                list.push_back(SBinary{static_cast<ULONG>(id.size()), id.data()});
            ENTRYLIST entries{static_cast<ULONG>(list.size()), list.data()};
            if (FAILED(folder->DeleteMessages(&entries, 0, nullptr, 0))) quillbench::FailSetUp("DeleteMessages");
        }
        state.ResumeTiming();
        // A full restore also refills the shared store for the next iteration and for the
        // benchmarks that run later.
        if (RestoreMessages(0) != kStoreSize) state.SkipWithError("not every message was restored");
    }
}
BENCHMARK(BM_RestoreExtra10k)->Unit(benchmark::kMillisecond);

void BM_ExportAll10k(benchmark::State& state) {
    BenchStore& device = BigStore();
    for (auto _ : state) {
        state.PauseTiming();
        RemoveOutput(u"smsExport");
        state.ResumeTiming();
        DWORD added = 0;
        BeginExport();
        WalkStore(device.Session(), [&](qMsg& message) { added += ExportMessage(message); });
        EndExport();
        if (added != kStoreSize) state.SkipWithError("not every message was exported");
    }
}
BENCHMARK(BM_ExportAll10k)->Unit(benchmark::kMillisecond);

void BM_FloorExportFiles10k(benchmark::State& state) {
    // Called for its effect alone: the output directory comes with the store, and this benchmark
    // may be the first or only one run.
    BigStore();
    const std::string text =
        "From: +36201234567\nTo: \nSubject: Running late, see you at the station at half past seven. Message A\n"
        "2023/05/01 12:34:56\n2023/05/01 12:34:56\nSize: 160 bytes\n\n";
    const std::filesystem::path root = platform::HostPath(u"\\Out\\smsExport");
    std::vector<std::filesystem::path> dirs;
    for (const char16_t* folder : quillbench::kSmsFolders) {
        std::u16string path(folder);
        std::string utf8(path.begin(), path.end());  // the folder names are ASCII
        dirs.push_back(root / utf8);
    }
    for (auto _ : state) {
        state.PauseTiming();
        RemoveOutput(u"smsExport");
        // fopen creates no directories, so they are made again after the removal, outside the
        // timing.
        for (const std::filesystem::path& dir : dirs) std::filesystem::create_directories(dir);
        state.ResumeTiming();
        for (int i = 0; i < kStoreSize; ++i) {
            char name[64];
            // Four files share each number, one per directory: i = 4 to 7 give 002 in dirs[0] to
            // dirs[3], and i = 9999 gives 2500. This relies on four folders; with three, i = 0 and
            // i = 3 would both append to 001 in dirs[0].
            std::snprintf(name, sizeof name, "%03d_36201234567.txt", i / 4 + 1);
            std::FILE* file = std::fopen((dirs[i % dirs.size()] / name).c_str(), "a");
            if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
                state.SkipWithError("a file could not be written");
            }
            // A file that opened but took a short write is still closed; fclose must not be given
            // null.
            if (file != nullptr) std::fclose(file);
        }
    }
}
BENCHMARK(BM_FloorExportFiles10k)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return quillbench::RunBenchmarksWithSharedStore(argc, argv); }
