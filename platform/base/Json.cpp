#include "platform/base/Json.h"

namespace platform {
namespace {

constexpr auto kReplaceBadUtf8 = Json::error_handler_t::replace;

// The library writes each name and each value that holds no other; the
// separators between them are the layout JsonLine promises.
void Write(const Json& value, std::string& out) {
    if (value.is_object()) {
        out += '{';
        for (auto member = value.begin(); member != value.end(); ++member) {
            if (member != value.begin()) out += ", ";
            out += Json(member.key()).dump(-1, ' ', false, kReplaceBadUtf8);
            out += ": ";
            Write(member.value(), out);
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        for (auto element = value.begin(); element != value.end(); ++element) {
            if (element != value.begin()) out += ", ";
            Write(*element, out);
        }
        out += ']';
    } else {
        out += value.dump(-1, ' ', false, kReplaceBadUtf8);
    }
}

}  // namespace

std::string JsonLine(const Json& value) {
    std::string out;
    Write(value, out);
    return out;
}

std::optional<Json> ParseJson(std::string_view text) {
    Json value = Json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

}  // namespace platform
