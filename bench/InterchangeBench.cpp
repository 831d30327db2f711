// The import and export of the Android SMS backup application's XML, each
// beside its floor; the counter `ratio` of each is its cost over its
// floor's, measured in the same run.
//
// BM_TransportBurst1000: the floor of the import: 1,000 deliveries as
// "quillphone receive" does its work (phone::ReceiveSms), as in
// modem_bench. BM_ImportAndroidXml10k: a 10,000-SMS file imported into a
// fresh device (reading, the "same message" keys, the grouped commits); its
// ratio is its cost per message over the transport's per message.
//
// BM_WalkStore10k: the floor of the export: the bulk commands' walk of a
// store of 10,000 SMS (bench/support/BenchStore.h).
// BM_ExportAndroidXml10k: the same store exported to a file; its ratio is
// its time over the walk's.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "bench/BenchDevice.h"
#include "bench/support/BenchStore.h"
#include "interchange/MessageExport.h"
#include "interchange/MessageImport.h"
#include "tools/device/DeviceInstall.h"
#include "tools/phone/FactorySetup.h"
#include "tools/phone/NewMessageNotifier.h"
#include "tools/phone/SmsTransport.h"

namespace {

constexpr int kBurst = 1000;
constexpr int kImported = 10000;

double transportSecondsPerMessage = 0;
double walkSeconds = 0;

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::filesystem::path ProgramDir() { return devicetools::RunningProgramDir().parent_path() / "bin"; }

// A scratch directory of the run, outside every device.
const std::filesystem::path& Scratch() {
    static const std::filesystem::path path = [] {
        std::filesystem::path made =
            std::filesystem::temp_directory_path() / ("quillbench-interchange-" + std::to_string(::getpid()));
        std::filesystem::create_directories(made);
        return made;
    }();
    return path;
}

void BM_TransportBurst1000(benchmark::State& state) {
    double total = 0;
    for (auto _ : state) {
        auto device = std::make_unique<quillbench::BenchDevice>();
        devicetools::InstallPrograms(ProgramDir());
        if (!phone::SetUpFactoryDevice(ProgramDir())) std::abort();
        auto session = std::make_unique<phone::PhoneSession>();
        Clock::time_point start = Clock::now();
        for (int i = 0; i < kBurst; ++i) {
            if (!phone::ReceiveSms(*session, u"+3630111", u"burst " + std::u16string(1, u'0' + i % 10)).ok) {
                state.SkipWithError("the transport failed");
            }
        }
        // The burst's bubbles queued for the notifier, before the device goes.
        phone::FinishNewMessageHandOvers();
        double seconds = SecondsSince(start);
        state.SetIterationTime(seconds);
        total += seconds;
    }
    transportSecondsPerMessage = total / static_cast<double>(state.iterations()) / kBurst;
    state.counters["sms"] = kBurst;
}
BENCHMARK(BM_TransportBurst1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The typical SMS of the benchmarks, as the Android application writes them.
std::filesystem::path AndroidFile() {
    std::filesystem::path path = Scratch() / "sms.xml";
    if (std::filesystem::exists(path)) return path;
    std::ofstream out(path);
    out << "<?xml version='1.0' encoding='UTF-8' standalone='yes' ?>\n<smses count=\"" << kImported
        << "\" backup_set=\"bench\" type=\"full\">\n";
    for (int i = 0; i < kImported; ++i) {
        out << "  <sms protocol=\"0\" address=\"+36201234567\" date=\"" << 1682944496000LL + i * 1000LL
            << "\" type=\"" << (i % 2 + 1)
            << "\" subject=\"null\" body=\"Running late, see you at the station at half past seven. Message "
            << static_cast<char>('A' + i % 26)
            << "\" toa=\"null\" sc_toa=\"null\" service_center=\"null\" read=\"1\" status=\"-1\" locked=\"0\" "
               "date_sent=\"0\" sub_id=\"-1\" readable_date=\"May 1, 2023 12:34:56 PM\" contact_name=\"Anna Kovacs\" />\n";
    }
    out << "</smses>\n";
    return path;
}

void BM_ImportAndroidXml10k(benchmark::State& state) {
    std::filesystem::path file = AndroidFile();
    double total = 0;
    for (auto _ : state) {
        auto device = std::make_unique<quillbench::BenchStore>();
        std::FILE* in = std::fopen(file.c_str(), "rb");
        Clock::time_point start = Clock::now();
        interchange::ImportReport report =
            interchange::ImportFromFile(device->Session(), in, interchange::ForeignFormat::kAndroidXml);
        double seconds = SecondsSince(start);
        std::fclose(in);
        if (report.added != static_cast<std::uint64_t>(kImported)) state.SkipWithError("not every message was added");
        state.SetIterationTime(seconds);
        total += seconds;
    }
    double perMessage = total / static_cast<double>(state.iterations()) / kImported;
    if (transportSecondsPerMessage > 0) state.counters["ratio"] = perMessage / transportSecondsPerMessage;
    state.counters["sms"] = kImported;
}
BENCHMARK(BM_ImportAndroidXml10k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The store of the walk and the export: 10,000 SMS, made once.
quillbench::BenchStore& BigStore() {
    static quillbench::BenchStore* device = [] {
        auto* made = new quillbench::BenchStore();
        quillbench::FillStore(made->Session());
        return made;
    }();
    return *device;
}

void BM_WalkStore10k(benchmark::State& state) {
    quillbench::BenchStore& device = BigStore();
    double total = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        int count = quillbench::WalkStore(device.Session(),
                                          [](qMsg& message) { benchmark::DoNotOptimize(message.Subject()); });
        double seconds = SecondsSince(start);
        if (count != quillbench::kStoreSize) state.SkipWithError("the walk missed messages");
        state.SetIterationTime(seconds);
        total += seconds;
    }
    walkSeconds = total / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WalkStore10k)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ExportAndroidXml10k(benchmark::State& state) {
    quillbench::BenchStore& device = BigStore();
    std::filesystem::path file = Scratch() / "export.xml";
    double total = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        interchange::ExportReport report = interchange::ExportMessagesToFile(
            device.Session(), file, interchange::ExportFormat::kAndroidXml, {});
        double seconds = SecondsSince(start);
        if (!report.ok || report.messages != static_cast<std::uint64_t>(quillbench::kStoreSize)) {
            state.SkipWithError("not every message was exported");
        }
        state.SetIterationTime(seconds);
        total += seconds;
    }
    double mean = total / static_cast<double>(state.iterations());
    if (walkSeconds > 0) state.counters["ratio"] = mean / walkSeconds;
}
BENCHMARK(BM_ExportAndroidXml10k)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(Scratch(), ignored);
    return 0;
}
