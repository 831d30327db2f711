// The engine's text commands (ENGINE_MSG_COMMAND, their words and whether
// each answers in foundation/EngineProtocol.h): the bulk message commands,
// which answer one line with a count, and the control commands
// "CACHE_REFRESH", "STACK_TURN_ON" and "STACK_TURN_OFF", which answer nothing.
//
// The slot text must equal a command word as a whole, letter case counting;
// any other text is ignored and the slot is left as it was, so a sender that
// waits for an answer times out.
//
// Every bulk command switches the id stack off while it runs, so that the
// store watch ignores the command's own moves, and on again afterwards.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/EngineObjects.h"
#include "platform/base/WinTypes.h"

// Reads the command in `slot`, runs it and, for a bulk command, writes its
// answer into the slot.
void RunEngineCommand(EngineObjects& objects, DWORD slot);

// Runs the command `word`; returns the answer of a bulk command, nothing for
// a control command or a text that is no command word.
std::optional<std::u16string> RunCommandWord(EngineObjects& objects, std::u16string_view word);

// Reloads the rule table from its file and rebuilds the contacts cache.
void RefreshRules(EngineObjects& objects);
