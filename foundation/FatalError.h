// The fatal-error report: how the system ends when a platform call fails.
//
// No operation of the system has an error return: a failed platform call ends
// the program through FatalError with the call's text and the failing place.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// Reports `text` (such as "OpenEntry failed.") with the failing `place` (such as
// "xStore::OpenFolder") and ends the program at once with exit code 0. The
// installed handler runs first; by default it writes both to standard error
// and the system log (platform/base/SystemLog.h), as "place: text". A handler that
// throws (as the tests' handler does) unwinds to its catcher instead of
// ending the process.
//
// The program ends through std::quick_exit after flushing standard output and
// standard error: no destructor of a static object runs, so nothing the
// program holds (an open backup or export, its index and folder list) is
// saved or waited for. Handlers registered with at_quick_exit run first; a
// program that hosts a library (the SMS transport and its rule clients)
// learns there that the library ended it. Inside a FatalErrorsHeld scope
// of its thread it throws HeldFatalError instead and reports nothing.
[[noreturn]] void FatalError(std::u16string_view text, std::u16string_view place);

using FatalErrorHandler = std::function<void(std::u16string_view text, std::u16string_view place)>;

// Replaces the handler that FatalError calls before ending the program and
// returns the previous one. An empty handler restores the default report.
// May be called from any thread; FatalError uses the handler installed when
// it starts.
FatalErrorHandler SetFatalErrorHandler(FatalErrorHandler handler);

// A FatalError raised on a thread inside a FatalErrorsHeld scope: not
// reported there, but thrown as this exception, for the thread that handed
// it the work to report (with FatalError, on that thread) where the program
// reports its failures. Helper threads of the system's own work use it: a
// report shows in the program's own way only from the program's thread (the
// organizer's window), and the program ends there.
struct HeldFatalError {
    std::u16string text;
    std::u16string place;
};

// While an object of this class lives, FatalError on its thread throws
// HeldFatalError instead of reporting and ending the program. Scopes nest.
// The work run inside must be safe to unwind, as every failure path is for
// the tests' handler that throws.
class FatalErrorsHeld {
public:
    FatalErrorsHeld();
    ~FatalErrorsHeld();
    FatalErrorsHeld(const FatalErrorsHeld&) = delete;
    FatalErrorsHeld& operator=(const FatalErrorsHeld&) = delete;
};
