/*
 * Puts settings, engine and rule client in place at start-up, acting on the last two only when
 * they are missing.
 */
#include "service/PrepareSettings.h"

#include "foundation/EngineProtocol.h"
#include "foundation/Mailbox.h"
#include "foundation/Startup.h"
#include "platform/windows/Window.h"
#include "service/RuleClientService.h"

namespace {

void StartEngineIfMissing() {
    if (FindWindowW(ENGINE_WINDOW_CLASS, ENGINE_WINDOW_TITLE) == nullptr) StartEngine();
}

void RegisterRuleClientIfMissing() {
    // Registering also restarts the messaging application, so a registered client is left alone.
    if (!RuleClientRegistered()) StartRuleClient();
}

}  // namespace

void PrepareSettings() {
    // EnginePath is written first: the engine's start reads it.
    WriteInstallationSettings();
    StartEngineIfMissing();
    RegisterRuleClientIfMissing();
    CreateDataDirectories();
}
