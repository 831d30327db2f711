/*
 * Sets up a device for the organizer's Qt tests, runs tools on it, ends its programs afterwards,
 * and answers modal dialogs while the code under test is blocked in them. A ModalCatcher has to
 * exist before the call that opens the dialog: its timer keeps firing inside the dialog's own
 * event loop, offers the visible dialog to the answer function and stops once that accepts it or
 * the time runs out.
 */
#include "organizer/ui/tests/support/OrganizerTestDevice.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "foundation/DataFiles.h"
#include "foundation/EngineProtocol.h"
#include "foundation/Mailbox.h"
#include "foundation/Settings.h"
#include "foundation/Startup.h"
#include "platform/windows/Window.h"
#include "testsupport/Environment.h"
#include "tools/device/DeviceInstall.h"

namespace quilltest {
namespace {

void WriteSettingsFile(std::u16string_view name, const std::string& content) {
    OwnedFile file = MyCreateFile(OutputDir(), u"Settings", u"", name, u"w");
    if (!file) throw std::runtime_error("cannot write a data file of the test device");
    std::fwrite(content.data(), 1, content.size(), file.get());
}

}  // namespace

// Runs before device_ is constructed, because environment_ is declared first; swapping the two
// members would build the device before this writer is in place.
OrganizerTestDevice::EnvironmentThroughQt::EnvironmentThroughQt() {
    UseEnvironmentWriter([](const char* name, const char* value) {
        if (value != nullptr) {
            qputenv(name, QByteArray(value));
        } else {
            qunsetenv(name);
        }
    });
}

OrganizerTestDevice::OrganizerTestDevice() {
    devicetools::InstallPrograms(TestProgramDir());
    // The settings as the organizer's start leaves them, without bringing
    // the engine and the rule client into service: the output directory with
    // its data directories.
    WriteInstallationSettings();
    CreateDataDirectories();
    WriteSettingsFile(u"Profiles.dat", "General\nHome\nMeeting\nOutdoor\nSleep\n");
    WriteRules("");
}

OrganizerTestDevice::~OrganizerTestDevice() {
    // The programs are ended here because device_, and with it Root(), still exists while the
    // destructor's body runs.
    if (EngineRuns()) StopEngine();
    EndDeviceProcesses(Root(), "quillrun", 5);
    EndDeviceProcesses(Root(), "quillmoor", 0);
}

void OrganizerTestDevice::WriteRules(const std::string& content) { WriteSettingsFile(u"Rules.dat", content); }

void OrganizerTestDevice::WriteProfiles(const std::string& content) { WriteSettingsFile(u"Profiles.dat", content); }

ToolResult OrganizerTestDevice::Run(const std::string& tool, const std::vector<std::string>& arguments) {
    return RunTool(Program(tool), arguments, Root());
}

std::filesystem::path OrganizerTestDevice::Program(const std::string& name) { return TestProgramDir() / name; }

bool OrganizerTestDevice::EngineRuns() { return FindWindowW(ENGINE_WINDOW_CLASS, ENGINE_WINDOW_TITLE) != nullptr; }

struct ModalCatcher::State {
    std::function<bool(QDialog&)> answer;
    QTimer timer;
    bool caught = false;
};

ModalCatcher::ModalCatcher(std::function<bool(QDialog&)> answer, int timeoutMs)
    : state_(std::make_shared<State>()) {
    state_->answer = std::move(answer);
    // The state owns the timer and the timer's connection owns this callback, so a shared pointer
    // captured here would keep the state alive for ever.
    std::weak_ptr<State> weak = state_;
    auto started = std::chrono::steady_clock::now();
    QObject::connect(&state_->timer, &QTimer::timeout, [weak, started, timeoutMs] {
        auto state = weak.lock();
        if (!state || state->caught) return;
        // Giving up is silent: the timer stops and Caught() stays false.
        if (std::chrono::steady_clock::now() - started > std::chrono::milliseconds(timeoutMs)) {
            state->timer.stop();
            return;
        }
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible()) return;
        // A refused dialog is offered again at the next tick, so the answer function may be called
        // many times for one dialog.
        if (!state->answer(*dialog)) return;
        state->caught = true;
        state->timer.stop();
    });
    state_->timer.start(10);
}

ModalCatcher::~ModalCatcher() { state_->timer.stop(); }

bool ModalCatcher::Caught() const { return state_->caught; }

std::unique_ptr<ModalCatcher> ModalCatcher::MessageBox(QString* caption, QString* text,
                                                       QMessageBox::StandardButton button) {
    // The strings are written later, from the timer, so they must live until the box has been
    // answered; a null pointer skips that text.
    return std::make_unique<ModalCatcher>([caption, text, button](QDialog& dialog) {
        auto* box = qobject_cast<QMessageBox*>(&dialog);
        if (box == nullptr) return false;
        if (caption) *caption = box->windowTitle();
        if (text) *text = box->text();
        if (QAbstractButton* pressed = box->button(button)) {
            pressed->click();
        } else {
            // A box without the wanted button is still closed, so that the code waiting in it goes
            // on, and it counts as caught.
            box->reject();
        }
        return true;
    });
}

}  // namespace quilltest
