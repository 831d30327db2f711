// Long work with a known length (applying a selection of thousands of
// messages) on a thread of its own, with a progress bar from half a second
// on, while the window keeps repainting. Like RunBusy (BusyWork.h), the
// caller waits in a local event loop that holds back user input, the bar
// cannot be dismissed, and an exception of the work (FatalError's in tests)
// is rethrown on the GUI thread.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

// Tells the bar how far the work is: `done` of `total` steps. May be called
// from the work's thread as often as it likes.
using ReportProgress = std::function<void(unsigned done, unsigned total)>;

// Runs `work` off the GUI thread and returns when it has ended. `label` is
// the bar's text.
void RunWithProgress(QWidget* owner, const QString& label, const std::function<void(const ReportProgress&)>& work);
