// The engine mailbox round trip against its floor.
//
// BM_MailboxRoundTrip: one request with an answer as the programs make it:
// post the request (ring counter and slot), send the message to a live engine
// window in another process, which reads the slot and writes its answer, and
// read the answer.
//
// BM_FloorSocketRoundTripPlusCommit: what that rests on at the least: one
// round trip over a Unix socket to another process and one SQLite commit in
// WAL mode (synchronous=NORMAL, as the registry runs), through the platform's
// SQLite, the only one a process holds.
#include <benchmark/benchmark.h>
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
#include "platform/device/SqliteDatabase.h"

namespace {

void BM_MailboxRoundTrip(benchmark::State& state) { quillbench::RunPingRoundTrips(state); }
BENCHMARK(BM_MailboxRoundTrip)->Unit(benchmark::kMicrosecond);

// A table shaped like the registry's values, in its own WAL database.
class FloorDatabase {
public:
    explicit FloorDatabase(const std::filesystem::path& file) {
        if (!db_.Open(file,
                      "CREATE TABLE IF NOT EXISTS v(root INTEGER NOT NULL, path TEXT NOT NULL,"
                      " folded TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL,"
                      " PRIMARY KEY(root, path, folded)) WITHOUT ROWID;")) {
            throw std::runtime_error("the floor database cannot be opened");
        }
        write_ = db_.Prepare("INSERT OR REPLACE INTO v VALUES(?1, ?2, ?3, 1, ?4)");
        if (!write_.Valid()) throw std::runtime_error("the floor database cannot be opened");
    }
    FloorDatabase(const FloorDatabase&) = delete;
    FloorDatabase& operator=(const FloorDatabase&) = delete;

    // One committed write of a short text value.
    bool Commit() {
        static const char16_t text[] = u"PONG";
        write_.Bind(1, std::int64_t{0x80000002})
            .Bind(2, std::string_view("software\\apps\\quillmoor"))
            .Bind(3, std::string_view("value07"))
            .BindBlob(4, text, sizeof text);
        return write_.Run();
    }

private:
    platform::SqliteDatabase db_;
    platform::SqliteStatement write_;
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
