// The organizer program as a whole: BeginApp, the single-instance test and
// the main window (InitInstance), and the end (tray icon removed, EndApp).
// main() and the tests run the program through this class.
#pragma once

#include <memory>

#include "organizer/OrganizerApp.h"
#include "organizer/ui/MainWindow.h"

class OrganizerProgram {
public:
    explicit OrganizerProgram(OrganizerDialogs dialogs);
    ~OrganizerProgram();

    // BeginApp, then InitInstance: when another instance runs, it is asked to
    // show itself and false is returned (the program ends with exit code 0);
    // otherwise the main window is created and shown, and true is returned.
    bool Start();

    // Removes the tray icon and runs EndApp. Safe to call once after Start.
    void End();

    OrganizerApp& App() { return app_; }
    MainWindow* Window() { return window_.get(); }

private:
    OrganizerApp app_;
    OrganizerDialogs dialogs_;
    std::unique_ptr<MainWindow> window_;
    bool ended_ = false;
};
