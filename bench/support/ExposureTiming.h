// How long a window program takes to be seen: the organizer and Messages
// write a line to the descriptor that QUILLMOOR_EXPOSED_FD names once their
// window is first on the screen (Messages: once its message list is painted
// with rows), so a benchmark times from the start of the process until that
// line. Needs a display.
#pragma once

#include <filesystem>

namespace quillbench {

// Starts `program` with the write end of a pipe named in
// QUILLMOOR_EXPOSED_FD, waits up to 30 seconds for its line and kills the
// program. Returns the seconds from its start to the line; -1 when none
// came. Ends the benchmark program (EndWithFailure) when no pipe can be made.
double SecondsUntilExposed(const std::filesystem::path& program);

}  // namespace quillbench
