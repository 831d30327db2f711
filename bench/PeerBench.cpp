// One incoming message as a whole process, beside a mail filter that does the
// same work: BM_PeerProcmail50Recipes runs procmail on one mail through 49
// recipes that do not match and one that files it into a maildir folder;
// BM_QuillphoneReceive50Rules runs `quillphone receive` on one SMS through 49
// Store rules for other numbers and one that stores it. BM_FloorProcessStart
// is starting a program that does nothing, through the same shell. The
// counter `ratio` of the receive is its time over procmail's, measured in the
// same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/BenchDevice.h"
#include "bench/support/BenchSettings.h"
#include "foundation/mailbox.h"
#include "foundation/settings.h"
#include "platform/Window.h"
#include "service/RuleClientService.h"
#include "testsupport/ChildProcess.h"
#include "tools/device/DeviceInstall.h"
#include "tools/phone/FactorySetup.h"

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

void TimeProcesses(benchmark::State& state, const std::string& script, const std::string& program, double* mean) {
    double total = 0;
    for (auto _ : state) {
        auto started = std::chrono::steady_clock::now();
        quilltest::ChildProcess child("/bin/sh", {"-c", script, program});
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

void BM_QuillphoneReceive50Rules(benchmark::State& state) {
    quillbench::WriteSettingsFile(u"Rules.dat", StoreRules());
    SendMyMessage(ENGINE_MSG_COMMAND, u"CACHE_REFRESH");
    std::filesystem::path output = std::filesystem::path(std::getenv("QUILLMOOR_DEVICE")) / "receive.out";
    std::string script = std::string("exec \"$0\" receive --from '") + kFilteredSender +
                         "' --text 'Running late, see you at the station at half past seven.' >\"" +
                         output.string() + "\"";
    double mean = 0;
    TimeProcesses(state, script, (quillbench::ProgramDir() / "quillphone").string(), &mean);
    std::ifstream printed(output);
    std::string line;
    std::getline(printed, line);
    if (line.find("taken over") == std::string::npos) state.SkipWithError("the Store rule did not act");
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
