// The engine process: one instance per device, the hidden engine window
// ("QUILLMOORENGINE" / "QuillmoorEngine") that every other program reaches it
// through, served one message at a time until WM_CLOSE.
//
// Start: a second engine finds the window and ends at once with exit code 0
// (looking for the window and creating it happen under a named lock, so two
// engines started at the same moment leave one). BeginApp initialises COM and MAPI,
// registers the store watch for every store, opens the contacts database for
// change notifications and creates the profile list, the rule table, the
// contacts cache, the store access and the id stack, in this order, then the
// pending work (xPending, with its ticker); EndApp undoes it in
// reverse. Every failure ends the engine through FatalError
// (shown, exit code 0); the next request of another program starts a new
// engine.
#pragma once

#include <memory>
#include <optional>

#include "engine/AlertBubbles.h"
#include "engine/EngineObjects.h"
#include "platform/contacts/CeDatabase.h"
#include "platform/messaging/MapiSession.h"
#include "platform/windows/Window.h"
#include "platform/base/WinTypes.h"
#include "store/Session.h"

// The shell's OK command, which closes the engine.
inline constexpr WPARAM IDOK = 1;

class EngineApp {
public:
    EngineApp() = default;
    EngineApp(const EngineApp&) = delete;
    EngineApp& operator=(const EngineApp&) = delete;

    // The start-up steps after the window exists. Failures:
    // "MAPIInitialize failed.", "Advise failed." and "CeOpenDatabase
    // failed.", each at "BeginApp" (and SessionLogon's own report).
    void BeginApp(HWND window);

    // Destroys the objects in reverse order (the id stack first, so the
    // store watch uses it no more), closes the contacts database, cancels
    // the store watch and logs its session off, ends MAPI.
    void EndApp();

    // The engine window's procedure: the engine messages (with the requests
    // for pending work, foundation/PendingRequests.h), the contacts database
    // notifications, WM_COMMAND and WM_CLOSE. Returns 0 for every
    // message it handles, except an alert's button that could not do its
    // work (AlertBubbles::Press).
    LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    EngineObjects& Objects() { return objects_; }

private:
    EngineObjects objects_;
    AlertBubbles alerts_;
    std::optional<ScopedSession> watchSession_;
    ULONG connection_ = 0;
    CEDBHANDLE contacts_ = nullptr;
    bool comInitialized_ = false;
    bool mapiInitialized_ = false;
};

// The whole process: single instance, window, BeginApp, message loop,
// EndApp. Returns the exit code (0).
int RunEngine();
