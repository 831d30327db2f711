/*
 * Reads sd-bus messages into plain C++ values and keeps their references owned. The container
 * readers consume the message from its current read position, entering and leaving each level in
 * step, so a caller reads the parts of a reply in order. The property lookups then work on the
 * copied map alone, and the error helpers turn failed calls into text for the log.
 */
#include "tools/modem/SdBus.h"

#include <cstring>

namespace modem {

// Drops the reference held so far and takes over the other's, which is left null so that its
// destructor releases nothing; without the self check, a self-move would lose the message.
BusMessage& BusMessage::operator=(BusMessage&& other) noexcept {
    if (this != &other) {
        sd_bus_message_unref(message_);
        message_ = other.message_;
        other.message_ = nullptr;
    }
    return *this;
}

// For sd-bus calls that return a message through a pointer: the old reference is released first,
// since the call overwrites the pointer. sd_bus_message_unref returns null, so the object is empty
// if the call stores nothing.
sd_bus_message** BusMessage::Put() {
    message_ = sd_bus_message_unref(message_);
    return &message_;
}

// On false, entries read before the failure stay in `properties`, and the read position may be
// inside a container.
bool ReadProperties(sd_bus_message* message, BusProperties* properties) {
    if (sd_bus_message_enter_container(message, 'a', "{sv}") <= 0) return false;
    for (;;) {
        int entered = sd_bus_message_enter_container(message, 'e', "sv");
        if (entered < 0) return false;
        // Zero means the array has no further entry.
        if (entered == 0) break;
        const char* name = nullptr;
        char type = 0;
        const char* contents = nullptr;
        // The variant's own signature is needed to enter it, and it then decides how the value is
        // read.
        if (sd_bus_message_read(message, "s", &name) < 0 || sd_bus_message_peek_type(message, &type, &contents) < 0 ||
            sd_bus_message_enter_container(message, 'v', contents) < 0) {
            return false;
        }
        if (std::strcmp(contents, "u") == 0) {
            std::uint32_t number = 0;
            if (sd_bus_message_read(message, "u", &number) < 0) return false;
            (*properties)[name] = number;
        } else if (std::strcmp(contents, "s") == 0 || std::strcmp(contents, "o") == 0) {
            // The text read belongs to the message; the map gets its own copy, which outlives it.
            const char* text = nullptr;
            if (sd_bus_message_read(message, contents, &text) < 0) return false;
            (*properties)[name] = std::string(text);
        } else if (std::strcmp(contents, "b") == 0) {
            // sd-bus stores a D-Bus boolean as an int, so reading into a bool would overrun it.
            int value = 0;
            if (sd_bus_message_read(message, "b", &value) < 0) return false;
            (*properties)[name] = value != 0;
        } else if (sd_bus_message_skip(message, contents) < 0) {
            return false;
        }
        // Leaves the variant first, then the dictionary entry around it.
        if (sd_bus_message_exit_container(message) < 0 || sd_bus_message_exit_container(message) < 0) return false;
    }
    return sd_bus_message_exit_container(message) >= 0;
}

// `type` is 's' or 'o', both of which sd-bus hands back as a C string.
bool ReadStrings(sd_bus_message* message, char type, std::vector<std::string>* strings) {
    const char contents[2] = {type, '\0'};
    if (sd_bus_message_enter_container(message, 'a', contents) <= 0) return false;
    for (;;) {
        const char* text = nullptr;
        int read = sd_bus_message_read_basic(message, type, &text);
        if (read < 0) return false;
        if (read == 0) break;
        strings->push_back(text);
    }
    return sd_bus_message_exit_container(message) >= 0;
}

std::optional<std::uint32_t> NumberProperty(const BusProperties& properties, const std::string& name) {
    auto found = properties.find(name);
    // A property of another type counts as absent, so std::get cannot throw.
    if (found == properties.end() || !std::holds_alternative<std::uint32_t>(found->second)) return std::nullopt;
    return std::get<std::uint32_t>(found->second);
}

std::optional<std::string> TextProperty(const BusProperties& properties, const std::string& name) {
    auto found = properties.find(name);
    if (found == properties.end() || !std::holds_alternative<std::string>(found->second)) return std::nullopt;
    return std::get<std::string>(found->second);
}

// sd-bus gives errno values negated while strerror wants them positive; either sign is accepted.
std::string ErrnoText(int result) { return std::strerror(result < 0 ? -result : result); }

std::string BusErrorText(const sd_bus_error* error, int result) {
    // A D-Bus error says more than the errno, so it goes first, as "name: message".
    if (error != nullptr && sd_bus_error_is_set(error)) {
        std::string text = error->name != nullptr ? error->name : "";
        if (error->message != nullptr) text += std::string(text.empty() ? "" : ": ") + error->message;
        return text;
    }
    return ErrnoText(result);
}

}  // namespace modem
