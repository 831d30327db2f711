// What quilltmail's command line asks for: a compose window to a number
// (--compose NUMBER or --compose=NUMBER, from a bubble's Reply or a user),
// and, privately, that this start is the restart of an instance that ended
// with WM_DESTROY (--restart-after=PID, which that instance gives its
// successor). Arguments it does not know are left alone: Qt's own options
// (-platform, -display) reach the program on the same command line.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace messages {

// The private argument that names the instance a restart follows.
inline constexpr char kRestartAfterOption[] = "--restart-after";

struct StartOptions {
    std::optional<std::u16string> composeTo;  // the number to write to
    std::optional<pid_t> restartAfter;        // the ended instance this start follows
};

// The options of `arguments` (without the program's name). nullopt with the
// reason in `*error` for --compose without a number and for a
// --restart-after that names no process.
std::optional<StartOptions> ParseStartOptions(const std::vector<std::string>& arguments, std::string* error);

}  // namespace messages
