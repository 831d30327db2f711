/*
 * Starts the organizer and ends it, keeping the window within the life of the application object
 * it refers to.
 */
#include "organizer/ui/OrganizerProgram.h"

#include "organizer/ui/FatalErrorBox.h"

OrganizerProgram::OrganizerProgram(OrganizerDialogs dialogs) : dialogs_(std::move(dialogs)) {}

OrganizerProgram::~OrganizerProgram() {
    // The error box lets go of the window before it is destroyed, so no dangling owner remains.
    SetFatalErrorBoxOwner(nullptr);
    window_.reset();
}

bool OrganizerProgram::Start() {
    app_.BeginApp();
    if (HandOverToRunningInstance()) return false;
    window_ = std::make_unique<MainWindow>(app_, dialogs_);
    if (window_->PlatformWindow() == nullptr) {
        window_.reset();
        return false;
    }
    SetFatalErrorBoxOwner(window_.get());
    window_->show();
    window_->raise();
    window_->activateWindow();
    return true;
}

void OrganizerProgram::End() {
    // A second call does nothing.
    if (ended_) return;
    ended_ = true;
    if (window_) window_->RemoveTrayIcon();
    app_.EndApp();
}
