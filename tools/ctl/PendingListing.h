// "quillctl pending [--json]": the engine's pending work, read
// from the device's schedule (no engine needed): the replies waiting for
// their delay and the tones that repeat, the earliest due first, so a user
// can see why a reply has not left yet.
//
// Plain text, one line each:
//   reply to +3630111 due in 25 s: I am driving
//   tone \Windows\Ring.wav (Repat 5 times): 3 plays left, next in 2 s
//   tone \Windows\Ring.wav (Repat until read): next in 12 s, ends in 3540 s
// ("overdue N s" for work that fell due while no engine ran; "due at no
// valid time" for a time further off than any rule can set, which only a
// damaged schedule holds), or "nothing pending". Damaged schedules that
// were set aside on the device are named on standard error. With --json, an array of objects: {"kind": "reply", "due",
// "due_in", "to", "text"} and {"kind": "tone", "due", "due_in", "file",
// "repetition", "plays_left" (null until read), "ends", "entryid"}, each
// followed by "due_at" (and for a tone "ends_at"): "due" and "ends" are
// milliseconds since 1970 UTC, "due_at" and "ends_at" the same times in ISO
// 8601 ("" for a time past the year 9999), "due_in" whole seconds from
// now (negative when overdue), held within +-(999999999 + 3600).
//
// Exit code 0, 1 when the schedule cannot be read, 2 for wrong arguments.
#pragma once

#include <string>
#include <vector>

namespace control {

int Pending(const std::vector<std::string>& arguments);

}  // namespace control
