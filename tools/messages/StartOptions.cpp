/*
 * Turns the argument list into StartOptions in one pass, trying each argument against the two
 * options in turn. An argument that matches neither is skipped without an error, and an option
 * given twice keeps its last value. The first bad value ends the parse.
 */
#include "tools/messages/StartOptions.h"

#include <charconv>
#include <string_view>

#include "platform/base/Utf.h"

namespace messages {
namespace {

// The value of `option` in arguments[*index], either "OPTION=VALUE" or
// "OPTION VALUE" (then *index moves past the value); nullopt when the
// argument is not this option. A missing value is "".
std::optional<std::string> OptionValue(const std::vector<std::string>& arguments, std::size_t* index,
                                       std::string_view option) {
    std::string_view argument = arguments[*index];
    if (argument == option) {
        if (*index + 1 >= arguments.size()) return std::string();
        return arguments[++*index];
    }
    // The length test keeps the index in range, and the '=' test rejects longer names such as
    // "--composer". "--compose=" passes with the value "".
    if (argument.size() > option.size() && argument.starts_with(option) && argument[option.size()] == '=') {
        return std::string(argument.substr(option.size() + 1));
    }
    return std::nullopt;
}

}  // namespace

std::optional<StartOptions> ParseStartOptions(const std::vector<std::string>& arguments, std::string* error) {
    StartOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (std::optional<std::string> number = OptionValue(arguments, &i, "--compose")) {
            // In "--compose --restart-after=5" the second argument is taken as the value; its
            // leading dash gets it refused.
            if (number->empty() || number->starts_with("-")) {
                *error = "--compose needs a number";
                return std::nullopt;
            }
            options.composeTo = platform::FromUtf8(*number);
        } else if (std::optional<std::string> pid = OptionValue(arguments, &i, kRestartAfterOption)) {
            pid_t value = 0;
            auto [end, failed] = std::from_chars(pid->data(), pid->data() + pid->size(), value);
            // The whole value must be a number: "12x" stops at the x, and "-5" parses but is not
            // positive.
            if (failed != std::errc() || end != pid->data() + pid->size() || value <= 0) {
                *error = std::string(kRestartAfterOption) + " needs a process id";
                return std::nullopt;
            }
            options.restartAfter = value;
        }
    }
    return options;
}

}  // namespace messages
