// The engine's answer to ENGINE_MSG_MATCH: which rules of the current profile
// an incoming message matches, with the action fields of each.
//
// Request, in the slot the message names: a row of the sender address and the
// message text. Answer: for each matching rule, in rule-position order, a rule
// row (Action, Details1 … Details10) written into a new mailbox slot; then the
// numbers of those slots, each followed by "|" ("7|8|"), written over the
// request. No match, a request without two parts or a sender without digits
// gives the empty answer.
#pragma once

#include <string>

#include "engine/xCache.h"
#include "foundation/Row.h"
#include "platform/base/WinTypes.h"
#include "rules/xRule.h"

// Handles the request in `slot` against `cache` and the rule table the cache
// was built from, writes the answer into `slot` and returns it.
std::u16string AnswerMatchRequest(xCache& cache, DWORD slot);

// Fills `row` with the rule row of the rule at `position`. A joined row must
// stay below LEN_REGISTRY, which holds eleven texts of LEN_TEXT characters
// (as many as the rule file keeps): when longer texts would not fit, the
// longest are cut to a common length so that the joined row fits (a
// surrogate pair is never split). Returns true when texts were cut;
// AnswerMatchRequest then logs a warning.
bool MakeRuleRow(const xRule& rules, DWORD position, xRow& row);
