// The rule client on one incoming SMS, with the real engine running, beside
// the engine's match alone; and the whole SMS transport process
// ("quillphone receive") beside the bare start of a program.
//
// BM_ProcessMessage: CMailRuleClient::ProcessMessage on a delivered SMS that
// matches a Store ("Immediately after receive"), a Backup and an Export rule:
// logon, message copy, folder path, the match request, the stored copy, the
// archive record, the text file, the phone's sound and the alert.
//
// BM_ProcessMessageWithNotifier: the same with a session bus whose
// notification server never answers (a private dbus-daemon and the fake
// server of testsupport/): the engine hands every alert to the desktop, and
// the rule client must not wait for it. Its floor is BM_ProcessMessage, where
// no session bus is there; notify_calls counts the Notify calls the server got.
//
// BM_EngineMatch: its floor, the match request for the same message alone
// (post, send to the engine, the engine's cache lookup and rule rows, reply).
// BM_ProcessMessage/Store, /Backup and /Export: the same call with one of
// the three rules alone, to show what each action costs.
//
// BM_QuillphoneReceive: one "quillphone receive" process from start to end,
// the rule client loaded as the transport loads it; BM_QuillphoneReceiveNoRule
// the same for a message that meets no rule. BM_FloorProcessStart:
// starting and reaping a program that does nothing (/bin/true), through the
// same shell that redirects quillphone's output.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/BenchDevice.h"
#include "bench/support/BenchSettings.h"
#include "foundation/EngineProtocol.h"
#include "foundation/Mailbox.h"
#include "foundation/Startup.h"
#include "platform/messaging/MailRuleClient.h"
#include "platform/windows/Window.h"
#include "ruleclient/RuleClientServer.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/PrivateSessionBus.h"
#include "tools/device/DeviceInstall.h"
#include "tools/phone/FactorySetup.h"
#include "tools/phone/SmsTransport.h"

namespace {

using quillbench::WriteSettingsFile;

constexpr char16_t kSender[] = u"Anna Kovacs <+36201234567>";
constexpr char16_t kText[] = u"Running late, see you at the station at half past seven.";

constexpr char kStoreRule[] = "Store|||+36201234567|AND||SMS/Stored|Immediately after receive|||||||||1\n";
constexpr char kBackupRule[] = "Backup|||+36201234567|AND||||||||||||1\n";
constexpr char kExportRule[] = "Export|||+36201234567|AND||||||||||||1\n";

std::filesystem::path ProgramDir() { return devicetools::RunningProgramDir().parent_path() / "bin"; }

// A device with the programs installed, the three rules for the sender's
// number, and the engine running.
class Service {
public:
    explicit Service(const std::string& rules = std::string(kStoreRule) + kBackupRule + kExportRule) {
        devicetools::InstallPrograms(ProgramDir());
        if (!phone::SetUpFactoryDevice(ProgramDir())) quillbench::EndWithFailure("setting up the device");
        WriteInstallationSettings();
        CreateDataDirectories();
        WriteSettingsFile(u"Profiles.dat", "General\nHome\nMeeting\nOutdoor\nSleep\n");
        WriteSettingsFile(u"Rules.dat", rules);
        StartEngine();
        if (!quilltest::WaitUntil([] { return FindWindowW(ENGINE_WINDOW_CLASS, ENGINE_WINDOW_TITLE) != nullptr; })) {
            quillbench::EndWithFailure("starting the engine", "its window did not come");
        }
        RuleClientAttach();
        session_.emplace();
        store_ = session_->SmsStore();
        ULONG size = 0;
        ENTRYID* raw = nullptr;
        store_->GetReceiveFolder(nullptr, 0, &size, &raw, nullptr);
        inbox_.assign(raw, raw + size);
        MAPIFreeBuffer(raw);
        ComPtr<IClassFactory> factory;
        RuleClientGetClassObject(CLSID_QuillmoorRuleClient, IID_IClassFactory, reinterpret_cast<void**>(factory.Put()));
        factory->CreateInstance(nullptr, IID_IMailRuleClient, reinterpret_cast<void**>(client_.Put()));
        MRCACCESS access = MRC_ACCESS_NONE;
        client_->Initialize(store_.Get(), &access);
    }
    ~Service() {
        client_.Reset();
        store_.Reset();
        session_.reset();
        RuleClientDetach();
        StopEngine();
        quilltest::WaitUntil([] { return FindWindowW(ENGINE_WINDOW_CLASS, ENGINE_WINDOW_TITLE) == nullptr; });
    }

    phone::EntryId Deliver() {
        // Delivery as the transport does it, without running the rule clients.
        return phone::CreateIncomingSms(*session_, kSender, kText);
    }
    MRCHANDLED Process(const phone::EntryId& message) {
        ULONG event = 0;
        MRCHANDLED handled = MRC_NOT_HANDLED;
        client_->ProcessMessage(store_.Get(), static_cast<ULONG>(message.size()), message.data(),
                                static_cast<ULONG>(inbox_.size()), inbox_.data(), &event, &handled);
        return handled;
    }

private:
    std::optional<phone::PhoneSession> session_;
    ComPtr<IMsgStore> store_;
    phone::EntryId inbox_;
    ComPtr<IMailRuleClient> client_;
};

void ProcessMessages(benchmark::State& state, const std::string& rules, MRCHANDLED expected) {
    quillbench::BenchDevice device;
    Service service(rules);
    for (auto _ : state) {
        state.PauseTiming();
        phone::EntryId message = service.Deliver();
        state.ResumeTiming();
        if (service.Process(message) != expected) state.SkipWithError("the rules did not act");
    }
}

void BM_ProcessMessage(benchmark::State& state) {
    ProcessMessages(state, std::string(kStoreRule) + kBackupRule + kExportRule, MRC_HANDLED_DONTCONTINUE);
}
BENCHMARK(BM_ProcessMessage)->Unit(benchmark::kMicrosecond);

void BM_ProcessMessageWithNotifier(benchmark::State& state) {
    quillbench::BenchDevice device;
    if (!quilltest::PrivateSessionBus::Available()) {
        state.SkipWithError("dbus-daemon or python3-dbus is missing");
        return;
    }
    // The engine that the service starts inherits the bus.
    quilltest::PrivateSessionBus bus(device.Root() / "bus");
    if (!bus.Running() || !bus.StartNotificationServer({"--never-answer"})) {
        state.SkipWithError("the private session bus did not come up");
        return;
    }
    {
        Service service(std::string(kStoreRule) + kBackupRule + kExportRule);
        // The engine's first bubble waits for the server's capabilities; once
        // it has been sent, every bubble of the run goes out (or is given up).
        service.Process(service.Deliver());
        if (!quilltest::WaitUntil([&] { return !bus.Calls().empty(); }, std::chrono::seconds(5))) {
            state.SkipWithError("the engine sent no Notify call");
            return;
        }
        for (auto _ : state) {
            state.PauseTiming();
            phone::EntryId message = service.Deliver();
            state.ResumeTiming();
            if (service.Process(message) != MRC_HANDLED_DONTCONTINUE) state.SkipWithError("the rules did not act");
        }
    }
    state.counters["notify_calls"] = static_cast<double>(bus.Calls().size());
}
BENCHMARK(BM_ProcessMessageWithNotifier)->Unit(benchmark::kMicrosecond);

void BM_ProcessMessageStore(benchmark::State& state) { ProcessMessages(state, kStoreRule, MRC_HANDLED_DONTCONTINUE); }
BENCHMARK(BM_ProcessMessageStore)->Unit(benchmark::kMicrosecond);
void BM_ProcessMessageBackup(benchmark::State& state) { ProcessMessages(state, kBackupRule, MRC_NOT_HANDLED); }
BENCHMARK(BM_ProcessMessageBackup)->Unit(benchmark::kMicrosecond);
void BM_ProcessMessageExport(benchmark::State& state) { ProcessMessages(state, kExportRule, MRC_NOT_HANDLED); }
BENCHMARK(BM_ProcessMessageExport)->Unit(benchmark::kMicrosecond);

void BM_EngineMatch(benchmark::State& state) {
    quillbench::BenchDevice device;
    Service service;
    const std::u16string request = std::u16string(kSender) + u"|" + kText + u"|";
    for (auto _ : state) {
        DWORD slot = SendMyMessage(ENGINE_MSG_MATCH, request);
        xRowList rows;
        ReadReplyRows(rows, GetMyReply(slot, request));
        if (rows.Count() != 3) state.SkipWithError("the engine matched other rules");
    }
}
BENCHMARK(BM_EngineMatch)->Unit(benchmark::kMicrosecond);

void ReceiveProcesses(benchmark::State& state, const std::string& rules) {
    quillbench::BenchDevice device;
    Service service(rules);
    // The transport loads the registered rule client.
    RuleClientRegister();
    std::string program = (ProgramDir() / "quillphone").string();
    for (auto _ : state) {
        quilltest::ChildProcess receive(
            "/bin/sh", {"-c", "exec \"$0\" receive --from '+36201234567' --text 'Running late' >/dev/null", program});
        if (receive.WaitExit() != 0) state.SkipWithError("quillphone receive failed");
    }
}

void BM_QuillphoneReceive(benchmark::State& state) {
    ReceiveProcesses(state, std::string(kStoreRule) + kBackupRule + kExportRule);
}
BENCHMARK(BM_QuillphoneReceive)->Unit(benchmark::kMillisecond);

// The transport's own start-up: the rule client loaded and asked, no rule met.
void BM_QuillphoneReceiveNoRule(benchmark::State& state) { ReceiveProcesses(state, ""); }
BENCHMARK(BM_QuillphoneReceiveNoRule)->Unit(benchmark::kMillisecond);

void BM_FloorProcessStart(benchmark::State& state) {
    for (auto _ : state) {
        quilltest::ChildProcess nothing("/bin/sh", {"-c", "exec /bin/true"});
        nothing.WaitExit();
    }
}
BENCHMARK(BM_FloorProcessStart)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
