#include "tools/phone/CommandLine.h"

#include <algorithm>
#include <cstdio>

#include "platform/base/Utf.h"

namespace phone {

int UsageError(const std::string& message) {
    std::fprintf(stderr, "quillphone: %s\n", message.c_str());
    return 2;
}

CommandLine::CommandLine(const Arguments& arguments, const std::vector<std::string>& valueOptions,
                         const std::vector<std::string>& flags, bool positionalBytes) {
    auto contains = [](const std::vector<std::string>& list, const std::string& name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        bool option = argument.size() > 2 && argument.compare(0, 2, "--") == 0;
        if (!platform::IsValidUtf8(argument) && (option || !positionalBytes)) {
            error_ = "argument " + std::to_string(i + 1) + " is not valid UTF-8 text";
            return;
        }
        if (option) {
            if (contains(valueOptions, argument)) {
                if (i + 1 >= arguments.size()) {
                    error_ = argument + " needs a value";
                    return;
                }
                if (!platform::IsValidUtf8(arguments[i + 1])) {
                    error_ = "the value of " + argument + " is not valid UTF-8 text";
                    return;
                }
                values_[argument] = arguments[++i];
            } else if (argument == "--json" || contains(flags, argument)) {
                flags_.push_back(argument);
            } else {
                error_ = "unknown option " + argument;
                return;
            }
        } else {
            positional_.push_back(argument);
        }
    }
}

bool CommandLine::Has(const std::string& flag) const {
    return std::find(flags_.begin(), flags_.end(), flag) != flags_.end();
}

std::optional<std::string> CommandLine::Value(const std::string& option) const {
    auto found = values_.find(option);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

}  // namespace phone
