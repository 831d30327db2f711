#include "foundation/FatalError.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/base/SystemLog.h"
#include "platform/base/Utf.h"

namespace {

std::mutex handlerMutex;
FatalErrorHandler installedHandler;

// How many FatalErrorsHeld scopes the thread is inside.
thread_local int heldScopes = 0;

// Written through stdio, not iostreams: a library that carries its own C++
// runtime would set up that runtime's standard streams and locale as it is
// loaded, for a report it rarely makes.
void DefaultReport(std::u16string_view text, std::u16string_view place) {
    std::u16string report = std::u16string(place) + u": " + std::u16string(text);
    std::string line = platform::ToUtf8(report) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    platform::WriteSystemLogError("quillmoor", report);
}

// Ends the program without running the destructors of static objects or the
// atexit handlers: what the program holds (an open backup or export, a lock,
// a half-read folder list) may be in any state, and saving it would write
// that state or wait for a lock this very program holds. Only the standard
// streams are flushed, so the report and what the program printed reach
// their readers. quick_exit runs the handlers registered with at_quick_exit,
// which are process-wide: a host program learns there that a library it
// loaded ended the program.
[[noreturn]] void EndProgramAtOnce() {
    std::fflush(stdout);
    std::fflush(stderr);
    std::quick_exit(0);
}

}  // namespace

void FatalError(std::u16string_view text, std::u16string_view place) {
    if (heldScopes > 0) throw HeldFatalError{std::u16string(text), std::u16string(place)};
    FatalErrorHandler handler;
    {
        std::lock_guard lock(handlerMutex);
        handler = installedHandler;
    }
    if (handler) {
        handler(text, place);
    } else {
        DefaultReport(text, place);
    }
    EndProgramAtOnce();
}

FatalErrorHandler SetFatalErrorHandler(FatalErrorHandler handler) {
    std::lock_guard lock(handlerMutex);
    FatalErrorHandler previous = std::move(installedHandler);
    installedHandler = std::move(handler);
    return previous;
}

FatalErrorsHeld::FatalErrorsHeld() { ++heldScopes; }

FatalErrorsHeld::~FatalErrorsHeld() { --heldScopes; }
