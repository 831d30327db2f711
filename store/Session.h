// Logging on to and off the device's messaging service.
//
// Every caller supplies its own session to xStore and qMsg; nothing in this
// folder logs on by itself except EnsureFolder.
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

// Makes sure that the folder path exists, creating its store and folders:
// logs on, opens the path with the program's xStore (ProgramStore()),
// releases the folder and logs off. Reports as SessionLogon and
// xStore::OpenFolder do.
void EnsureFolder(std::u16string_view path);
