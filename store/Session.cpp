#include "store/Session.h"

#include "foundation/FatalError.h"
#include "store/xStore.h"

IMAPISession* SessionLogon() {
    IMAPISession* session = nullptr;
    if (FAILED(MAPILogonEx(0, nullptr, nullptr, 0, &session)) || session == nullptr) {
        FatalError(u"MAPILogonEx failed.", u"SessionLogon");
    }
    return session;
}

void SessionLogoff(IMAPISession* session) {
    if (session == nullptr) return;
    // The session is given back even when the report ends the program.
    ComPtr<IMAPISession> held = ComPtr<IMAPISession>::Adopt(session);
    if (FAILED(held->Logoff(0, 0, 0))) FatalError(u"Logoff failed.", u"SessionLogoff");
}

void EnsureFolder(std::u16string_view path) {
    ComPtr<IMAPISession> session = ComPtr<IMAPISession>::Adopt(SessionLogon());
    ComPtr<IMAPIFolder>::Adopt(ProgramStore().OpenFolder(session.Get(), path)).Reset();
    SessionLogoff(session.Detach());
}
