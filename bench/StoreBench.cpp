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

#include "platform/Device.h"
#include "store/Session.h"
#include "store/qMsg.h"
#include "store/xStore.h"

namespace {

constexpr int kStoreSize = 10000;

// A device in a temporary directory for the life of the program.
class BenchDevice {
public:
    BenchDevice() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillbench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        root_ = pattern;
        ::setenv("QUILLMOOR_DEVICE", root_.c_str(), 1);
        SetProgramStore(&store_);
        session_ = ComPtr<IMAPISession>::Adopt(SessionLogon());
    }
    ~BenchDevice() {
        session_.Reset();
        SetProgramStore(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    IMAPISession* Session() const { return session_.Get(); }
    const std::filesystem::path& Root() const { return root_; }

private:
    std::filesystem::path root_;
    xStore store_;
    ComPtr<IMAPISession> session_;
};

// A typical incoming SMS: its text in the subject, the sender, class, flags
// and times; no recipients, body or attachments.
void FillTypicalSms(qMsg& message, int number) {
    message.SetSubject(u"Running late, see you at the station at half past seven. Message " +
                       std::u16string(1, static_cast<char16_t>(u'A' + number % 26)));
    message.SetSenderName(u"Anna Kovacs");
    message.SetSenderEmail(u"+36201234567");
    message.SetMessageClass(u"IPM.SMStext");
    message.SetServiceName(u"SMS");
    message.SetMessageFlags(number % 2);
    message.SetMessageSize(160);
    message.SetContentLength(72);
    message.SetDeliveryTime(FILETIME{0x12345678u + static_cast<DWORD>(number), 0x01D9ABCDu});
    message.SetLastModificationTime(FILETIME{0x12345678u + static_cast<DWORD>(number), 0x01D9ABCDu});
}

std::vector<BYTE> WriteSms(IMAPISession* session, std::u16string_view path, int number) {
    qMsg message(session);
    message.SetFolderPath(path);
    FillTypicalSms(message, number);
    message.CreateMessage();
    message.SetMAPI();
    return std::vector<BYTE>(message.EntryID().begin(), message.EntryID().end());
}

void BM_GetMAPI(benchmark::State& state) {
    BenchDevice device;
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
    BenchDevice device;
    int number = 0;
    for (auto _ : state) benchmark::DoNotOptimize(WriteSms(device.Session(), u"SMS/Inbox", number++));
}
BENCHMARK(BM_CreateSetMAPI);

// The floor of BM_CreateSetMAPI: the rows of one such message (the message,
// its twelve properties, its two journal entries) written with plain SQLite
// statements, prepared once, in one transaction.
void BM_FloorSqliteWrite(benchmark::State& state) {
    BenchDevice device;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((device.Root() / "messages.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, "PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=16384", nullptr, nullptr, nullptr) !=
            SQLITE_OK) {
        std::abort();
    }
    auto prepare = [db](const char* sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) std::abort();
        return statement;
    };
    // Bindings stay for the next use.
    auto run = [](sqlite3_stmt* statement) {
        if (sqlite3_step(statement) != SQLITE_DONE) std::abort();
        sqlite3_reset(statement);
    };
    sqlite3_stmt* begin = prepare("BEGIN IMMEDIATE");
    sqlite3_stmt* commit = prepare("COMMIT");
    // A folder of the store, as the message's place.
    sqlite3_stmt* folder = prepare("SELECT id, store FROM objects WHERE type = 3 ORDER BY id DESC LIMIT 1");
    if (sqlite3_step(folder) != SQLITE_ROW) std::abort();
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
BenchDevice& BigStore() {
    static BenchDevice* device = [] {
        auto* made = new BenchDevice();
        const char16_t* folders[] = {u"SMS/Inbox", u"SMS/Sent Items", u"SMS/Inbox/Family", u"SMS/Drafts"};
        for (int i = 0; i < kStoreSize; ++i) WriteSms(made->Session(), folders[i % 4], i);
        return made;
    }();
    return *device;
}

RowSet NextRow(IMAPITable* table) {
    SRowSet* raw = nullptr;
    if (FAILED(table->QueryRows(1, 0, &raw))) return nullptr;
    RowSet rows(raw);
    if (rows->cRows == 0) return nullptr;
    return rows;
}

// Walks the subfolders of `folder` like a bulk command: hierarchy table,
// each subfolder's contents table, every message loaded whole.
int WalkFolder(IMAPISession* session, IMAPIFolder* folder, const std::u16string& path) {
    int count = 0;
    ComPtr<IMAPITable> hierarchy;
    if (FAILED(folder->GetHierarchyTable(0, hierarchy.Put()))) std::abort();
    const ULONG columns[] = {PR_ENTRYID, PR_SUBFOLDERS, PR_DISPLAY_NAME};
    SPropTagArray columnArray{3, columns};
    if (FAILED(hierarchy->SetColumns(&columnArray, 0))) std::abort();
    while (RowSet row = NextRow(hierarchy.Get())) {
        const SPropValue* values = row->aRow[0].lpProps;
        ULONG type = 0;
        ComPtr<IUnknown> object;
        if (FAILED(session->OpenEntry(values[0].Value.bin.cb, values[0].Value.bin.lpb, nullptr, 0, &type,
                                      object.Put()))) {
            std::abort();
        }
        ComPtr<IMAPIFolder> sub = object.As<IMAPIFolder>();
        std::u16string subPath = path + u"/" + values[2].Value.lpszW;
        ComPtr<IMAPITable> contents;
        if (FAILED(sub->GetContentsTable(0, contents.Put()))) std::abort();
        while (RowSet message = NextRow(contents.Get())) {
            const SBinary& id = message->aRow[0].lpProps[0].Value.bin;
            qMsg copy(session, std::span<const BYTE>(id.lpb, id.cb));
            copy.SetFolderPath(subPath);
            copy.GetMAPI();
            benchmark::DoNotOptimize(copy.Subject());
            ++count;
        }
        if (values[1].Value.b != 0) count += WalkFolder(session, sub.Get(), subPath);
    }
    return count;
}

void BM_WalkStore10k(benchmark::State& state) {
    BenchDevice& device = BigStore();
    for (auto _ : state) {
        IMAPISession* session = device.Session();
        ComPtr<IMAPITable> stores;
        if (FAILED(session->GetMsgStoresTable(0, stores.Put()))) std::abort();
        int count = 0;
        while (RowSet row = NextRow(stores.Get())) {
            const SBinary& id = row->aRow[0].lpProps[0].Value.bin;
            ComPtr<IMsgStore> store;
            if (FAILED(session->OpenMsgStore(0, id.cb, id.lpb, nullptr, 0, store.Put()))) std::abort();
            ULONG tag = PR_IPM_SUBTREE_ENTRYID;
            SPropTagArray tags{1, &tag};
            ULONG valueCount = 0;
            SPropValue* raw = nullptr;
            if (FAILED(store->GetProps(&tags, 0, &valueCount, &raw))) std::abort();
            MapiBuffer<SPropValue> subtree(raw);
            ULONG type = 0;
            ComPtr<IUnknown> top;
            if (FAILED(store->OpenEntry(subtree[0].Value.bin.cb, subtree[0].Value.bin.lpb, nullptr, 0, &type,
                                        top.Put()))) {
                std::abort();
            }
            count += WalkFolder(session, top.As<IMAPIFolder>().Get(), row->aRow[0].lpProps[1].Value.lpszW);
        }
        if (count != kStoreSize) state.SkipWithError("the walk missed messages");
    }
    state.counters["messages"] = kStoreSize;
}
BENCHMARK(BM_WalkStore10k)->Unit(benchmark::kMillisecond);

// The floor: every message row with its properties and its recipients and
// attachments, read with plain SQLite statements in one pass each.
void BM_FloorSqliteScan10k(benchmark::State& state) {
    BenchDevice& device = BigStore();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((device.Root() / "messages.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        std::abort();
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
            if (sqlite3_prepare_v2(db, text, -1, &statement, nullptr) != SQLITE_OK) std::abort();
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

BENCHMARK_MAIN();
