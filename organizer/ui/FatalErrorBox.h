// The organizer's fatal-error report: a message box with the error text,
// the failing place as its caption and the main window as its owner, shown on
// the GUI thread whichever thread failed. FatalError then ends the program as
// everywhere else.
#pragma once

#include <QPointer>
#include <QWidget>
#include <string_view>

// Installs ShowFatalErrorBox as FatalError's report.
void InstallFatalErrorBox();

// The window that owns the box (the main window, once it exists).
void SetFatalErrorBoxOwner(QWidget* owner);

// Shows the box and returns when the user closed it; from any thread (the box
// is shown on the GUI thread while the caller waits).
void ShowFatalErrorBox(std::u16string_view text, std::u16string_view place);
