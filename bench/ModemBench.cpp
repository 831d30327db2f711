// A burst of 1,000 incoming SMS through quillmodem beside the same burst
// through the SMS transport alone.
//
// BM_TransportBurst1000: the floor: 1,000 deliveries as "quillphone receive"
// does its work (phone::ReceiveSms: the inbox, the registered rule clients,
// the Outbox, the hand-over of the new-message bubbles), in one process, on
// a device with the programs installed and no rule client registered.
//
// BM_ModemBurst1000: the same 1,000 messages arriving at a fake ModemManager
// (tests/modem/fake_modemmanager.py on a private dbus-daemon) while
// "quillmodem --modemmanager" runs: the Added signals, each SMS read
// (Properties.GetAll), checked against the delivery ledger, delivered
// through phone::ReceiveSms and deleted from the modem; timed from the burst
// until quillmodem has logged every delivery and the modem is empty. Each
// iteration has a fresh device.
//
// BM_BridgeBurst1000: the burst through modem::SmsBridge alone, in process
// (the floor plus the checks, the delivery lock and the delivery ledger), to
// show where the rest of BM_ModemBurst1000's time goes (D-Bus and the fake).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <systemd/sd-bus.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <vector>
#include <string>

#include "bench/BenchDevice.h"
#include "testsupport/ChildProcess.h"
#include "tools/device/DeviceInstall.h"
#include "platform/base/FileTime.h"
#include "tools/modem/ModemLog.h"
#include "tools/modem/SmsBridge.h"
#include "tools/phone/FactorySetup.h"
#include "tools/phone/NewMessageNotifier.h"
#include "tools/phone/SmsTransport.h"

namespace {

constexpr int kBurst = 1000;
constexpr char kService[] = "org.freedesktop.ModemManager1";
constexpr char kControlPath[] = "/org/quillmoor/FakeModemManager";
constexpr char kControl[] = "org.quillmoor.FakeModemManager";

std::filesystem::path ProgramDir() { return devicetools::RunningProgramDir().parent_path() / "bin"; }

void SetUpDevice() {
    devicetools::InstallPrograms(ProgramDir());
    if (!phone::SetUpFactoryDevice(ProgramDir())) quillbench::EndWithFailure("setting up the device");
}

void BM_TransportBurst1000(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto device = std::make_unique<quillbench::BenchDevice>();
        SetUpDevice();
        auto session = std::make_unique<phone::PhoneSession>();
        state.ResumeTiming();
        for (int i = 0; i < kBurst; ++i) {
            if (!phone::ReceiveSms(*session, u"+3630111", u"burst " + std::u16string(1, u'0' + i % 10)).ok) {
                state.SkipWithError("the transport failed");
            }
        }
        // The burst's bubbles queued for the notifier, before the device goes.
        phone::FinishNewMessageHandOvers();
        state.PauseTiming();
        session.reset();
        device.reset();
        state.ResumeTiming();
    }
    state.counters["sms"] = kBurst;
}
BENCHMARK(BM_TransportBurst1000)->Unit(benchmark::kMillisecond)->Iterations(3);

// What quillmodem adds before the D-Bus calls: the same burst through
// modem::SmsBridge::DeliverAll (the checks and the delivery ledger), in
// process, in batches of 64 as quillmodem takes the answers it has at hand.
class NoRadio : public phone::SmsRadio {
public:
    bool Send(const std::u16string&, const std::u16string&, std::span<const BYTE>) override { return true; }
};

void BM_BridgeBurst1000(benchmark::State& state) {
    constexpr int kBatch = 64;
    for (auto _ : state) {
        state.PauseTiming();
        auto device = std::make_unique<quillbench::BenchDevice>();
        SetUpDevice();
        auto session = std::make_unique<phone::PhoneSession>();
        NoRadio radio;
        modem::SmsBridge bridge(*session, radio);
        modem::SetInfoLogged(false);
        std::vector<modem::SmsBridge::Arrival> arrivals;
        for (int i = 0; i < kBurst; ++i) {
            arrivals.push_back({{u"+3630111", u"burst " + std::u16string(1, u'0' + i % 10),
                                 platform::UnixToFileTime(1797606000 + i, 0)},
                                "bench"});
        }
        state.ResumeTiming();
        for (std::size_t first = 0; first < arrivals.size(); first += kBatch) {
            std::span<const modem::SmsBridge::Arrival> batch(arrivals.data() + first,
                                                             std::min<std::size_t>(kBatch, arrivals.size() - first));
            for (modem::SmsBridge::Outcome outcome : bridge.DeliverAll(batch)) {
                if (outcome != modem::SmsBridge::Outcome::kDelivered) state.SkipWithError("the bridge did not deliver");
            }
        }
        phone::FinishNewMessageHandOvers();
        state.PauseTiming();
        session.reset();
        device.reset();
        state.ResumeTiming();
    }
    state.counters["sms"] = kBurst;
}
BENCHMARK(BM_BridgeBurst1000)->Unit(benchmark::kMillisecond)->Iterations(3);

// A private bus with the fake ModemManager and one modem on it.
class FakeModemManager {
public:
    explicit FakeModemManager(const std::filesystem::path& scratch) {
        std::filesystem::path socket = scratch / "bus";
        std::ofstream(scratch / "bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:path="
            << socket.string()
            << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
               "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>\n";
        bus_ = std::make_unique<quilltest::ChildProcess>(
            "/usr/bin/dbus-daemon",
            std::vector<std::string>{"--config-file=" + (scratch / "bus.conf").string(), "--nofork", "--nosyslog"});
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + socket.string()).c_str(), 1);
        if (!quilltest::WaitUntil([&] { return sd_bus_open_system(&control_) >= 0; })) quillbench::EndWithFailure("opening the fake system bus");
        std::filesystem::path ready = scratch / "fake.ready";
        fake_ = std::make_unique<quilltest::ChildProcess>(
            "/usr/bin/python3",
            std::vector<std::string>{QUILL_TESTS_DIR "/modem/fake_modemmanager.py", ready.string()});
        if (!quilltest::WaitUntil([&] { return std::filesystem::exists(ready); })) quillbench::EndWithFailure("starting the fake ModemManager");
        modem_ = CallForText("AddModem", "");
    }
    ~FakeModemManager() {
        sd_bus_flush_close_unref(control_);
        fake_.reset();
        bus_.reset();
        ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }

    void Burst(int count) {
        if (sd_bus_call_method(control_, kService, kControlPath, kControl, "ReceiveMany", nullptr, nullptr, "ous",
                               modem_.c_str(), static_cast<std::uint32_t>(count), "burst") < 0) {
            quillbench::EndWithFailure("ReceiveMany of the fake ModemManager");
        }
    }
    std::uint32_t MessagesOnModem() {
        sd_bus_message* reply = nullptr;
        std::uint32_t count = UINT32_MAX;
        if (sd_bus_call_method(control_, kService, kControlPath, kControl, "MessageCount", nullptr, &reply, "o",
                               modem_.c_str()) >= 0) {
            sd_bus_message_read(reply, "u", &count);
        }
        sd_bus_message_unref(reply);
        return count;
    }

private:
    std::string CallForText(const char* method, const char* signature) {
        sd_bus_message* reply = nullptr;
        const char* text = "";
        if (sd_bus_call_method(control_, kService, kControlPath, kControl, method, nullptr, &reply, signature) < 0 ||
            sd_bus_message_read(reply, "o", &text) < 0) {
            quillbench::EndWithFailure(std::string("the fake ModemManager's ") + method);
        }
        std::string result = text;
        sd_bus_message_unref(reply);
        return result;
    }

    std::unique_ptr<quilltest::ChildProcess> bus_;
    std::unique_ptr<quilltest::ChildProcess> fake_;
    sd_bus* control_ = nullptr;
    std::string modem_;
};

void BM_ModemBurst1000(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto device = std::make_unique<quillbench::BenchDevice>();
        SetUpDevice();
        auto modemManager = std::make_unique<FakeModemManager>(device->Root());
        std::filesystem::path log = device->Root() / "quillmodem.log";
        auto bridge = std::make_unique<quilltest::ChildProcess>(
            "/bin/sh", std::vector<std::string>{"-c", "exec \"$0\" --modemmanager >'" + log.string() + "' 2>&1",
                                                (ProgramDir() / "quillmodem").string()});
        auto running = [&] {
            std::ifstream in(log);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            return text.find("running with ModemManager") != std::string::npos;
        };
        bool started = quilltest::WaitUntil(running);
        // Counts the deliveries logged so far, reading only what was added.
        std::ifstream logged(log);
        std::string pending;
        std::size_t deliveries = 0;
        auto delivered = [&] {
            logged.clear();
            std::string line;
            while (std::getline(logged, line)) {
                if (logged.eof()) {  // a line not yet ended: read it again next time
                    pending += line;
                    break;
                }
                if ((pending + line).find("delivered SMS") != std::string::npos) ++deliveries;
                pending.clear();
            }
            return deliveries;
        };
        state.ResumeTiming();
        if (started) modemManager->Burst(kBurst);
        // The log is read, not the fake asked, so that the fake serves quillmodem alone.
        bool done = started && quilltest::WaitUntil([&] { return delivered() == static_cast<std::size_t>(kBurst); }, std::chrono::seconds(60)) &&
                    quilltest::WaitUntil([&] { return modemManager->MessagesOnModem() == 0; });
        if (!done) {
            state.SkipWithError("the burst was not delivered");
            break;
        }
        state.PauseTiming();
        ::kill(bridge->Pid(), SIGTERM);
        bridge->WaitExit();
        bridge.reset();
        modemManager.reset();
        device.reset();
        state.ResumeTiming();
    }
    state.counters["sms"] = kBurst;
}
BENCHMARK(BM_ModemBurst1000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
