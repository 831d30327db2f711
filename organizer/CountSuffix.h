// The message counts that the message selection shows after store and
// folder names ("Inbox (12)"), taken off again where the plain name is
// needed: comparing a new folder's name with its siblings, and the folder
// path of a new folder.
#pragma once

#include <string>
#include <string_view>

// `label` without its count: scanning from the end towards the second
// character, the first space after a "(" has been passed cuts the label
// there ("Inbox (12)" gives "Inbox", "Work (old) (3)" gives "Work (old)").
// A label without " (" is returned unchanged.
std::u16string StripCountSuffix(std::u16string_view label);

// `path` without any group that runs from a space and "(" to the next ")"
// ("SMS (3)/Inbox (2)/New (0)" gives "SMS/Inbox/New"). A " (" without a
// ")" after it is kept.
std::u16string StripCountSuffixes(std::u16string_view path);
