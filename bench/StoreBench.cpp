// The message store: reading and writing one message copy, beside the floor
// of the write (the same rows written with plain SQLite statements in one
// commit), and loading a whole store of 10,000 SMS the way a bulk command
// walks it, beside its floor (the same rows read with plain SQLite
// statements).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "bench/support/BenchStore.h"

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
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((device.Root() / "messages.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, "PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=16384", nullptr, nullptr, nullptr) !=
            SQLITE_OK) {
        quillbench::FailSetUp("opening messages.db");
    }
    auto prepare = [db](const char* sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) quillbench::FailSetUp("preparing a statement");
        return statement;
    };
    // Bindings stay for the next use.
    auto run = [](sqlite3_stmt* statement) {
        if (sqlite3_step(statement) != SQLITE_DONE) quillbench::FailSetUp("a statement");
        sqlite3_reset(statement);
    };
    sqlite3_stmt* begin = prepare("BEGIN IMMEDIATE");
    sqlite3_stmt* commit = prepare("COMMIT");
    // A folder of the store, as the message's place.
    sqlite3_stmt* folder = prepare("SELECT id, store FROM objects WHERE type = 3 ORDER BY id DESC LIMIT 1");
    if (sqlite3_step(folder) != SQLITE_ROW) quillbench::FailSetUp("finding the folder");
    sqlite3_int64 folderId = sqlite3_column_int64(folder, 0);
    sqlite3_int64 storeId = sqlite3_column_int64(folder, 1);
    sqlite3_finalize(folder);
    sqlite3_stmt* object = prepare(
        "INSERT INTO objects(eid, type, store, parent, num) VALUES(?3, 5, ?1, ?2, 0)");
    sqlite3_bind_int64(object, 1, storeId);
    sqlite3_bind_int64(object, 2, folderId);
    std::string props = "INSERT INTO props(object, tag, value) VALUES";
    const char16_t subject[] = u"Running late, see you at the station at half past seven. Message A";
    for (int i = 0; i < 12; ++i) props += std::string(i == 0 ? "" : ",") + "(?1, " + std::to_string(i) + ", ?2)";
    sqlite3_stmt* values = prepare(props.c_str());
    sqlite3_stmt* event = prepare(
        "INSERT INTO events(time, type, objtype, store, eid, parent, oldeid, oldparent, tags) "
        "SELECT 0, 4, 5, s.eid, o.eid, p.eid, x'', x'', x'' FROM objects o, objects s, objects p "
        "WHERE o.id = ?1 AND s.id = o.store AND p.id = o.parent");
    // Entry ids that grow, as the store's own do.
    std::uint64_t counter = 0;
    unsigned char eid[16] = {0xFF};
    for (auto _ : state) {
        ++counter;
        for (int i = 0; i < 8; ++i) eid[8 + i] = static_cast<unsigned char>(counter >> (8 * (7 - i)));
        sqlite3_bind_blob(object, 3, eid, sizeof(eid), SQLITE_STATIC);
        run(begin);
        run(object);
        sqlite3_int64 id = sqlite3_last_insert_rowid(db);
        sqlite3_bind_int64(values, 1, id);
        sqlite3_bind_blob(values, 2, subject, sizeof(subject) - 2, SQLITE_STATIC);
        run(values);
        for (int i = 0; i < 2; ++i) {
            sqlite3_bind_int64(event, 1, id);
            run(event);
        }
        run(commit);
    }
    for (sqlite3_stmt* statement : {begin, commit, object, values, event}) sqlite3_finalize(statement);
    sqlite3_close(db);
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
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((device.Root() / "messages.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        quillbench::FailSetUp("opening messages.db");
    }
    const char* sql[] = {
        "SELECT o.eid, p.tag, p.value FROM objects o JOIN props p ON p.object = o.id "
        "WHERE o.type = 5",
        "SELECT o.parent, o.num, p.tag, p.value FROM objects o JOIN props p ON p.object = o.id "
        "WHERE o.type IN (6, 7)"};
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (const char* text : sql) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, text, -1, &statement, nullptr) != SQLITE_OK) quillbench::FailSetUp("preparing a statement");
            while (sqlite3_step(statement) == SQLITE_ROW) {
                int columns = sqlite3_column_count(statement);
                for (int c = 0; c < columns; ++c) {
                    benchmark::DoNotOptimize(sqlite3_column_blob(statement, c));
                    bytes += static_cast<std::size_t>(sqlite3_column_bytes(statement, c));
                }
            }
            sqlite3_finalize(statement);
        }
        benchmark::DoNotOptimize(bytes);
    }
    sqlite3_close(db);
    state.counters["messages"] = kStoreSize;
}
BENCHMARK(BM_FloorSqliteScan10k)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return quillbench::RunBenchmarksWithSharedStore(argc, argv); }
