/*
 * Translates between gammu-smsd's conventions and the bridge's own types. ReadGammuMessage builds
 * an incoming message from environment variables, reached through the lookup it is given, and
 * takes the timestamp from an inbox file name among the arguments. GammuInjectCommand goes the
 * other way and builds the argument list that sends a text. A missing number or text is an error,
 * while a missing timestamp only leaves that field empty.
 */
#include "tools/modem/GammuMessage.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "platform/base/FileTime.h"
#include "platform/base/Utf.h"

namespace modem {
namespace {

std::optional<std::size_t> Count(const EnvironmentLookup& environment, const char* name) {
    const char* value = environment(name);
    if (value == nullptr) return std::nullopt;
    char* end = nullptr;
    unsigned long count = std::strtoul(value, &end, 10);
    // Refuses an empty value, trailing characters as in "3a", and counts above 1000, which also
    // bounds the loops over the parts. "-1" fails as well, because strtoul wraps it to a huge
    // number.
    if (end == value || *end != '\0' || count > 1000) return std::nullopt;
    return static_cast<std::size_t>(count);
}

const char* Part(const EnvironmentLookup& environment, const char* kind, std::size_t index, const char* field) {
    std::string name = std::string(kind) + "_" + std::to_string(index) + "_" + field;
    return environment(name.c_str());
}

}  // namespace

std::optional<FILETIME> GammuInboxStamp(const std::string& argument) {
    // Without a "/" find_last_of returns npos, and npos + 1 is 0, so the whole argument is taken.
    std::string name = argument.substr(argument.find_last_of('/') + 1);
    int date = 0;
    int time = 0;
    // "IN", 8 digits, "_" and 6 digits make 17 characters, and at least one more has to follow.
    // Index 10 is the separator after the date.
    if (name.size() < 18 || !name.starts_with("IN") || name[10] != '_' ||
        std::sscanf(name.c_str() + 2, "%8d_%6d", &date, &time) != 2) {
        return std::nullopt;
    }
    // The fields are cut out of the decimal numbers: the time 081530 is read as 81530 and gives 8,
    // 15 and 30.
    std::int64_t seconds = platform::LocalTimeToUnixSeconds(date / 10000, date / 100 % 100, date % 100, time / 10000,
                                                            time / 100 % 100, time % 100);
    if (seconds == -1) return std::nullopt;
    return platform::UnixToFileTime(seconds, 0);
}

bool HasGammuMessage(const EnvironmentLookup& environment) { return environment("SMS_MESSAGES") != nullptr; }

std::optional<phone::IncomingSms> ReadGammuMessage(const EnvironmentLookup& environment,
                                                   const std::vector<std::string>& arguments, std::string* error) {
    std::optional<std::size_t> parts = Count(environment, "SMS_MESSAGES");
    if (!parts || *parts == 0) {
        *error = "SMS_MESSAGES is not a count of parts";
        return std::nullopt;
    }
    const char* number = Part(environment, "SMS", 1, "NUMBER");
    if (number == nullptr) {
        *error = "SMS_1_NUMBER is missing";
        return std::nullopt;
    }
    std::string text;
    std::size_t decoded = Count(environment, "DECODED_PARTS").value_or(0);
    for (std::size_t i = 1; i <= decoded; ++i) {
        // A decoded part that is not set is skipped, unlike a missing SMS text below.
        if (const char* part = Part(environment, "DECODED", i, "TEXT")) text += part;
    }
    // Without decoded texts (a message of one part) the parts' own texts are it.
    if (text.empty()) {
        for (std::size_t i = 1; i <= *parts; ++i) {
            const char* part = Part(environment, "SMS", i, "TEXT");
            if (part == nullptr) {
                *error = "SMS_" + std::to_string(i) + "_TEXT is missing";
                // Fails the whole message rather than deliver it with a gap.
                return std::nullopt;
            }
            text += part;
        }
    }
    if (!platform::IsValidUtf8(number) || !platform::IsValidUtf8(text)) {
        *error = "the number or the text is not UTF-8";
        return std::nullopt;
    }
    std::optional<FILETIME> stamp;
    for (const std::string& argument : arguments) {
        // The first argument that holds a valid stamp wins; the others are not looked at.
        if ((stamp = GammuInboxStamp(argument))) break;
    }
    return phone::IncomingSms{platform::FromUtf8(number), platform::FromUtf8(text), stamp};
}

std::vector<std::string> GammuInjectCommand(const std::string& config, const std::u16string& to,
                                            const std::u16string& text) {
    std::vector<std::string> command{"gammu-smsd-inject"};
    if (!config.empty()) command.insert(command.end(), {"-c", config});
    // Each element is one argument, so spaces or quotes in the text need no escaping unless the
    // list is passed through a shell. The length counts UTF-16 units, 2 for "Hi", and is at least
    // 1 even for an empty text.
    command.insert(command.end(), {"TEXT", platform::ToUtf8(to), "-autolen", std::to_string(std::max<std::size_t>(text.size(), 1)),
                                   "-textutf8", platform::ToUtf8(text)});
    return command;
}

}  // namespace modem
