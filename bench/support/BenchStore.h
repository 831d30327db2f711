// The message store the store, operations and engine benchmarks share: a
// temporary device with the program's xStore and a session, the typical SMS
// they write, and the walk a bulk command makes over a store. Every program
// writes the same messages and walks them the same way, so their figures can
// be set beside each other.
//
// Failures of the platform calls end the program through FailSetUp, which
// says what failed and why: a benchmark that cannot set up its store has
// nothing to measure.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/BenchDevice.h"
#include "store/Session.h"
#include "store/TableRows.h"
#include "store/qMsg.h"
#include "store/xStore.h"

namespace quillbench {

// How many SMS the big stores of the benchmarks hold.
constexpr int kStoreSize = 10000;

// The folders those SMS are spread over, in turn.
constexpr const char16_t* kSmsFolders[] = {u"SMS/Inbox", u"SMS/Sent Items", u"SMS/Inbox/Family", u"SMS/Drafts"};

// A BenchDevice with the program's xStore set and a session logged on, for
// the life of the object. With `withOutputDir` the device also has the
// output directory "\Out", named in the settings, as the operations write
// there. Only one may live at a time: it sets the program's store.
class BenchStore {
public:
    explicit BenchStore(bool withOutputDir = false);
    ~BenchStore();
    BenchStore(const BenchStore&) = delete;
    BenchStore& operator=(const BenchStore&) = delete;

    IMAPISession* Session() const { return session_.Get(); }
    const std::filesystem::path& Root() const { return device_.Root(); }

private:
    BenchDevice device_;
    xStore store_;
    ComPtr<IMAPISession> session_;
};

// The store that the benchmarks of one program share, made at first use with
// `fill` run on it, and removed with its device by EndSharedStore (or
// FailSetUp), so that a benchmark program leaves no device behind. Later
// calls return the same store whatever they pass.
BenchStore& SharedStore(bool withOutputDir, const std::function<void(BenchStore&)>& fill);

// Removes the shared store and its device, when there is one.
void EndSharedStore();

// The main of a program whose benchmarks share a store: runs the benchmarks
// the command line selects, then removes the store. Returns the exit code.
int RunBenchmarksWithSharedStore(int argc, char** argv);

// Ends the program with exit code 1 after printing `what` failed, with the
// last error SQLite reported, to the standard error stream; the shared store
// is removed first.
[[noreturn]] void FailSetUp(const std::string& what);

// Sets a typical incoming SMS on `message`: its text in the subject (the
// last letter from `number`), the sender, class, flags and times, which also
// follow `number`; no recipients, body or attachments.
void FillTypicalSms(qMsg& message, int number);

// Writes a typical SMS (FillTypicalSms) into the folder `path` and returns
// its entry id.
std::vector<BYTE> WriteSms(IMAPISession* session, std::u16string_view path, int number);

// Writes kStoreSize typical SMS, numbered from 0, over kSmsFolders in turn:
// each in a commit of its own, or in groups on a device of its own directory
// (QUILL_BENCH_DEVICE_DIR, see BenchDevice.h).
void FillStore(IMAPISession* session);

using Visit = std::function<void(qMsg&)>;

// Walks the subfolders of `folder` (whose path is `path`) like a bulk
// command: the hierarchy table, each subfolder's contents table (its entry
// ids), every message loaded whole with GetMAPI and handed to `visit`.
// Returns how many messages it visited.
int WalkFolder(IMAPISession* session, IMAPIFolder* folder, const std::u16string& path, const Visit& visit);

// The same walk over every message of every store of the session.
int WalkStore(IMAPISession* session, const Visit& visit);

}  // namespace quillbench
