#include "bench/support/BenchStore.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <span>

#include "foundation/Settings.h"
#include "platform/device/FileSystem.h"
#include "platform/device/SqliteDatabase.h"
#include "platform/messaging/MapiWriteBatch.h"

namespace quillbench {
namespace {

// The last errors SQLite logged, oldest first: a failed write is followed by
// the errors of undoing it, so the last alone would hide the cause.
constexpr std::size_t kKeptErrors = 4;
std::mutex sqliteErrorMutex;
std::deque<std::string> sqliteErrors;

void KeepSqliteError(int code, const char* codeName, const char* message) {
    std::lock_guard lock(sqliteErrorMutex);
    sqliteErrors.push_back(std::string(codeName) + " (" + std::to_string(code) + "): " + message);
    if (sqliteErrors.size() > kKeptErrors) sqliteErrors.pop_front();
}

// Taken before the program's first database: SQLite accepts a logger only
// before it starts.
const bool sqliteLogged = platform::SqliteDatabase::LogErrorsTo(KeepSqliteError);

std::unique_ptr<BenchStore> shared;

// What is left of the device's file system, since a full one (blocks or
// inodes) is the usual reason a benchmark's store cannot be written.
std::string SpaceLeft(const std::filesystem::path& where) {
    struct statvfs space {};
    if (statvfs(where.c_str(), &space) != 0) return "";
    return "; " + where.string() + " has " + std::to_string(space.f_bavail * space.f_frsize / (1024 * 1024)) +
           " MiB and " + std::to_string(space.f_favail) + " inodes free";
}

}  // namespace

BenchStore& SharedStore(bool withOutputDir, const std::function<void(BenchStore&)>& fill) {
    if (!shared) {
        shared = std::make_unique<BenchStore>(withOutputDir);
        fill(*shared);
    }
    return *shared;
}

void EndSharedStore() { shared.reset(); }

int RunBenchmarksWithSharedStore(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    EndSharedStore();
    return 0;
}

void FailSetUp(const std::string& what) {
    // The system's error of the failed write, when nothing has replaced it.
    int systemError = errno;
    std::string why;
    {
        std::lock_guard lock(sqliteErrorMutex);
        if (sqliteErrors.empty()) {
            why = sqliteLogged ? "SQLite reported no error" : "SQLite's errors are not known";
        } else {
            why = "SQLite";
            for (const std::string& error : sqliteErrors) why += (why == "SQLite" ? ": " : "; then ") + error;
        }
    }
    if (systemError != 0) why += "; the last system error: " + std::string(std::strerror(systemError));
    if (shared) why += SpaceLeft(shared->Root());
    // Its files go with the live device; the object itself is left to the
    // end of the process, since the failing call may still be using it.
    [[maybe_unused]] BenchStore* left = shared.release();
    EndWithFailure(what, why);
}

BenchStore::BenchStore(bool withOutputDir) {
    if (withOutputDir) {
        CreateDirectoryW(u"\\Out", nullptr);
        SetRegistryStr(u"OutputDir", u"\\Out");
    }
    SetProgramStore(&store_);
    session_ = ComPtr<IMAPISession>::Adopt(SessionLogon());
}

BenchStore::~BenchStore() {
    session_.Reset();
    SetProgramStore(nullptr);
}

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

void FillStore(IMAPISession* session) {
    constexpr int folderCount = sizeof(kSmsFolders) / sizeof(kSmsFolders[0]);
    // On a device of its own directory (QUILL_BENCH_DEVICE_DIR, a slow file
    // system) the messages are written in groups, so that the store is ready
    // in seconds; it holds the same messages, in a smaller write-ahead log.
    // Elsewhere each is committed alone, as the figures were always taken.
    const char* named = std::getenv("QUILL_BENCH_DEVICE_DIR");
    const int kPerCommit = named != nullptr && *named != '\0' ? 500 : 1;
    for (int first = 0; first < kStoreSize; first += kPerCommit) {
        platform::MessageWriteBatch batch(session);
        for (int i = first; i < std::min(first + kPerCommit, kStoreSize); ++i) {
            WriteSms(session, kSmsFolders[i % folderCount], i);
        }
        if (!batch.Commit()) {
            FailSetUp("the commit of messages " + std::to_string(first) + " to " +
                      std::to_string(std::min(first + kPerCommit, kStoreSize) - 1));
        }
    }
}

int WalkFolder(IMAPISession* session, IMAPIFolder* folder, const std::u16string& path, const Visit& visit) {
    int count = 0;
    ComPtr<IMAPITable> hierarchy;
    if (FAILED(folder->GetHierarchyTable(0, hierarchy.Put()))) FailSetUp("GetHierarchyTable");
    const ULONG columns[] = {PR_ENTRYID, PR_SUBFOLDERS, PR_DISPLAY_NAME};
    SPropTagArray columnArray{3, columns};
    if (FAILED(hierarchy->SetColumns(&columnArray, 0))) FailSetUp("SetColumns");
    while (RowSet row = NextRow(hierarchy.Get())) {
        const SPropValue* values = row->aRow[0].lpProps;
        ULONG type = 0;
        ComPtr<IUnknown> object;
        if (FAILED(session->OpenEntry(values[0].Value.bin.cb, values[0].Value.bin.lpb, nullptr, 0, &type,
                                      object.Put()))) {
            FailSetUp("OpenEntry of a folder");
        }
        ComPtr<IMAPIFolder> sub = object.As<IMAPIFolder>();
        std::u16string subPath = path + u"/" + values[2].Value.lpszW;
        ComPtr<IMAPITable> contents;
        if (FAILED(sub->GetContentsTable(0, contents.Put()))) FailSetUp("GetContentsTable");
        // As the bulk commands ask: the entry ids alone.
        const ULONG idColumn[] = {PR_ENTRYID};
        SPropTagArray idColumns{1, idColumn};
        if (FAILED(contents->SetColumns(&idColumns, 0))) FailSetUp("SetColumns");
        while (RowSet message = NextRow(contents.Get())) {
            const SBinary& id = message->aRow[0].lpProps[0].Value.bin;
            qMsg copy(session, std::span<const BYTE>(id.lpb, id.cb));
            copy.SetFolderPath(subPath);
            copy.GetMAPI();
            visit(copy);
            ++count;
        }
        if (values[1].Value.b != 0) count += WalkFolder(session, sub.Get(), subPath, visit);
    }
    return count;
}

int WalkStore(IMAPISession* session, const Visit& visit) {
    ComPtr<IMAPITable> stores;
    if (FAILED(session->GetMsgStoresTable(0, stores.Put()))) FailSetUp("GetMsgStoresTable");
    int count = 0;
    while (RowSet row = NextRow(stores.Get())) {
        const SBinary& id = row->aRow[0].lpProps[0].Value.bin;
        ComPtr<IMsgStore> store;
        if (FAILED(session->OpenMsgStore(0, id.cb, id.lpb, nullptr, 0, store.Put()))) FailSetUp("OpenMsgStore");
        ULONG tag = PR_IPM_SUBTREE_ENTRYID;
        SPropTagArray tags{1, &tag};
        ULONG valueCount = 0;
        SPropValue* raw = nullptr;
        if (FAILED(store->GetProps(&tags, 0, &valueCount, &raw))) FailSetUp("GetProps of a store");
        MapiBuffer<SPropValue> subtree(raw);
        ULONG type = 0;
        ComPtr<IUnknown> top;
        if (FAILED(store->OpenEntry(subtree[0].Value.bin.cb, subtree[0].Value.bin.lpb, nullptr, 0, &type,
                                    top.Put()))) {
            FailSetUp("OpenEntry of a store's top folder");
        }
        count += WalkFolder(session, top.As<IMAPIFolder>().Get(), row->aRow[0].lpProps[1].Value.lpszW, visit);
    }
    return count;
}

}  // namespace quillbench
