// The one-line description of a rule's criteria: with labels in the action
// dialogs ("Contact: Ann AND \"hi\""), without them in the rule organizer's
// list ("Ann AND \"hi\"").
#pragma once

#include <string>

#include "platform/base/WinTypes.h"
#include "rules/xRule.h"

// The description of the rule at `position` (which must hold a rule):
// Category, Contact and Phone each followed by a space, the Operator before a
// Content when one of them came first, and the Content in double quotes.
// With labels each part is named, and a rule with nothing before its Content
// starts with "Content: ".
std::u16string DescribeRule(const xRule& rules, DWORD position, bool withLabels);
