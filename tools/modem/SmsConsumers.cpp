/*
 * Asks the session bus which messaging applications of a fixed table own their bus name at the
 * moment, and logs one warning for each that does. The warning pass starts with that query and
 * then looks each returned name up in the same table to find the program name to print. The bus
 * connection is opened and closed within one query, so the answer is a snapshot of that moment.
 */
#include "tools/modem/SmsConsumers.h"

#include <systemd/sd-bus.h>

#include "tools/modem/ModemLog.h"
#include "tools/modem/SdBus.h"

namespace modem {
namespace {

struct KnownConsumer {
    const char* busName;
    const char* program;
};

// The phones' messaging applications that own a name on the session bus
// while they run (their application ids).
constexpr KnownConsumer kKnownConsumers[] = {
    {"sm.puri.Chatty", "Chats (Chatty)"},
    {"org.kde.spacebar", "Spacebar"},
};

bool NameHasOwner(sd_bus* bus, const char* name) {
    sd_bus_error error{};  // SD_BUS_ERROR_NULL (a C compound literal)
    BusMessage reply;
    // The bus daemon answers this call itself, so asking about an application that is not running
    // does not start it.
    int result = sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "NameHasOwner", &error, reply.Put(), "s", name);
    sd_bus_error_free(&error);
    int owned = 0;
    // The result is tested first because a failed call leaves no reply to read; such a failure
    // counts as "not owned".
    return result >= 0 && sd_bus_message_read(reply.Get(), "b", &owned) >= 0 && owned;
}

}  // namespace

std::vector<std::string> RunningSmsConsumers() {
    sd_bus* bus = nullptr;
    std::vector<std::string> running;
    if (sd_bus_open_user(&bus) < 0) return running;
    for (const KnownConsumer& consumer : kKnownConsumers) {
        if (NameHasOwner(bus, consumer.busName)) running.emplace_back(consumer.busName);
    }
    sd_bus_flush_close_unref(bus);
    return running;
}

void WarnOfOtherSmsConsumers() {
    for (const std::string& name : RunningSmsConsumers()) {
        // The pointer stays valid because the vector being looped over owns the name.
        const char* program = name.c_str();
        for (const KnownConsumer& consumer : kKnownConsumers) {
            if (name == consumer.busName) program = consumer.program;
        }
        LogError(std::string("warning: ") + program + " (" + name +
                 ") takes SMS off the modem too, and each SMS reaches only the first that sees it: "
                 "run one of them as the SMS consumer");
    }
}

}  // namespace modem
