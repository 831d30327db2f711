// Backup, restore and export over a store of 10,000 SMS, beside their floor:
// the walk of the same store that every bulk command makes (hierarchy
// tables, contents tables, GetMAPI of each message).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>

#include "foundation/settings.h"
#include "operations/xBackup.h"
#include "operations/xExport.h"
#include "operations/xRestore.h"
#include "platform/Device.h"
#include "platform/FileSystem.h"
#include "store/Session.h"
#include "store/qMsg.h"
#include "store/xStore.h"

namespace {

constexpr int kStoreSize = 10000;

// A device in a temporary directory for the life of the program, with the
// output directory and the program's xStore.
class BenchDevice {
public:
    BenchDevice() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillbench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        root_ = pattern;
        ::setenv("QUILLMOOR_DEVICE", root_.c_str(), 1);
        CreateDirectoryW(u"\\Out", nullptr);
        SetRegistryStr(u"OutputDir", u"\\Out");
        SetProgramStore(&store_);
        session_ = ComPtr<IMAPISession>::Adopt(SessionLogon());
    }
    ~BenchDevice() {
        session_.Reset();
        SetProgramStore(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(platform::RuntimeDir(), ignored);
        std::filesystem::remove_all(root_, ignored);
    }
    IMAPISession* Session() const { return session_.Get(); }

private:
    std::filesystem::path root_;
    xStore store_;
    ComPtr<IMAPISession> session_;
};

void WriteSms(IMAPISession* session, std::u16string_view path, int number) {
    qMsg message(session);
    message.SetFolderPath(path);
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
    message.CreateMessage();
    message.SetMAPI();
}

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

using Visit = std::function<void(qMsg&)>;

int WalkFolder(IMAPISession* session, IMAPIFolder* folder, const std::u16string& path, const Visit& visit) {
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
            visit(copy);
            ++count;
        }
        if (values[1].Value.b != 0) count += WalkFolder(session, sub.Get(), subPath, visit);
    }
    return count;
}

// Every message of every store, loaded whole and handed to `visit`.
int WalkStore(IMAPISession* session, const Visit& visit) {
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
        count += WalkFolder(session, top.As<IMAPIFolder>().Get(), row->aRow[0].lpProps[1].Value.lpszW, visit);
    }
    return count;
}

void RemoveOutput(const char16_t* directory) {
    std::filesystem::remove_all(platform::HostPath(std::u16string(u"\\Out\\") + directory));
}

void BM_WalkStore10k(benchmark::State& state) {
    BenchDevice& device = BigStore();
    for (auto _ : state) {
        int count =
            WalkStore(device.Session(), [](qMsg& message) { benchmark::DoNotOptimize(message.Subject()); });
        if (count != kStoreSize) state.SkipWithError("the walk missed messages");
    }
}
BENCHMARK(BM_WalkStore10k)->Unit(benchmark::kMillisecond);

DWORD BackupAll(IMAPISession* session, int clearMarks) {
    DWORD added = 0;
    BeginBackup(clearMarks);
    WalkStore(session, [&](qMsg& message) { added += BackupMessage(message); });
    EndBackup();
    return added;
}

void BM_BackupAll10k(benchmark::State& state) {
    BenchDevice& device = BigStore();
    for (auto _ : state) {
        state.PauseTiming();
        RemoveOutput(u"smsBackup");
        state.ResumeTiming();
        if (BackupAll(device.Session(), 1) != kStoreSize) state.SkipWithError("not every message was added");
    }
}
BENCHMARK(BM_BackupAll10k)->Unit(benchmark::kMillisecond);

void BM_BackupAgain10k(benchmark::State& state) {
    BenchDevice& device = BigStore();
    RemoveOutput(u"smsBackup");
    BackupAll(device.Session(), 1);
    for (auto _ : state) {
        if (BackupAll(device.Session(), 1) != 0) state.SkipWithError("a message was added again");
    }
}
BENCHMARK(BM_BackupAgain10k)->Unit(benchmark::kMillisecond);

// All 10,000 deleted before each run (not timed), then an extra restore.
void BM_RestoreExtra10k(benchmark::State& state) {
    BenchDevice& device = BigStore();
    RemoveOutput(u"smsBackup");
    BackupAll(device.Session(), 1);
    for (auto _ : state) {
        state.PauseTiming();
        for (const char16_t* path : {u"SMS/Inbox", u"SMS/Sent Items", u"SMS/Inbox/Family", u"SMS/Drafts"}) {
            ComPtr<IMAPIFolder> folder =
                ComPtr<IMAPIFolder>::Adopt(ProgramStore().OpenFolder(device.Session(), path));
            std::vector<std::vector<BYTE>> ids;
            ComPtr<IMAPITable> contents;
            if (FAILED(folder->GetContentsTable(0, contents.Put()))) std::abort();
            while (RowSet row = NextRow(contents.Get())) {
                const SBinary& id = row->aRow[0].lpProps[0].Value.bin;
                ids.emplace_back(id.lpb, id.lpb + id.cb);
            }
            std::vector<SBinary> list;
            for (std::vector<BYTE>& id : ids)
                list.push_back(SBinary{static_cast<ULONG>(id.size()), id.data()});
            ENTRYLIST entries{static_cast<ULONG>(list.size()), list.data()};
            if (FAILED(folder->DeleteMessages(&entries, 0, nullptr, 0))) std::abort();
        }
        state.ResumeTiming();
        if (RestoreMessages(0) != kStoreSize) state.SkipWithError("not every message was restored");
    }
}
BENCHMARK(BM_RestoreExtra10k)->Unit(benchmark::kMillisecond);

void BM_ExportAll10k(benchmark::State& state) {
    BenchDevice& device = BigStore();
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

}  // namespace

BENCHMARK_MAIN();
