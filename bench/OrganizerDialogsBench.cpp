// Opening the organizer's rule dialogs on a phone with many contacts and a
// full rule table: the rule organizer with 50 rules (its rows, check boxes
// and fitted columns) and the criteria dialog with 5,000 contacts (their
// names and categories read through the contacts object model, sorted into
// its boxes). Their floor is the engine's own pass over the same contacts
// and rules, BM_CacheRebuild, in the same run: opening either dialog should
// cost at most twice that.
//
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <QApplication>
#include <QComboBox>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/BenchDevice.h"
#include "bench/support/BenchSettings.h"
#include "engine/xCache.h"
#include "foundation/Startup.h"
#include "organizer/CriteriaEditor.h"
#include "organizer/OrganizerApp.h"
#include "organizer/OrganizerState.h"
#include "organizer/ui/CriteriaDialog.h"
#include "organizer/ui/RuleOrganizerDialog.h"
#include "organizer/ui/RuleRowsModel.h"
#include "platform/contacts/ContactStore.h"
#include "tools/device/DeviceInstall.h"

namespace {

using quillbench::WriteSettingsFile;

constexpr int kContacts = 5000;

[[noreturn]] void Fail(const char* what) {
    quillbench::EndWithFailure(std::string("organizer_dialogs_bench: ") + what);
}

std::u16string Text(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// 50 rules of every kind, all in the current profile: rules by phone, by
// contact, by category and for every contact, with parameters.
std::string RulesFile() {
    std::string file;
    for (int i = 0; i < 50; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 5) {
            case 0: file += "Hide|||+36 1 555 " + n + "|NOT|urgent|||||||||||1\n"; break;
            case 1: file += "Store||Contact " + n + "||AND||SMS/Inbox/Friends " + n + "|Move after read|||||||||1\n"; break;
            case 2: file += "Tone|Work " + n + "|||AND||\\Windows\\Alarm" + n + ".wav|Play once|||||||||1\n"; break;
            case 3: file += "Reply|||+36 30 " + n + "|AND|lunch|Busy, I call you back.|30|||||||||1\n"; break;
            default: file += "Forward||" + std::string(i == 4 ? "All Contact" : "Contact " + n) +
                             "||AND||+36 70 " + n + "|Custom text|Sent on by the organizer||||||||1\n";
        }
    }
    return file;
}

void AddContacts() {
    for (int i = 0; i < kContacts; ++i) {
        platform::ContactRecord record;
        record[platform::ContactProperty::FirstName] = u"Contact";
        record[platform::ContactProperty::LastName] = Text(std::to_string(i));
        record[platform::ContactProperty::Categories] = Text("Work " + std::to_string(i % 50) + ", Friends");
        char number[32];
        std::snprintf(number, sizeof number, "+36 20 %03d %04d", i / 1000, i % 1000 * 7);
        record[platform::ContactProperty::MobileTelephoneNumber] = Text(number);
        if (FAILED(platform::AddContact(record, nullptr))) Fail("AddContact failed");
    }
}

// The organizer started on a device of its own with the contacts and rules.
class Scenario {
public:
    Scenario() {
        devicetools::InstallPrograms(devicetools::RunningProgramDir().parent_path() / "bin");
        WriteInstallationSettings();
        CreateDataDirectories();
        WriteSettingsFile(u"Profiles.dat", "General\nHome\nMeeting\nOutdoor\nSleep\n");
        WriteSettingsFile(u"Rules.dat", RulesFile());
        AddContacts();
        app_.BeginApp();
        if (app_.Rules().Count != 50) Fail("the rule table did not load");
    }
    ~Scenario() { app_.EndApp(); }

    OrganizerApp& App() { return app_; }

private:
    quillbench::BenchDevice device_;
    OrganizerApp app_;
};

Scenario* theScenario = nullptr;

void BM_CacheRebuild(benchmark::State& state) {
    xCache cache(theScenario->App().Rules());
    for (auto _ : state) {
        cache.Refresh();
        benchmark::DoNotOptimize(cache.Count());
    }
    state.counters["entries"] = cache.Count();
}

void BM_OpenRuleOrganizer50(benchmark::State& state) {
    InitialRuleFilter = u"All Rules";
    int rows = 0;
    for (auto _ : state) {
        RuleOrganizerDialog dialog(nullptr, theScenario->App());
        dialog.show();
        QApplication::processEvents();
        rows = dialog.Model().rowCount();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = rows;
}

void BM_OpenCriteriaDialog5000Contacts(benchmark::State& state) {
    EditedAction = u"Hide";
    int contacts = 0;
    for (auto _ : state) {
        CriteriaEditor editor(theScenario->App().Rules(), NO_RULE);
        CriteriaDialog dialog(nullptr, editor);
        dialog.show();
        QApplication::processEvents();
        contacts = dialog.ContactBox().count();
        benchmark::DoNotOptimize(contacts);
    }
    state.counters["contacts"] = contacts;
}

}  // namespace

BENCHMARK(BM_CacheRebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenRuleOrganizer50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCriteriaDialog5000Contacts)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    {
        Scenario scenario;
        theScenario = &scenario;
        benchmark::RunSpecifiedBenchmarks();
        theScenario = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
