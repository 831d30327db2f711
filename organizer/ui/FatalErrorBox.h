// The organizer's fatal-error report: a message box with the error text,
// the failing place as its caption and the main window as its owner, shown on
// the GUI thread whichever thread failed. FatalError then ends the program as
// everywhere else.
#pragma once

#include <QPointer>
#include <QWidget>

// Installs the report. `owner` (the main window, once it exists) owns the box.
void InstallFatalErrorBox();
void SetFatalErrorBoxOwner(QWidget* owner);
