// The engine mailbox round trip against its floor.
//
// BM_MailboxRoundTrip: one request with an answer as the programs make it:
// post the request (ring counter and slot), send the message to a live engine
// window in another process, which reads the slot and writes its answer, and
// read the answer.
//
// BM_FloorSocketRoundTripPlusCommit: what that rests on at the least: one
// round trip over a Unix socket to another process and one SQLite commit in
// WAL mode (synchronous=NORMAL, as the registry runs).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "bench/support/BenchMain.h"
#include "bench/support/PingEngine.h"
#include "platform/device/Device.h"

namespace {

void BM_MailboxRoundTrip(benchmark::State& state) { quillbench::RunPingRoundTrips(state); }
BENCHMARK(BM_MailboxRoundTrip)->Unit(benchmark::kMicrosecond);

// A table shaped like the registry's values, in its own WAL database.
class FloorDatabase {
public:
    explicit FloorDatabase(const std::filesystem::path& file) {
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK ||
            sqlite3_exec(db_,
                         "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                         "CREATE TABLE IF NOT EXISTS v(root INTEGER NOT NULL, path TEXT NOT NULL,"
                         " folded TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL,"
                         " PRIMARY KEY(root, path, folded)) WITHOUT ROWID;",
                         nullptr, nullptr, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO v VALUES(?1, ?2, ?3, 1, ?4)", -1, &write_, nullptr) !=
                SQLITE_OK) {
            throw std::runtime_error("the floor database cannot be opened");
        }
    }
    ~FloorDatabase() {
        sqlite3_finalize(write_);
        sqlite3_close_v2(db_);
    }
    FloorDatabase(const FloorDatabase&) = delete;
    FloorDatabase& operator=(const FloorDatabase&) = delete;

    // One committed write of a short text value.
    bool Commit() {
        static const char16_t text[] = u"PONG";
        sqlite3_bind_int64(write_, 1, 0x80000002);
        sqlite3_bind_text(write_, 2, "software\\apps\\quillmoor", -1, SQLITE_STATIC);
        sqlite3_bind_text(write_, 3, "value07", -1, SQLITE_STATIC);
        sqlite3_bind_blob(write_, 4, text, sizeof text, SQLITE_STATIC);
        bool done = sqlite3_step(write_) == SQLITE_DONE;
        sqlite3_reset(write_);
        return done;
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* write_ = nullptr;
};

void BM_FloorSocketRoundTripPlusCommit(benchmark::State& state) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        state.SkipWithError("socketpair failed");
        return;
    }
    pid_t echo = ::fork();
    if (echo == 0) {
        // Answers each 24-byte message with 8 bytes, as a window does.
        ::close(pair[0]);
        char message[24];
        std::int64_t reply = 1;
        while (::recv(pair[1], message, sizeof message, 0) == static_cast<ssize_t>(sizeof message)) {
            ::send(pair[1], &reply, sizeof reply, MSG_NOSIGNAL);
        }
        ::_exit(0);
    }
    ::close(pair[1]);
    FloorDatabase database(platform::DeviceRoot() / "floor.db");
    char message[24] = {};
    for (auto _ : state) {
        std::int64_t reply = 0;
        if (::send(pair[0], message, sizeof message, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof message) ||
            ::recv(pair[0], &reply, sizeof reply, 0) != static_cast<ssize_t>(sizeof reply) || !database.Commit()) {
            state.SkipWithError("the floor round trip failed");
            break;
        }
        benchmark::DoNotOptimize(reply);
    }
    ::close(pair[0]);
    ::waitpid(echo, nullptr, 0);
}
BENCHMARK(BM_FloorSocketRoundTripPlusCommit)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], quillbench::kServePingEngine) == 0) return quillbench::ServePingEngine();
    return quillbench::RunBenchmarksOnDevice(argc, argv);
}
