// The desktop's own libraries, loaded on first use: sd-bus (libsystemd) for
// the notification service and libcanberra for the sound server.
//
// Together they bring a dozen more libraries (compression, crypto, codecs)
// whose loading and relocation cost more than a program's whole short run,
// and most programs of the device never show a bubble or play a sound on
// the desktop. So the platform does not link them: the first bubble or sound
// that finds a session bus or a sound server loads the library and its calls
// here, once per process, and it stays loaded until the process ends.
//
// Each table names the calls after the functions they are, so that code
// reads `sd.sd_bus_process(bus, nullptr)`. A library that is missing, or
// lacks one of the calls, gives nullptr (the caller then has no such service,
// as with no server) and says why in the debug output.
#pragma once

#include <canberra.h>
#include <systemd/sd-bus.h>

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

namespace platform {

#define QUILL_SD_BUS_CALLS(CALL)                                                                         \
    CALL(sd_bus_open_user)                                                                               \
    CALL(sd_bus_close_unref)                                                                             \
    CALL(sd_bus_flush)                                                                                   \
    CALL(sd_bus_process)                                                                                 \
    CALL(sd_bus_get_fd)                                                                                  \
    CALL(sd_bus_get_events)                                                                              \
    CALL(sd_bus_get_timeout)                                                                             \
    CALL(sd_bus_match_signal_async)                                                                      \
    CALL(sd_bus_call_async)                                                                              \
    CALL(sd_bus_message_new_method_call)                                                                 \
    CALL(sd_bus_message_unref)                                                                           \
    CALL(sd_bus_message_append)                                                                          \
    CALL(sd_bus_message_open_container)                                                                  \
    CALL(sd_bus_message_close_container)                                                                 \
    CALL(sd_bus_message_enter_container)                                                                 \
    CALL(sd_bus_message_read)                                                                            \
    CALL(sd_bus_message_is_method_error)                                                                 \
    CALL(sd_bus_message_is_signal)                                                                       \
    CALL(sd_bus_message_get_error)

#define QUILL_CANBERRA_CALLS(CALL) \
    CALL(ca_context_create)        \
    CALL(ca_context_destroy)       \
    CALL(ca_context_change_props)  \
    CALL(ca_context_open)          \
    CALL(ca_context_cancel)        \
    CALL(ca_context_play_full)     \
    CALL(ca_proplist_create)       \
    CALL(ca_proplist_destroy)      \
    CALL(ca_proplist_sets)         \
    CALL(ca_strerror)

#define QUILL_DECLARE_CALL(name) decltype(&::name) name = nullptr;

struct SdBusCalls {
    QUILL_SD_BUS_CALLS(QUILL_DECLARE_CALL)
};

struct CanberraCalls {
    QUILL_CANBERRA_CALLS(QUILL_DECLARE_CALL)
};

#undef QUILL_DECLARE_CALL

// libsystemd's sd-bus calls, loaded at the first call; nullptr when they
// cannot be loaded. Safe to call from any thread; the table lives until the
// process ends.
const SdBusCalls* LoadSdBus();

// libcanberra's calls, as LoadSdBus.
const CanberraCalls* LoadCanberra();

}  // namespace platform

#pragma GCC visibility pop
