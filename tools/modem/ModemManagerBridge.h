// ModemManager's side of quillmodem, over its D-Bus API on the system bus
// (through sd-bus; the bus is $DBUS_SYSTEM_BUS_ADDRESS where that is set):
//
// - every modem with the Messaging interface, those at start and those
//   that appear later (ObjectManager InterfacesAdded/Removed, ModemManager
//   leaving and coming back);
// - every received SMS of such a modem (those it holds at start, each one
//   signalled by Messaging.Added) is delivered once with its number, text
//   and timestamp when its State is "received"; one still being received is
//   followed through its PropertiesChanged until it is; after delivery it is
//   deleted from the modem unless --keep asks otherwise;
// - outgoing: Messaging.Create on the first modem, then Sms.Send; the
//   created SMS is deleted from the modem afterwards.
//
// Single-threaded: everything runs on the thread that calls Run.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "platform/base/WinTypes.h"
#include "tools/modem/ModemProgram.h"
#include "tools/modem/SdBus.h"
#include "tools/modem/SmsBridge.h"
#include "tools/modem/StopSignal.h"

namespace modem {

// ModemManager's timestamp ("2026-12-18T16:40:15+01:00", "...Z", or the
// older "261218164015+04" in quarter hours) as a UTC file time; nothing for
// other text.
std::optional<FILETIME> ParseModemManagerTimestamp(const std::string& text);

class ModemManagerBridge {
public:
    explicit ModemManagerBridge(const ModemOptions& options);
    ~ModemManagerBridge();
    ModemManagerBridge(const ModemManagerBridge&) = delete;
    ModemManagerBridge& operator=(const ModemManagerBridge&) = delete;

    // Connects to the system bus and checks that ModemManager is on it;
    // false with the reason when either is not there.
    bool Connect(std::string* error);

    // Delivers through `device` (not owned; set before Run) until a stop
    // signal or the loss of the bus. Returns the exit code.
    int Run(SmsBridge& device, StopSignal& stop);

    // Sends one SMS through the first modem; false with the reason. The
    // attempt of the bridge's radio.
    bool Send(const std::u16string& to, const std::u16string& text, std::string* error);

private:
    struct Work {
        enum class Kind { kEnumerate, kModemAdded, kModemRemoved, kSmsAdded, kSmsChanged, kManagerLeft };
        Kind kind;
        std::string path;
        std::string modem;
    };

    static int OnSignal(sd_bus_message* message, void* self, sd_bus_error* error);
    void Queue(sd_bus_message* message);
    void Handle(const Work& work);
    void Enumerate();
    void AddModem(const std::string& modem);
    void RemoveModem(const std::string& modem);
    // An asynchronous call about one SMS: reading its properties or
    // deleting it from its modem.
    struct Call {
        enum class Kind { kRead, kDelete };
        Kind kind;
        std::string modem;
        std::string sms;
    };
    static constexpr std::size_t kMostCallsInFlight = 64;
    static constexpr std::size_t kMostPerDelivery = 64;
    static constexpr std::size_t kDeletesTogether = 32;

    // Asks for an SMS's properties without waiting: ModemManager answers
    // while earlier messages are being delivered.
    void Consider(const std::string& modem, const std::string& sms);
    void Issue(const Call& call);
    void IssueWaiting();
    static int OnProperties(sd_bus_message* reply, void* call, sd_bus_error* error);
    // An SMS's properties as ModemManager answered them.
    struct Read {
        std::string modem;
        std::string sms;
        BusProperties properties;
    };
    // The SMS of an answer, when it is a complete received message of a
    // bridged modem that this run has not finished yet.
    std::optional<SmsBridge::Arrival> Take(const Read& read);
    // Delivers the answers at hand and deletes what the device then holds.
    void TakeAll();
    // Deletes without waiting for the answer; a failure is logged.
    void Delete(const std::string& modem, const std::string& sms);
    static int OnDeleted(sd_bus_message* reply, void* call, sd_bus_error* error);

    ModemOptions options_;
    sd_bus* bus_ = nullptr;
    SmsBridge* device_ = nullptr;
    std::set<std::string> modems_;
    std::map<std::string, std::string> receiving_;  // SMS still being received -> its modem
    std::map<std::string, std::string> retry_;      // SMS the store refused -> its modem
    std::set<std::string> finished_;                // SMS delivered or refused in this run
    std::set<std::string> ownSms_;                  // SMS this bridge created to send
    std::set<std::string> asked_;                   // SMS whose properties are on their way
    std::set<std::string> changedWhileAsked_;       // ... that changed meanwhile
    std::deque<Read> read_;                         // answers not yet taken
    std::deque<Call> waiting_;                      // calls not yet issued
    std::size_t inFlight_ = 0;                      // calls issued, not yet answered
    std::deque<Work> work_;
};

}  // namespace modem
