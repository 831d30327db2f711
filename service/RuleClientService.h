// Bringing the rule client into and out of service with the phone's SMS
// transport, as the organizer's start and end and its "Startup DLL" and
// "Shutdown DLL" commands do. The transport reads its list of rule clients
// when the messaging application starts, so every change of the
// registration restarts the messaging application.
#pragma once

// The messaging application and its main window class.
inline constexpr char16_t MESSAGING_APPLICATION[] = u"\\Windows\\tmail.exe";
inline constexpr char16_t MESSAGING_WINDOW_CLASS[] = u"Inbox.MainWnd";

// Loads "quillmoor.dll", calls its DllRegisterServer, frees it, then
// RestartInbox. A missing library or export is passed over; the results are
// not used.
void StartRuleClient();

// The same with DllUnregisterServer: the transport stops calling the rule
// client once the messaging application runs again.
void StopRuleClient();

// Starts the messaging application and, once its window has appeared (within
// about 5 seconds), sends it WM_DESTROY without waiting, so that it ends and
// its next start reads the registration afresh: the messaging application
// starts that next instance itself (in the background, showing what was
// open), so one runs afterwards. One that runs already is
// ended first (and waited for, up to about 5 seconds), so that the new start
// is the only one. When no window appears, nothing is sent; when the
// application cannot be started, nothing is waited for.
void RestartInbox();

// Whether the rule client is registered: the class key's default value
// names a library (the value the rule client's own registration writes).
bool RuleClientRegistered();
