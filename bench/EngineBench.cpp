// The engine's requests from another process, beside their floors.
//
// BM_MailboxRoundTrip (floor of the match): one command with an answer to a
// window in another process that only reads the slot and writes "PONG".
// BM_EngineMatch: a match request to the running engine (50 rules, 2,000
// contacts in its cache) whose answer names one rule row, read back as the
// rule client reads it.
//
// BM_WalkStore10k (floor of the bulk commands): the bulk commands' walk of a
// store of 10,000 SMS in this process, every message loaded whole, with an
// operation that does nothing. BM_HideAll10k and BM_UnhideAll10k: the engine's
// HIDE_ALL and UNHIDE_ALL over the same store, sent as the organizer sends them.
//
// The figures are wall-clock times: the work happens in another process.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

#include "bench/BenchDevice.h"
#include "bench/support/BenchSettings.h"
#include "bench/support/BenchStore.h"
#include "bench/support/PingEngine.h"
#include "engine/BulkCommands.h"
#include "engine/xCache.h"
#include "foundation/EngineProtocol.h"
#include "foundation/Mailbox.h"
#include "foundation/Row.h"
#include "foundation/Startup.h"
#include "foundation/Times.h"
#include "platform/contacts/ContactStore.h"
#include "platform/base/Utf.h"
#include "platform/windows/Window.h"
#include "rules/xRule.h"
#include "store/Session.h"
#include "store/qMsg.h"
#include "store/xStore.h"
#include "testsupport/ChildProcess.h"
#include "tools/device/DeviceInstall.h"

namespace {

using quillbench::WriteSettingsFile;

constexpr int kContacts = 2000;

using quillbench::EngineWindowExists;

// One line of Settings\Rules.dat: the given leading fields, the others
// empty, in profile 0.
std::string RuleLine(std::initializer_list<std::string> fields) {
    std::string line;
    std::size_t count = 0;
    for (const std::string& field : fields) {
        line += field + "|";
        ++count;
    }
    for (; count < RULE_FIELDS; ++count) line += "|";
    return line + "1\n";
}

// 50 rules of the current profile: numbers, contacts, categories and the
// two "all" selections.
std::string RulesFile() {
    std::string rules;
    const char* actions[] = {"Hide", "Tone", "Reply", "Backup", "Export"};
    for (int i = 0; i < 30; ++i) {
        rules += RuleLine({actions[i % 5], "", "", "+36 20 " + std::to_string(1000000 + i), "AND",
                           i % 3 == 0 ? "late" : ""});
    }
    for (int i = 0; i < 10; ++i) rules += RuleLine({actions[i % 5], "", "Contact " + std::to_string(i * 7), "", "AND"});
    for (int i = 0; i < 8; ++i) rules += RuleLine({actions[i % 5], "Group" + std::to_string(i), "", "", "AND"});
    rules += RuleLine({"Blacklist", "All Category", "", "", "NOT", "friend"});
    rules += RuleLine({"Whitelist", "", "All Contact", "", "AND", "friend"});
    return rules;
}

void AddContacts() {
    for (int i = 0; i < kContacts; ++i) {
        platform::ContactRecord contact;
        contact[platform::ContactProperty::FirstName] = u"Contact";
        contact[platform::ContactProperty::LastName] = platform::FromUtf8(std::to_string(i));
        contact[platform::ContactProperty::Categories] = platform::FromUtf8("Group" + std::to_string(i % 10));
        contact[platform::ContactProperty::MobileTelephoneNumber] =
            platform::FromUtf8("+36 30 " + std::to_string(2000000 + i));
        CEOID oid = 0;
        if (platform::AddContact(contact, &oid) != S_OK) quillbench::EndWithFailure("AddContact");
    }
}

// The device of the whole program: the programs installed, the settings
// prepared, the rules, the contacts and 10,000 SMS in four folders.
class EngineWorld {
public:
    EngineWorld() {
        SetProgramStore(&store_);
        devicetools::InstallPrograms(devicetools::RunningProgramDir().parent_path() / "bin");
        WriteInstallationSettings();
        CreateDataDirectories();
        WriteSettingsFile(u"Profiles.dat", "General\nHome\nMeeting\nOutdoor\nSleep\n");
        WriteSettingsFile(u"Rules.dat", RulesFile());
        AddContacts();
        session_ = SessionLogon();
        quillbench::FillStore(session_);
    }
    ~EngineWorld() {
        StopEngineProcess();
        SessionLogoff(session_);
        SetProgramStore(nullptr);
    }

    IMAPISession* Session() const { return session_; }

    // The real engine, started once and kept for the benchmarks that use it.
    bool StartEngineProcess() {
        if (engine_) return true;
        engine_ = std::make_unique<quilltest::ChildProcess>(
            devicetools::RunningProgramDir().parent_path() / "bin" / "quillrun", std::vector<std::string>{});
        if (!quilltest::WaitUntil(EngineWindowExists, std::chrono::seconds(60))) return false;
        // The first answer comes once BeginApp (cache build included) is done.
        DWORD slot = SendMyMessage(ENGINE_MSG_COMMAND, u"UNHIDE_NEW");
        GetMyReply(slot, u"UNHIDE_NEW");
        return true;
    }
    void StopEngineProcess() {
        if (!engine_) return;
        StopEngine();
        engine_->WaitExit();
        engine_.reset();
    }

private:
    quillbench::BenchDevice device_;
    xStore store_;
    IMAPISession* session_ = nullptr;
    std::unique_ptr<quilltest::ChildProcess> engine_;
};

// Made at first use and ended by main before the program exits, while every
// service of the process is still there.
EngineWorld* g_world = nullptr;

EngineWorld& World() {
    if (g_world == nullptr) g_world = new EngineWorld();
    return *g_world;
}

std::u16string Command(std::u16string_view word) {
    DWORD slot = SendMyMessage(ENGINE_MSG_COMMAND, word);
    return GetMyReply(slot, word);
}

// Runs a command outside the timing and lets the engine's store watch pass
// the command's own events (they reach it up to 100 ms later), so that the
// next timed command is measured alone.
void UntimedCommand(benchmark::State& state, std::u16string_view word) {
    state.PauseTiming();
    Command(word);
    WaitMs(300);
    // A request that is answered after the events queued before it.
    const std::u16string probe = u"0||";
    GetMyReply(SendMyMessage(ENGINE_MSG_MATCH, probe), probe);
    state.ResumeTiming();
}

void BM_MailboxRoundTrip(benchmark::State& state) {
    World();
    quillbench::RunPingRoundTrips(state);
}
BENCHMARK(BM_MailboxRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_EngineMatch(benchmark::State& state) {
    if (!World().StartEngineProcess()) {
        state.SkipWithError("the engine did not start");
        return;
    }
    xRow request;
    request.AddString(u"Tone <+36201000001>");
    request.AddString(u"Running late, see you at the station");
    const std::u16string sent = RowConcat(request);
    for (auto _ : state) {
        DWORD slot = SendMyMessage(ENGINE_MSG_MATCH, sent);
        xRowList rows;
        ReadReplyRows(rows, GetMyReply(slot, sent));
        if (rows.Count() != 1) state.SkipWithError("the match did not answer one rule");
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_EngineMatch)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A walk that loads every message and does nothing with it.
void BM_WalkStore10k(benchmark::State& state) {
    World();
    xRule rules;
    xCache cache(rules);
    BulkContext context{rules, cache, nullptr};
    for (auto _ : state) {
        DWORD count = MakeRules(context, u"ExportAll");
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_WalkStore10k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HideAll10k(benchmark::State& state) {
    if (!World().StartEngineProcess()) {
        state.SkipWithError("the engine did not start");
        return;
    }
    const std::u16string expected = u"10000 messages hided successfully.";
    for (auto _ : state) {
        if (Command(u"HIDE_ALL") != expected) state.SkipWithError("HIDE_ALL did not hide every message");
        UntimedCommand(state, u"UNHIDE_ALL");
    }
}
BENCHMARK(BM_HideAll10k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_UnhideAll10k(benchmark::State& state) {
    if (!World().StartEngineProcess()) {
        state.SkipWithError("the engine did not start");
        return;
    }
    const std::u16string expected = u"10000 messages unhided successfully.";
    for (auto _ : state) {
        UntimedCommand(state, u"HIDE_ALL");
        if (Command(u"UNHIDE_ALL") != expected) state.SkipWithError("UNHIDE_ALL did not unhide every message");
    }
}
BENCHMARK(BM_UnhideAll10k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == quillbench::kServePingEngine) return quillbench::ServePingEngine();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete g_world;
    return 0;
}
