// The few pieces of sd-bus (libsystemd's D-Bus client) that the ModemManager
// bridge needs: owned connections and messages, calls that report D-Bus
// errors as text, and the readers for the property dictionaries (a{sv}) and
// object lists that ModemManager's API returns.
#pragma once

#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace modem {

// An owned sd_bus_message reference.
class BusMessage {
public:
    BusMessage() = default;
    explicit BusMessage(sd_bus_message* message) : message_(message) {}
    ~BusMessage() { sd_bus_message_unref(message_); }
    BusMessage(BusMessage&& other) noexcept : message_(other.message_) { other.message_ = nullptr; }
    BusMessage& operator=(BusMessage&& other) noexcept;
    BusMessage(const BusMessage&) = delete;
    BusMessage& operator=(const BusMessage&) = delete;

    sd_bus_message* Get() const { return message_; }
    sd_bus_message** Put();

private:
    sd_bus_message* message_ = nullptr;
};

// A property value of the types the bridge reads; others are left out.
using BusValue = std::variant<std::uint32_t, std::string, bool>;
using BusProperties = std::map<std::string, BusValue>;

// Reads an a{sv} at the message's read position; false when it is not one.
bool ReadProperties(sd_bus_message* message, BusProperties* properties);
// Reads an "ao" or "as" at the read position.
bool ReadStrings(sd_bus_message* message, char type, std::vector<std::string>* strings);

std::optional<std::uint32_t> NumberProperty(const BusProperties& properties, const std::string& name);
std::optional<std::string> TextProperty(const BusProperties& properties, const std::string& name);

// The sd-bus error or errno of a failed call, as text.
std::string BusErrorText(const sd_bus_error* error, int result);

// The text of a negative errno result.
std::string ErrnoText(int result);

}  // namespace modem
