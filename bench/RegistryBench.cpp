// Reading a setting against its floor.
//
// BM_GetRegistryStr: one GetRegistryStr of an existing value of the settings
// key, as every program reads its settings at each use.
//
// BM_FloorSqlitePointRead: a plain prepared SQLite point read of a text value
// by its key from a table shaped like the registry's, in a WAL database.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "bench/support/BenchMain.h"
#include "foundation/Settings.h"
#include "platform/device/Device.h"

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
    sqlite3* db = nullptr;
    sqlite3_stmt* read = nullptr;
    std::filesystem::path file = platform::DeviceRoot() / "floor.db";
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK ||
        sqlite3_exec(db,
                     "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                     "CREATE TABLE IF NOT EXISTS v(root INTEGER NOT NULL, path TEXT NOT NULL, folded TEXT NOT NULL,"
                     " type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(root, path, folded)) WITHOUT ROWID;",
                     nullptr, nullptr, nullptr) != SQLITE_OK) {
        state.SkipWithError("the floor database cannot be opened");
        return;
    }
    sqlite3_stmt* write = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO v VALUES(2147483650, 'software\\apps\\quillmoor', 'enginepath', 1, ?1)",
                       -1, &write, nullptr);
    sqlite3_bind_blob(write, 1, kValue, sizeof kValue, SQLITE_STATIC);
    sqlite3_step(write);
    sqlite3_finalize(write);
    sqlite3_prepare_v2(db, "SELECT type, data FROM v WHERE root=?1 AND path=?2 AND folded=?3", -1, &read, nullptr);
    for (auto _ : state) {
        sqlite3_bind_int64(read, 1, 2147483650);
        sqlite3_bind_text(read, 2, "software\\apps\\quillmoor", -1, SQLITE_STATIC);
        sqlite3_bind_text(read, 3, "enginepath", -1, SQLITE_STATIC);
        if (sqlite3_step(read) != SQLITE_ROW) {
            state.SkipWithError("the floor read found nothing");
            break;
        }
        const auto* data = static_cast<const char16_t*>(sqlite3_column_blob(read, 1));
        std::u16string text(data, static_cast<std::size_t>(sqlite3_column_bytes(read, 1)) / 2 - 1);
        benchmark::DoNotOptimize(text);
        sqlite3_reset(read);
    }
    sqlite3_finalize(read);
    sqlite3_close_v2(db);
}
BENCHMARK(BM_FloorSqlitePointRead)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return quillbench::RunBenchmarksOnDevice(argc, argv); }
