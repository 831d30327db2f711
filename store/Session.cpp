/*
 * The free functions and ScopedSession share one logon and one logoff helper, and differ in who
 * holds the pointer and which place a failure names. LogoffAt consumes the reference it is given,
 * so its caller must not use the session again.
 */
#include "store/Session.h"

#include <utility>

#include "foundation/FatalError.h"
#include "store/xStore.h"

namespace {

constexpr std::u16string_view kSessionLogon = u"SessionLogon";
constexpr std::u16string_view kSessionLogoff = u"SessionLogoff";

IMAPISession* LogonAt(std::u16string_view place) {
    IMAPISession* session = nullptr;
    if (FAILED(MAPILogonEx(0, nullptr, nullptr, 0, &session)) || session == nullptr) {
        FatalError(u"MAPILogonEx failed.", place);
    }
    return session;
}

void LogoffAt(IMAPISession* session, std::u16string_view place) {
    if (session == nullptr) return;
    // The session is given back even when the report ends the program.
    ComPtr<IMAPISession> held = ComPtr<IMAPISession>::Adopt(session);
    if (FAILED(held->Logoff(0, 0, 0))) FatalError(u"Logoff failed.", place);
}

}  // namespace

IMAPISession* SessionLogon() { return LogonAt(kSessionLogon); }

void SessionLogoff(IMAPISession* session) { LogoffAt(session, kSessionLogoff); }

ScopedSession::ScopedSession() : session_(LogonAt(kSessionLogon)), logoffPlace_(kSessionLogoff) {}

ScopedSession::ScopedSession(std::u16string_view place) : session_(LogonAt(place)), logoffPlace_(place) {}

ScopedSession::~ScopedSession() {
    if (session_ != nullptr) session_->Release();
}

// The member is emptied before LogoffAt can report, so a FatalError that unwinds finds null in the
// destructor and the session is not released twice.
void ScopedSession::Logoff() { LogoffAt(std::exchange(session_, nullptr), logoffPlace_); }

void EnsureFolder(std::u16string_view path) {
    ScopedSession session;
    // Opened only for the effect of creating the path, and released while the session is still
    // logged on.
    ComPtr<IMAPIFolder>::Adopt(ProgramStore().OpenFolder(session.Get(), path)).Reset();
    session.Logoff();
}
