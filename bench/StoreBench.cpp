// The message store: reading and writing one message copy, beside the floor
// of the write (the same rows written with plain SQLite statements in one
// commit), and loading a whole store of 10,000 SMS the way a bulk command
// walks it, beside its floor (the same rows read with plain SQLite
// statements).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "bench/support/BenchStore.h"
#include "platform/device/SqliteDatabase.h"

namespace {

using quillbench::BenchStore;
using quillbench::kStoreSize;
using quillbench::WriteSms;

void BM_GetMAPI(benchmark::State& state) {
    BenchStore device;
    std::vector<BYTE> id = WriteSms(device.Session(), u"SMS/Inbox", 1);
    for (auto _ : state) {
        qMsg message(device.Session(), id);
        message.SetFolderPath(u"SMS/Inbox");
        message.GetMAPI();
        benchmark::DoNotOptimize(message.Subject());
    }
}
BENCHMARK(BM_GetMAPI);

void BM_CreateSetMAPI(benchmark::State& state) {
    BenchStore device;
    int number = 0;
    for (auto _ : state) benchmark::DoNotOptimize(WriteSms(device.Session(), u"SMS/Inbox", number++));
}
BENCHMARK(BM_CreateSetMAPI);

// The floor of BM_CreateSetMAPI: the rows of one such message (the message,
// its twelve properties, its two journal entries) written with plain SQLite
// statements, prepared once, in one transaction.
void BM_FloorSqliteWrite(benchmark::State& state) {
    BenchStore device;
    platform::SqliteDatabase db;
    if (!db.Open(device.Root() / "messages.db", "") || !db.Execute("PRAGMA wal_autocheckpoint=16384")) {
        quillbench::FailSetUp("opening messages.db");
    }
    auto prepare = [&db](const char* sql) {
        platform::SqliteStatement statement = db.Prepare(sql);
        if (!statement.Valid()) quillbench::FailSetUp("preparing a statement");
        return statement;
    };
    auto run = [](platform::SqliteStatement& statement) {
        if (statement.Step() || statement.Failed()) quillbench::FailSetUp("a statement");
        statement.Reset();
    };
    platform::SqliteStatement begin = prepare("BEGIN IMMEDIATE");
    platform::SqliteStatement commit = prepare("COMMIT");
    // A folder of the store, as the message's place.
    std::int64_t folderId = 0;
    std::int64_t storeId = 0;
    {
        platform::SqliteStatement folder = prepare("SELECT id, store FROM objects WHERE type = 3 ORDER BY id DESC LIMIT 1");
        if (!folder.Step()) quillbench::FailSetUp("finding the folder");
        folderId = folder.Int(0);
        storeId = folder.Int(1);
    }
    platform::SqliteStatement object = prepare(
        "INSERT INTO objects(eid, type, store, parent, num) VALUES(?3, 5, ?1, ?2, 0)");
    std::string props = "INSERT INTO props(object, tag, value) VALUES";
    const char16_t subject[] = u"Running late, see you at the station at half past seven. Message A";
    for (int i = 0; i < 12; ++i) props += std::string(i == 0 ? "" : ",") + "(?1, " + std::to_string(i) + ", ?2)";
    platform::SqliteStatement values = prepare(props.c_str());
    platform::SqliteStatement event = prepare(
        "INSERT INTO events(time, type, objtype, store, eid, parent, oldeid, oldparent, tags) "
        "SELECT 0, 4, 5, s.eid, o.eid, p.eid, x'', x'', x'' FROM objects o, objects s, objects p "
        "WHERE o.id = ?1 AND s.id = o.store AND p.id = o.parent");
    // Entry ids that grow, as the store's own do.
    std::uint64_t counter = 0;
    unsigned char eid[16] = {0xFF};
    for (auto _ : state) {
        ++counter;
        for (int i = 0; i < 8; ++i) eid[8 + i] = static_cast<unsigned char>(counter >> (8 * (7 - i)));
        object.Bind(1, storeId).Bind(2, folderId).BindBlob(3, eid, sizeof(eid));
        run(begin);
        run(object);
        std::int64_t id = db.LastInsertRowId();
        values.Bind(1, id).BindBlob(2, subject, sizeof(subject) - 2);
        run(values);
        for (int i = 0; i < 2; ++i) {
            event.Bind(1, id);
            run(event);
        }
        run(commit);
    }
}
BENCHMARK(BM_FloorSqliteWrite);

// The store of the walk benchmarks: 10,000 SMS in the folders of the store
// SMS, made once.
BenchStore& BigStore() {
    return quillbench::SharedStore(false, [](BenchStore& made) { quillbench::FillStore(made.Session()); });
}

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

// The floor: every message row with its properties and its recipients and
// attachments, read with plain SQLite statements in one pass each.
void BM_FloorSqliteScan10k(benchmark::State& state) {
    BenchStore& device = BigStore();
    platform::SqliteDatabase db;
    if (!db.Open(device.Root() / "messages.db", "")) quillbench::FailSetUp("opening messages.db");
    const char* sql[] = {
        "SELECT o.eid, p.tag, p.value FROM objects o JOIN props p ON p.object = o.id "
        "WHERE o.type = 5",
        "SELECT o.parent, o.num, p.tag, p.value FROM objects o JOIN props p ON p.object = o.id "
        "WHERE o.type IN (6, 7)"};
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (const char* text : sql) {
            platform::SqliteStatement statement = db.Prepare(text);
            if (!statement.Valid()) quillbench::FailSetUp("preparing a statement");
            while (statement.Step()) {
                int columns = statement.ColumnCount();
                for (int c = 0; c < columns; ++c) {
                    std::span<const std::uint8_t> value = statement.BlobView(c);
                    benchmark::DoNotOptimize(value.data());
                    bytes += value.size();
                }
            }
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["messages"] = kStoreSize;
}
BENCHMARK(BM_FloorSqliteScan10k)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return quillbench::RunBenchmarksWithSharedStore(argc, argv); }
