// The fatal-error report: how the system ends when a platform call fails.
//
// No operation of the system has an error return: a failed platform call ends
// the program through FatalError with the call's text and the failing place.
#pragma once

#include <functional>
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
// learns there that the library ended it.
[[noreturn]] void FatalError(std::u16string_view text, std::u16string_view place);

using FatalErrorHandler = std::function<void(std::u16string_view text, std::u16string_view place)>;

// Replaces the handler that FatalError calls before ending the program and
// returns the previous one. An empty handler restores the default report.
// May be called from any thread; FatalError uses the handler installed when
// it starts.
FatalErrorHandler SetFatalErrorHandler(FatalErrorHandler handler);
