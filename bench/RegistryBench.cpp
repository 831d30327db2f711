// Reading a setting against its floor.
//
// BM_GetRegistryStr: one GetRegistryStr of an existing value of the settings
// key, as every program reads its settings at each use.
//
// BM_FloorSqlitePointRead: a plain prepared SQLite point read of a text value
// by its key from a table shaped like the registry's, in a WAL database.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "bench/support/BenchMain.h"
#include "foundation/Settings.h"
#include "platform/device/Device.h"
#include "platform/device/SqliteDatabase.h"

namespace {

constexpr char16_t kValue[] = u"C:\\Program Files\\Quillmoor\\quillrun.exe";

void BM_GetRegistryStr(benchmark::State& state) {
    SetRegistryStr(u"EnginePath", kValue);
    for (auto _ : state) {
        std::u16string text = GetRegistryStr(u"EnginePath");
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_GetRegistryStr)->Unit(benchmark::kMicrosecond);

void BM_FloorSqlitePointRead(benchmark::State& state) {
    platform::SqliteDatabase db;
    if (!db.Open(platform::DeviceRoot() / "floor.db",
                 "CREATE TABLE IF NOT EXISTS v(root INTEGER NOT NULL, path TEXT NOT NULL, folded TEXT NOT NULL,"
                 " type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(root, path, folded)) WITHOUT ROWID;")) {
        state.SkipWithError("the floor database cannot be opened");
        return;
    }
    platform::SqliteStatement write =
        db.Prepare("INSERT OR REPLACE INTO v VALUES(2147483650, 'software\\apps\\quillmoor', 'enginepath', 1, ?1)");
    write.BindBlob(1, kValue, sizeof kValue).Run();
    platform::SqliteStatement read = db.Prepare("SELECT type, data FROM v WHERE root=?1 AND path=?2 AND folded=?3");
    for (auto _ : state) {
        read.Bind(1, std::int64_t{2147483650})
            .Bind(2, std::string_view("software\\apps\\quillmoor"))
            .Bind(3, std::string_view("enginepath"));
        if (!read.Step()) {
            state.SkipWithError("the floor read found nothing");
            break;
        }
        std::span<const std::uint8_t> data = read.BlobView(1);
        std::u16string text(reinterpret_cast<const char16_t*>(data.data()), data.size() / 2 - 1);
        benchmark::DoNotOptimize(text);
        read.Reset();
    }
}
BENCHMARK(BM_FloorSqlitePointRead)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return quillbench::RunBenchmarksOnDevice(argc, argv); }
