// Runs work that may block for long (an engine command, a selection over
// thousands of messages) on a thread of its own while the window keeps
// repainting. From half a second on, an indeterminate progress dialog that
// cannot be dismissed shows that the program is busy; the caller waits in a
// local event loop until the work is done, so commands stay modal and run one
// at a time.
//
// An exception thrown by the work (FatalError's in tests) is rethrown to the
// caller on the GUI thread.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <string_view>

// The delay before the busy indicator appears.
inline constexpr int BUSY_INDICATOR_DELAY_MS = 500;

// Runs `work` off the GUI thread and returns when it has ended. `label` is
// the busy indicator's text. Not reentrant: the caller keeps other commands
// out while it runs (IsBusy).
void RunBusy(QWidget* owner, const QString& label, const std::function<void()>& work);

// Tells the indicator how far the work is: `done` of `total` steps, after
// which its bar shows the part done instead of running to and fro. May be
// called from the work's thread as often as it likes.
using ReportProgress = std::function<void(unsigned done, unsigned total)>;

// RunBusy for work with a known length (applying a selection of thousands of
// messages): the work reports its progress through the function it is given.
void RunWithProgress(QWidget* owner, const QString& label, const std::function<void(const ReportProgress&)>& work);

// The busy indicator's text while the program waits for the engine to handle
// the command `word`, naming it ("Waiting for the engine: CACHE_REFRESH").
QString EngineWaitLabel(std::u16string_view word);

// Sends `word` to the engine (SendMyMessage, not waiting for an answer) off
// the GUI thread behind the indicator named by EngineWaitLabel: the engine
// may be busy for long (a cache rebuild over thousands of contacts).
void SendToEngineBusy(QWidget* owner, std::u16string_view word);

// Whether RunBusy or RunWithProgress is running work now.
bool IsBusy();

// Takes the busy indicator of the running work off the screen for good (it
// neither shows later nor comes back): the fatal-error box calls it, since
// an indicator opening over the box would take every click and key from it
// while the program waits for the box. GUI thread only.
void WithdrawBusyIndicator();
