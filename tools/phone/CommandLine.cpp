#include "tools/phone/CommandLine.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace phone {

bool IsValidUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto byte = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        std::uint32_t code = 0;
        if (byte < 0x80) {
            ++i;
            continue;
        } else if ((byte & 0xE0) == 0xC0) {
            length = 2;
            code = byte & 0x1F;
        } else if ((byte & 0xF0) == 0xE0) {
            length = 3;
            code = byte & 0x0F;
        } else if ((byte & 0xF8) == 0xF0) {
            length = 4;
            code = byte & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        static const std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

int UsageError(const std::string& message) {
    std::fprintf(stderr, "quillphone: %s\n", message.c_str());
    return 2;
}

CommandLine::CommandLine(const Arguments& arguments, const std::vector<std::string>& valueOptions,
                         const std::vector<std::string>& flags) {
    auto contains = [](const std::vector<std::string>& list, const std::string& name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (!IsValidUtf8(argument)) {
            error_ = "argument " + std::to_string(i + 1) + " is not valid UTF-8 text";
            return;
        }
        if (argument.size() > 2 && argument.compare(0, 2, "--") == 0) {
            if (contains(valueOptions, argument)) {
                if (i + 1 >= arguments.size()) {
                    error_ = argument + " needs a value";
                    return;
                }
                if (!IsValidUtf8(arguments[i + 1])) {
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
