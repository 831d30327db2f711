// Bringing the system into service at the start of the organizer and of
// "quillctl start": the settings, the engine and the rule client.
#pragma once

// The settings preparation at start-up, in this order: OutputDir gets its
// default and EnginePath is written (WriteInstallationSettings,
// foundation/Startup.h); the engine is started, without waiting, when no
// engine window exists; the rule client is registered (StartRuleClient,
// RuleClientService.h) when it is not; the data directories are created
// under the output directory (CreateDataDirectories). Failures end the
// program as those calls report them.
void PrepareSettings();
