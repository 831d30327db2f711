// What the organizer's Qt tests share: a device of their own with the built
// programs installed and both data files present, the tools run against it,
// and the answer of the next message box or dialog that a command opens.
#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/DeviceProcesses.h"
#include "testsupport/TestDevice.h"

namespace quilltest {

class OrganizerTestDevice {
public:
    // A fresh device ($QUILLMOOR_DEVICE) with the programs installed, the
    // default profiles and no rules.
    OrganizerTestDevice();
    // Ends every engine and organizer that runs on the device.
    ~OrganizerTestDevice();
    OrganizerTestDevice(const OrganizerTestDevice&) = delete;
    OrganizerTestDevice& operator=(const OrganizerTestDevice&) = delete;

    const std::filesystem::path& Root() const { return device_.Root(); }

    // Writes Settings\Rules.dat (one "|"-ended line per rule).
    void WriteRules(const std::string& content);
    // Writes Settings\Profiles.dat (one name per line).
    void WriteProfiles(const std::string& content);

    // Runs quillctl or quillphone (the name) on the device.
    ToolResult Run(const std::string& tool, const std::vector<std::string>& arguments);

    // The host path of a built program.
    static std::filesystem::path Program(const std::string& name);

    // Whether the engine window exists.
    static bool EngineRuns();

private:
    // Makes test support change the environment through qputenv, under the
    // lock of Qt's own readers, before the device's settings are written.
    struct EnvironmentThroughQt {
        EnvironmentThroughQt();
    };
    EnvironmentThroughQt environment_;
    ScopedDevice device_;
};

// Answers the next modal dialog that appears within `timeoutMs`: `answer`
// gets each modal dialog shown (read its texts, press its buttons); it
// returns true when it took the dialog (and closed it), false to pass it over
// (the busy indicator, say) and wait for the next. Returns at
// once; the dialog is caught while the code under test waits in it. Read the
// result from Caught() after that code has returned.
class ModalCatcher {
public:
    explicit ModalCatcher(std::function<bool(QDialog&)> answer, int timeoutMs = 20000);
    ~ModalCatcher();

    // Whether a dialog was caught (and answered).
    bool Caught() const;

    // A catcher that records the next message box's caption and text, and
    // presses `button`.
    static std::unique_ptr<ModalCatcher> MessageBox(QString* caption, QString* text,
                                                    QMessageBox::StandardButton button = QMessageBox::Ok);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace quilltest
