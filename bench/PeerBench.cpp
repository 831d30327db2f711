// One incoming message as a whole process, beside a mail filter that does the
// same work: BM_PeerProcmail50Recipes runs procmail on one mail through 49
// recipes that do not match and one that files it into a maildir folder;
// BM_QuillphoneReceive50Rules runs `quillphone receive` on one SMS through 49
// Store rules for other numbers and one that stores it. BM_FloorProcessStart
// is starting a program that does nothing, through the same shell. Both
// programs print to /dev/null and are checked by what they filed. The
// counter `ratio` of the receive is its time over procmail's, measured in the
// same run.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/BenchDevice.h"
#include "bench/support/BenchSettings.h"
#include "foundation/EngineProtocol.h"
#include "foundation/Mailbox.h"
#include "foundation/Settings.h"
#include "platform/windows/Window.h"
#include "service/RuleClientService.h"
#include "testsupport/ChildProcess.h"
#include "tools/device/DeviceInstall.h"
#include "tools/phone/FactorySetup.h"
#include "tools/phone/PhoneStore.h"

namespace {

constexpr int kRules = 50;
constexpr char kFilteredSender[] = "+36201234567";


// 49 Store rules for other numbers, then the one that stores the message.
std::string StoreRules() {
    std::string rules;
    for (int n = 1; n < kRules; ++n) {
        rules += "Store|||+3630" + std::to_string(1000000 + n) + "|AND||SMS/Other" + std::to_string(n) +
                 "|Immediately after receive|||||||||1\n";
    }
    return rules + "Store|||" + kFilteredSender + "|AND||SMS/Filed|Immediately after receive|||||||||1\n";
}

// The same filter for procmail: 49 recipes for other senders, one that files.
std::string ProcmailRecipes(const std::filesystem::path& maildir) {
    std::string rc = "MAILDIR=" + maildir.string() + "\nDEFAULT=" + (maildir / "inbox").string() + "/\n";
    for (int n = 1; n < kRules; ++n) {
        rc += ":0\n* ^From:.*other" + std::to_string(n) + "@example\\.org\nother" + std::to_string(n) + "/\n";
    }
    return rc + ":0\n* ^From:.*anna@example\\.org\nfiled/\n";
}

constexpr char kMail[] =
    "From anna@example.org Fri Dec 18 10:00:00 2026\n"
    "From: Anna Kovacs <anna@example.org>\n"
    "To: me@example.org\n"
    "Subject: Running late\n"
    "\n"
    "Running late, see you at the station at half past seven.\n";

double procmailSeconds = 0;

// Returns as soon as the child has ended: its pidfd becomes readable at its
// exit. (ChildProcess::WaitExit looks every 2 ms, which would round each
// time up to the next look and hide any gain below that step.) The child
// stays unreaped, so its pid cannot name another process meanwhile.
void AwaitEnd(const quilltest::ChildProcess& child) {
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child.Pid(), 0));
    if (pidfd < 0) return;  // WaitExit then waits as it does
    pollfd ended{pidfd, POLLIN, 0};
    ::poll(&ended, 1, 20000);
    ::close(pidfd);
}

void TimeProcesses(benchmark::State& state, const std::string& script, const std::string& program, double* mean) {
    double total = 0;
    for (auto _ : state) {
        auto started = std::chrono::steady_clock::now();
        quilltest::ChildProcess child("/bin/sh", {"-c", script, program});
        AwaitEnd(child);
        if (child.WaitExit() != 0) {
            state.SkipWithError("the program failed");
            return;
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    if (mean != nullptr && state.iterations() > 0) *mean = total / static_cast<double>(state.iterations());
}

void BM_FloorProcessStart(benchmark::State& state) { TimeProcesses(state, "exec \"$0\"", "/bin/true", nullptr); }
BENCHMARK(BM_FloorProcessStart)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PeerProcmail50Recipes(benchmark::State& state) {
    std::filesystem::path home = std::filesystem::path(std::getenv("QUILLMOOR_DEVICE")) / "procmail";
    std::filesystem::create_directories(home / "Mail");
    std::ofstream(home / "procmailrc") << ProcmailRecipes(home / "Mail");
    std::ofstream(home / "mail") << kMail;
    std::string script = "exec \"$0\" -m \"" + (home / "procmailrc").string() + "\" <\"" + (home / "mail").string() +
                         "\" >/dev/null";
    TimeProcesses(state, script, "/usr/bin/procmail", &procmailSeconds);
    std::error_code error;
    auto filed = std::filesystem::directory_iterator(home / "Mail" / "filed" / "new", error);
    if (error || std::distance(filed, {}) < static_cast<long>(state.iterations())) {
        state.SkipWithError("procmail did not file the mail");
    }
}
BENCHMARK(BM_PeerProcmail50Recipes)->UseManualTime()->Unit(benchmark::kMillisecond);

// The number of messages in the folder at `path`; 0 when there is none.
long MessagesIn(std::u16string_view path) {
    phone::PhoneSession session;
    for (const phone::FolderInfo& folder : phone::AllFolders(session.Get())) {
        if (folder.path != path) continue;
        ComPtr<IMAPIFolder> opened = phone::OpenFolder(session.Get(), folder.entryId);
        ComPtr<IMAPITable> contents;
        ULONG count = 0;
        if (!opened || FAILED(opened->GetContentsTable(0, contents.Put())) ||
            FAILED(contents->GetRowCount(0, &count))) {
            return 0;
        }
        return static_cast<long>(count);
    }
    return 0;
}

void BM_QuillphoneReceive50Rules(benchmark::State& state) {
    quillbench::WriteSettingsFile(u"Rules.dat", StoreRules());
    SendMyMessage(ENGINE_MSG_COMMAND, u"CACHE_REFRESH");
    std::string script = std::string("exec \"$0\" receive --from '") + kFilteredSender +
                         "' --text 'Running late, see you at the station at half past seven.' >/dev/null";
    double mean = 0;
    TimeProcesses(state, script, (quillbench::ProgramDir() / "quillphone").string(), &mean);
    // As procmail's files are counted: every run stored its SMS.
    if (MessagesIn(u"SMS/Filed") < state.iterations()) state.SkipWithError("the Store rule did not act");
    if (procmailSeconds > 0) state.counters["ratio"] = mean / procmailSeconds;
}
BENCHMARK(BM_QuillphoneReceive50Rules)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    quillbench::BenchDevice device;
    devicetools::InstallPrograms(quillbench::ProgramDir());
    if (!phone::SetUpFactoryDevice(quillbench::ProgramDir())) return 1;
    quillbench::BringIntoService("");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    quillbench::LeaveService();
    return 0;
}
