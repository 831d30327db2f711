// Logging on to and off the device's messaging service.
//
// Every caller supplies its own session to xStore and qMsg; nothing in this
// folder logs on by itself except EnsureFolder. A session held for one piece
// of work is best held by a ScopedSession, which gives it back however the
// work ends.
#pragma once

#include <string_view>

#include "platform/messaging/MapiSession.h"

// A new session (MAPILogonEx with no profile, no password, flags 0), owned by
// the caller, who gives it back with SessionLogoff. When the logon fails,
// FatalError "MAPILogonEx failed." at "SessionLogon".
IMAPISession* SessionLogon();

// Logs the session off (Logoff with 0, 0, 0; on failure FatalError
// "Logoff failed." at "SessionLogoff") and releases it. Null is ignored.
void SessionLogoff(IMAPISession* session);

// A session logged on for one piece of work (a walk of the stores, a reply,
// one incoming message), owned by the holder. Logoff() ends it at the work's
// normal end and reports a failed logoff. A holder destroyed while it still
// holds its session (a FatalError handler that throws unwinds through it, as
// the tests' handler does) only releases it: a second report there would
// interrupt the first one's unwinding. Not copyable; one thread at a time.
class ScopedSession {
public:
    // Logs on as SessionLogon does; a failed logon and logoff are reported at
    // "SessionLogon" and "SessionLogoff".
    ScopedSession();
    // The same, with a failed logon and logoff reported at `place` (a
    // constant text that outlives the holder).
    explicit ScopedSession(std::u16string_view place);
    ~ScopedSession();
    ScopedSession(const ScopedSession&) = delete;
    ScopedSession& operator=(const ScopedSession&) = delete;

    // The session; null after Logoff().
    IMAPISession* Get() const { return session_; }

    // Logs the session off and releases it (Logoff with 0, 0, 0; on failure
    // FatalError "Logoff failed." at the holder's logoff place). A second
    // call does nothing.
    void Logoff();

private:
    IMAPISession* session_ = nullptr;
    std::u16string_view logoffPlace_;
};

// Makes sure that the folder path exists, creating its store and folders:
// logs on, opens the path with the program's xStore (ProgramStore()),
// releases the folder and logs off. Reports as SessionLogon and
// xStore::OpenFolder do.
void EnsureFolder(std::u16string_view path);
