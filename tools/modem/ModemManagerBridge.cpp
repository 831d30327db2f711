/*
 * Turns D-Bus signals and asynchronous replies into queues that Run drains on one thread. Signals
 * become Work entries; Handle turns them into Consider calls, which ask for an SMS's properties;
 * the answers wait in read_ until TakeAll filters them through Take, hands them to the device and
 * issues the deletes. Sets of SMS paths (asked_, finished_, ownSms_) keep a message from being
 * read or delivered twice. Connect must succeed before Run, and Run sets device_ before it
 * delivers. Reads and deletes share one limit on unanswered calls, so callbacks give their place
 * back and IssueWaiting fills it.
 */
#include "tools/modem/ModemManagerBridge.h"
#include "tools/modem/SmsConsumers.h"

#include <cstdio>
#include <ctime>

#include "platform/base/FileTime.h"
#include "platform/base/Utf.h"
#include "tools/modem/ModemLog.h"
#include "tools/modem/RetryingRadio.h"
#include "tools/modem/StackWindow.h"

namespace modem {
namespace {

constexpr char kService[] = "org.freedesktop.ModemManager1";
constexpr char kManagerPath[] = "/org/freedesktop/ModemManager1";
constexpr char kMessaging[] = "org.freedesktop.ModemManager1.Modem.Messaging";
constexpr char kSms[] = "org.freedesktop.ModemManager1.Sms";
constexpr char kObjectManager[] = "org.freedesktop.DBus.ObjectManager";
constexpr char kProperties[] = "org.freedesktop.DBus.Properties";

// MMSmsState and MMSmsPduType.
constexpr std::uint32_t kStateReceiving = 2;
constexpr std::uint32_t kStateReceived = 3;
constexpr std::uint32_t kPduSubmit = 2;
constexpr std::uint32_t kPduStatusReport = 3;

// Whether an interface list (as of InterfacesAdded or InterfacesRemoved) names Messaging.
bool NamesMessaging(const std::vector<std::string>& interfaces) {
    for (const std::string& name : interfaces) {
        if (name == kMessaging) return true;
    }
    return false;
}

// The interface names of an a{sa{sv}}, their properties skipped.
bool ReadInterfaceNames(sd_bus_message* message, std::vector<std::string>* names) {
    // The message must stand right before the array. Each dictionary entry has to be read to its
    // end and left before the next can be entered; entering returns 0 at the end of the array and
    // a negative number on a malformed message.
    if (sd_bus_message_enter_container(message, 'a', "{sa{sv}}") <= 0) return false;
    for (;;) {
        int entered = sd_bus_message_enter_container(message, 'e', "sa{sv}");
        if (entered < 0) return false;
        if (entered == 0) break;
        const char* name = nullptr;
        if (sd_bus_message_read(message, "s", &name) < 0 || sd_bus_message_skip(message, "a{sv}") < 0 ||
            sd_bus_message_exit_container(message) < 0) {
            return false;
        }
        names->push_back(name);
    }
    return sd_bus_message_exit_container(message) >= 0;
}

}  // namespace

// Tries the ISO form first and falls back to the older one when fewer than six fields match. Both
// yield local time plus an offset east of UTC, which is subtracted at the end:
// "2026-12-18T16:40:15+01:00" has 60 minutes and "261218164015+04" has 4 * 15 = 60, so both give
// 15:40:15 UTC.
std::optional<FILETIME> ParseModemManagerTimestamp(const std::string& text) {
    std::tm parts{};
    int offsetMinutes = 0;
    int used = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &parts.tm_year, &parts.tm_mon, &parts.tm_mday,
                    &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &used) == 6) {
        // %n stored how many characters the date and time took, 19 in the usual form, so the rest
        // is the zone: empty, "Z", or a signed offset.
        std::string zone = text.substr(static_cast<std::size_t>(used));
        int hours = 0;
        int minutes = 0;
        // The second scan takes "+0100" and the bare "+01", which leaves minutes at 0. The sign
        // covers hours and minutes together: "-05:30" gives -330.
        if (zone.size() >= 3 && (zone[0] == '+' || zone[0] == '-') &&
            (std::sscanf(zone.c_str() + 1, "%2d:%2d", &hours, &minutes) == 2 ||
             std::sscanf(zone.c_str() + 1, "%2d%2d", &hours, &minutes) >= 1)) {
            offsetMinutes = (zone[0] == '-' ? -1 : 1) * (hours * 60 + minutes);
        } else if (!zone.empty() && zone != "Z") {
            return std::nullopt;
        }
        parts.tm_year -= 1900;
    } else {
        // The older form: YYMMDDhhmmss and the zone in quarter hours.
        int quarters = 0;
        char sign = 0;
        // Fifteen characters are twelve digits, the sign and a two-digit zone. The scan overwrites
        // whatever the failed first attempt left in the fields.
        if (text.size() < 15 || std::sscanf(text.c_str(), "%2d%2d%2d%2d%2d%2d%c%d", &parts.tm_year, &parts.tm_mon,
                                            &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &sign,
                                            &quarters) != 8 ||
            (sign != '+' && sign != '-')) {
            return std::nullopt;
        }
        // tm_year counts from 1900, so the two-digit year 26 becomes 126, which is 2026.
        parts.tm_year += 100;
        offsetMinutes = (sign == '-' ? -1 : 1) * quarters * 15;
    }
    parts.tm_mon -= 1;
    if (parts.tm_mon < 0 || parts.tm_mon > 11 || parts.tm_mday < 1 || parts.tm_mday > 31) return std::nullopt;
    // timegm reads the fields as UTC whatever the machine's time zone; mktime would apply the
    // local zone on top of the offset taken from the text.
    std::time_t seconds = timegm(&parts);
    if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
    return platform::UnixToFileTime(seconds - offsetMinutes * 60, 0);
}

ModemManagerBridge::ModemManagerBridge(const ModemOptions& options) : options_(options) {}

// Deletes are issued without waiting, so some may still sit in the connection's output queue; the
// flush writes them out before the connection closes.
ModemManagerBridge::~ModemManagerBridge() { sd_bus_flush_close_unref(bus_); }

bool ModemManagerBridge::Connect(std::string* error) {
    int result = sd_bus_open_system(&bus_);
    if (result < 0) {
        *error = "the system bus cannot be reached: " + ErrnoText(result);
        return false;
    }
    // Asks the bus daemon, not ModemManager, whether the name has an owner, so a missing service
    // gets its own error text instead of a failed call later.
    sd_bus_error callError{};  // SD_BUS_ERROR_NULL (a C compound literal)
    BusMessage reply;
    result = sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                "NameHasOwner", &callError, reply.Put(), "s", kService);
    // sd-bus stores a D-Bus boolean as an int; a C++ bool here would be written past its end.
    int owned = 0;
    if (result < 0 || sd_bus_message_read(reply.Get(), "b", &owned) < 0) {
        *error = "the system bus does not answer: " + BusErrorText(&callError, result);
        sd_bus_error_free(&callError);
        return false;
    }
    if (!owned) {
        *error = "ModemManager is not running: nobody owns org.freedesktop.ModemManager1 on the system bus";
        return false;
    }
    struct Match {
        const char* sender;
        const char* interface;
        const char* member;
    };
    // The matches are in place before Run's first Enumerate, so a modem that appears in between is
    // still signalled. With no slot requested they live as long as the bus connection, and they
    // hold `this`, so the object must stay where it is.
    for (const Match& match : {Match{kService, kObjectManager, "InterfacesAdded"},
                               Match{kService, kObjectManager, "InterfacesRemoved"},
                               Match{kService, kMessaging, "Added"}, Match{kService, kProperties, "PropertiesChanged"},
                               Match{"org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged"}}) {
        result = sd_bus_match_signal(bus_, nullptr, match.sender, nullptr, match.interface, match.member,
                                     &ModemManagerBridge::OnSignal, this);
        if (result < 0) {
            *error = std::string("the signal ") + match.member + " cannot be followed: " + ErrnoText(result);
            return false;
        }
    }
    return true;
}

int ModemManagerBridge::OnSignal(sd_bus_message* message, void* self, sd_bus_error*) {
    // Returning 0 leaves the signal open to other handlers; a negative value would report a
    // failure.
    static_cast<ModemManagerBridge*>(self)->Queue(message);
    return 0;
}

// Signals are only noted here; the calls they lead to run from Run's loop,
// outside sd-bus's dispatch.
void ModemManagerBridge::Queue(sd_bus_message* message) {
    std::string member = sd_bus_message_get_member(message) ? sd_bus_message_get_member(message) : "";
    std::string path = sd_bus_message_get_path(message) ? sd_bus_message_get_path(message) : "";
    if (member == "InterfacesAdded" || member == "InterfacesRemoved") {
        const char* object = nullptr;
        std::vector<std::string> interfaces;
        if (sd_bus_message_read(message, "o", &object) < 0) return;
        // InterfacesAdded carries the interfaces with their properties, InterfacesRemoved just
        // their names, so the two need different readers. Both put the object path first.
        bool read = member == "InterfacesAdded" ? ReadInterfaceNames(message, &interfaces)
                                                : ReadStrings(message, 's', &interfaces);
        if (read && NamesMessaging(interfaces)) {
            // For a modem the work's path and modem are the same object. Removal of another
            // interface leaves the modem bridged, since the list must name Messaging.
            work_.push_back({member == "InterfacesAdded" ? Work::Kind::kModemAdded : Work::Kind::kModemRemoved, object,
                             object});
        }
    } else if (member == "Added") {
        const char* sms = nullptr;
        int received = 0;
        // The flag is false for an SMS that was not received from the network, such as one created
        // for sending. The signal comes from the modem's object, so `path` is the modem.
        if (sd_bus_message_read(message, "ob", &sms, &received) >= 0 && received) {
            work_.push_back({Work::Kind::kSmsAdded, sms, path});
        }
    } else if (member == "PropertiesChanged") {
        // This signal comes for any ModemManager object. An SMS known to be incomplete is looked
        // up in receiving_, which supplies its modem, as the signal's path names just the SMS.
        if (receiving_.count(path) != 0) work_.push_back({Work::Kind::kSmsChanged, path, receiving_[path]});
        // The answer on its way may predate this change, so the change is remembered for Take,
        // which reads the SMS again if the answer still shows it being received.
        if (asked_.count(path) != 0) changedWhileAsked_.insert(path);
    } else if (member == "NameOwnerChanged") {
        const char* name = nullptr;
        const char* before = nullptr;
        const char* after = nullptr;
        // The daemon reports owner changes of all names on the bus; those of other services are
        // dropped here.
        if (sd_bus_message_read(message, "sss", &name, &before, &after) < 0 || std::string(name) != kService) return;
        // An empty new owner means the name was given up; otherwise somebody owns it now and its
        // modems are listed afresh.
        work_.push_back({std::string(after).empty() ? Work::Kind::kManagerLeft : Work::Kind::kEnumerate, "", ""});
    }
}

void ModemManagerBridge::Handle(const Work& work) {
    switch (work.kind) {
        case Work::Kind::kEnumerate: return Enumerate();
        case Work::Kind::kModemAdded: return AddModem(work.modem);
        case Work::Kind::kModemRemoved: return RemoveModem(work.modem);
        case Work::Kind::kSmsAdded:
        case Work::Kind::kSmsChanged:
            // The modem may have gone since the signal was queued. One bridged later has its
            // stored messages listed by AddModem.
            if (modems_.count(work.modem) != 0) Consider(work.modem, work.path);
            return;
        case Work::Kind::kManagerLeft: {
            LogError("ModemManager left the system bus; waiting for it to come back");
            // RemoveModem erases from modems_, which would invalidate the iterator of a loop over
            // modems_ itself, hence the copy.
            std::set<std::string> gone = modems_;
            for (const std::string& modem : gone) RemoveModem(modem);
            return;
        }
    }
}

void ModemManagerBridge::Enumerate() {
    sd_bus_error error{};  // SD_BUS_ERROR_NULL (a C compound literal)
    BusMessage reply;
    int result = sd_bus_call_method(bus_, kService, kManagerPath, kObjectManager, "GetManagedObjects", &error,
                                    reply.Put(), "");
    if (result < 0) {
        LogError("ModemManager's modems cannot be listed: " + BusErrorText(&error, result));
        sd_bus_error_free(&error);
        return;
    }
    sd_bus_message* message = reply.Get();
    if (sd_bus_message_enter_container(message, 'a', "{oa{sa{sv}}}") <= 0) return;
    // `object` points into the reply, which stays alive in `reply` while AddModem makes further
    // calls on the same connection.
    while (sd_bus_message_enter_container(message, 'e', "oa{sa{sv}}") > 0) {
        const char* object = nullptr;
        std::vector<std::string> interfaces;
        if (sd_bus_message_read(message, "o", &object) < 0 || !ReadInterfaceNames(message, &interfaces)) return;
        if (NamesMessaging(interfaces)) AddModem(object);
        sd_bus_message_exit_container(message);
    }
}

void ModemManagerBridge::AddModem(const std::string& modem) {
    // The same modem can come from Enumerate and from InterfacesAdded; the insertion makes the
    // second report do nothing.
    if (!modems_.insert(modem).second) return;
    LogInfo("modem " + modem + " is bridged");
    sd_bus_error error{};  // SD_BUS_ERROR_NULL (a C compound literal)
    BusMessage reply;
    int result = sd_bus_call_method(bus_, kService, modem.c_str(), kMessaging, "List", &error, reply.Put(), "");
    std::vector<std::string> messages;
    if (result < 0 || !ReadStrings(reply.Get(), 'o', &messages)) {
        // The modem stays bridged after this failure, so messages signalled from now on are still
        // taken.
        LogError("the messages of modem " + modem + " cannot be listed: " + BusErrorText(&error, result));
        sd_bus_error_free(&error);
        return;
    }
    // Listed messages take the same way as signalled ones, so one that is both listed and
    // signalled while its read is unanswered is asked for once.
    for (const std::string& sms : messages) Consider(modem, sms);
}

void ModemManagerBridge::RemoveModem(const std::string& modem) {
    if (modems_.erase(modem) == 0) return;
    LogInfo("modem " + modem + " went away");
    // Entries of a lost modem must go, or Run would keep asking for its refused messages at each
    // poll. erase returns the next iterator, which keeps the walk valid.
    for (auto* held : {&receiving_, &retry_}) {
        for (auto it = held->begin(); it != held->end();) it = it->second == modem ? held->erase(it) : std::next(it);
    }
}

namespace {

// What an asynchronous call needs when its answer comes; freed with its slot.
struct PendingCall {
    ModemManagerBridge* bridge;
    std::string modem;
    std::string sms;
};

void FreePendingCall(void* call) { delete static_cast<PendingCall*>(call); }

// Makes the call's `slot` floating, owned by the bus, which frees the
// slot's PendingCall with it (also when the answer never comes).
void HandOver(sd_bus_slot* slot) {
    sd_bus_slot_set_destroy_callback(slot, &FreePendingCall);
    // The bus takes its own reference before ours is dropped. The other way round the last
    // reference would go and the call would be cancelled.
    sd_bus_slot_set_floating(slot, 1);
    sd_bus_slot_unref(slot);
}

}  // namespace

void ModemManagerBridge::Consider(const std::string& modem, const std::string& sms) {
    // Skips what is settled, what the bridge created itself, and what has a read under way or
    // waiting. An SMS whose delivery failed is in none of these sets, so a retry passes.
    if (finished_.count(sms) != 0 || ownSms_.count(sms) != 0 || asked_.count(sms) != 0) return;
    // Noted before Issue, because Issue takes the note back when the call cannot be made.
    asked_.insert(sms);
    Issue({Call::Kind::kRead, modem, sms});
}

void ModemManagerBridge::Issue(const Call& call) {
    // The bus refuses more than a few unanswered calls of one connection
    // (128 by dbus-daemon's default): the rest wait their turn.
    if (inFlight_ >= kMostCallsInFlight) {
        waiting_.push_back(call);
        return;
    }
    // Owned here until the call is accepted, then by its slot through HandOver; on failure there
    // is no slot, so it is deleted by hand.
    auto* pending = new PendingCall{this, call.modem, call.sms};
    sd_bus_slot* slot = nullptr;
    int result = call.kind == Call::Kind::kRead
                     ? sd_bus_call_method_async(bus_, &slot, kService, call.sms.c_str(), kProperties, "GetAll",
                                                &ModemManagerBridge::OnProperties, pending, "s", kSms)
                     : sd_bus_call_method_async(bus_, &slot, kService, call.modem.c_str(), kMessaging, "Delete",
                                                &ModemManagerBridge::OnDeleted, pending, "o", call.sms.c_str());
    if (result < 0) {
        delete pending;
        // Without this the SMS would count as being read for the rest of the run and Consider
        // would ignore it.
        if (call.kind == Call::Kind::kRead) asked_.erase(call.sms);
        LogError("SMS " + call.sms + (call.kind == Call::Kind::kRead ? " cannot be read: " : " cannot be deleted: ") +
                 ErrnoText(result));
        return;
    }
    HandOver(slot);
    // Each issued call counts until its callback runs. sd-bus also calls back with an error when
    // an answer times out, so the place is given back then too.
    ++inFlight_;
}

void ModemManagerBridge::IssueWaiting() {
    // Each turn takes one call off the queue, and as there is room Issue cannot put it back, so
    // the loop ends even if calls fail.
    while (inFlight_ < kMostCallsInFlight && !waiting_.empty()) {
        Call call = waiting_.front();
        waiting_.pop_front();
        Issue(call);
    }
}

int ModemManagerBridge::OnProperties(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    auto* call = static_cast<PendingCall*>(userdata);
    ModemManagerBridge* self = call->bridge;
    // Counted down before the answer is looked at, so that every way out of the callback frees the
    // place.
    --self->inFlight_;
    const sd_bus_error* error = sd_bus_message_get_error(reply);
    // The bus refused the call for its limits, which says nothing about the SMS. It is queued
    // again and stays in asked_, so Consider does not add a second read.
    if (error != nullptr && sd_bus_error_has_name(error, SD_BUS_ERROR_LIMITS_EXCEEDED)) {
        self->waiting_.push_back({Call::Kind::kRead, call->modem, call->sms});
        return 0;
    }
    self->asked_.erase(call->sms);
    BusProperties properties;
    if (error != nullptr || !ReadProperties(reply, &properties)) {
        LogError("SMS " + call->sms + " cannot be read: " + BusErrorText(error, -EBADMSG));
        return 0;
    }
    // Delivery waits for Run's loop: this runs inside sd_bus_process, which cannot be entered
    // again, and TakeAll calls it between deletes.
    self->read_.push_back({call->modem, call->sms, std::move(properties)});
    return 0;
}

std::optional<SmsBridge::Arrival> ModemManagerBridge::Take(const Read& read) {
    const std::string& sms = read.sms;
    // The answer may be late: its modem can have gone, or an earlier answer for the same SMS can
    // have been delivered already.
    if (modems_.count(read.modem) == 0 || finished_.count(sms) != 0) return std::nullopt;
    // A missing type counts as 0 and is let through; just submitted messages and status reports
    // are dropped.
    std::uint32_t pduType = NumberProperty(read.properties, "PduType").value_or(0);
    if (pduType == kPduSubmit || pduType == kPduStatusReport) return std::nullopt;  // not a message to us
    std::uint32_t state = NumberProperty(read.properties, "State").value_or(0);
    if (state == kStateReceiving) {
        // From here on Queue turns property changes of this SMS into work, which leads to another
        // read.
        receiving_[sms] = read.modem;
        // Completed while its properties were on their way: read it again.
        if (changedWhileAsked_.erase(sms) != 0) Consider(read.modem, sms);
        return std::nullopt;
    }
    changedWhileAsked_.erase(sms);
    if (state != kStateReceived) return std::nullopt;
    // Complete now, so later changes need not be followed. A missing number or text becomes an
    // empty string, and an unreadable timestamp becomes no timestamp.
    receiving_.erase(sms);
    std::string timestamp = TextProperty(read.properties, "Timestamp").value_or("");
    return SmsBridge::Arrival{{platform::FromUtf8(TextProperty(read.properties, "Number").value_or("")),
                               platform::FromUtf8(TextProperty(read.properties, "Text").value_or("")),
                               ParseModemManagerTimestamp(timestamp)},
                              sms};
}

void ModemManagerBridge::TakeAll() {
    // The answers at hand are delivered in one go, which costs the device
    // fewer ledger writes than one message at a time; a few dozen at most,
    // so that the delivery lock is not held long and a crash leaves few
    // pending entries to settle.
    std::vector<SmsBridge::Arrival> arrivals;
    // Runs parallel to arrivals: modems[i] is the modem that holds arrivals[i], needed for
    // deleting and retrying.
    std::vector<std::string> modems;
    // finished_ is filled during delivery, too late to catch two answers for one SMS in the same
    // batch; this set does.
    std::set<std::string> taken;
    // Answers beyond 64 stay in read_, and Run's loop calls again for them: 100 answers, all
    // deliverable, make batches of 64 and 36.
    while (!read_.empty() && arrivals.size() < kMostPerDelivery) {
        Read read = std::move(read_.front());
        read_.pop_front();
        if (taken.count(read.sms) != 0) continue;  // read twice meanwhile
        std::optional<SmsBridge::Arrival> arrival = Take(read);
        if (!arrival) continue;
        taken.insert(read.sms);
        arrivals.push_back(std::move(*arrival));
        modems.push_back(read.modem);
    }
    if (arrivals.empty()) return;
    // The deletes go out a few at a time, and the answers and signals that
    // came meanwhile are taken then, so that ModemManager works on the next
    // messages while these are delivered, woken once for several calls.
    std::vector<std::size_t> delivered;
    auto deleteDelivered = [&] {
        for (std::size_t i : delivered) Delete(modems[i], arrivals[i].source);
        delivered.clear();
        // Dispatching here runs OnSignal, OnProperties and OnDeleted, which add to work_, read_
        // and waiting_ but leave this batch's local vectors alone. Answered calls make room for
        // IssueWaiting.
        while (sd_bus_process(bus_, nullptr) > 0) {
        }
        IssueWaiting();
    };
    device_->DeliverAll(arrivals, [&](std::size_t i, SmsBridge::Outcome outcome) {
        const std::string& sms = arrivals[i].source;
        if (outcome == SmsBridge::Outcome::kFailed) {
            // Kept out of finished_, so Run's next poll can read it again and retry the delivery.
            retry_[sms] = modems[i];
        } else {
            retry_.erase(sms);
            // Marked before any delete goes out, so a read still under way for the same SMS is
            // discarded by Take.
            finished_.insert(sms);
            // A rejected message is finished but stays on the modem, as does every message under
            // the keep option.
            if (outcome != SmsBridge::Outcome::kRejected && !options_.keep) delivered.push_back(i);
        }
        // Counts arrivals, not deletes. With 40 arrivals reported in order, the first 32 are
        // cleared after index 31 and the other 8 by the call after delivery.
        if ((i + 1) % kDeletesTogether == 0) deleteDelivered();
    });
    deleteDelivered();
}

void ModemManagerBridge::Delete(const std::string& modem, const std::string& sms) {
    Issue({Call::Kind::kDelete, modem, sms});
}

int ModemManagerBridge::OnDeleted(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    auto* call = static_cast<PendingCall*>(userdata);
    ModemManagerBridge* self = call->bridge;
    --self->inFlight_;
    if (const sd_bus_error* error = sd_bus_message_get_error(reply)) {
        if (sd_bus_error_has_name(error, SD_BUS_ERROR_LIMITS_EXCEEDED)) {
            // Refused for the limit on calls, so the same delete waits for another turn.
            self->waiting_.push_back({Call::Kind::kDelete, call->modem, call->sms});
            return 0;
        }
        // Not tried again: finished_ or ownSms_ already keeps the SMS from being taken as new in
        // this run.
        LogError("SMS " + call->sms + " cannot be deleted from modem " + call->modem + ": " +
                 BusErrorText(error, -EIO));
    }
    return 0;
}

// Works in two blocking calls, Create and then Send on the new object. Run reaches it through the
// device's SendOutbox and the radio, on the same thread.
bool ModemManagerBridge::Send(const std::u16string& to, const std::u16string& text, std::string* error) {
    if (modems_.empty()) {
        *error = "no modem with messaging is there";
        return false;
    }
    // First in string order, not by time of arrival: a path ending in "/10" sorts before one
    // ending in "/2".
    const std::string modem = *modems_.begin();
    // Sending waits for its answers; what it reads off the connection
    // meanwhile is taken afterwards.
    BusMessage call;
    sd_bus_error callError{};  // SD_BUS_ERROR_NULL (a C compound literal)
    std::string number = platform::ToUtf8(to);
    std::string body = platform::ToUtf8(text);
    int result = sd_bus_message_new_method_call(bus_, call.Put(), kService, modem.c_str(), kMessaging, "Create");
    if (result >= 0) {
        // Two dictionary entries, each a key, the type of its variant and the value.
        result = sd_bus_message_append(call.Get(), "a{sv}", 2, "number", "s", number.c_str(), "text", "s",
                                       body.c_str());
    }
    BusMessage reply;
    const char* created = nullptr;
    if (result >= 0) result = sd_bus_call(bus_, call.Get(), 0, &callError, reply.Put());
    if (result >= 0) result = sd_bus_message_read(reply.Get(), "o", &created);
    if (result < 0) {
        *error = "Messaging.Create on " + modem + " failed: " + BusErrorText(&callError, result);
        sd_bus_error_free(&callError);
        return false;
    }
    // `created` points into the reply; the copy serves the calls and sets that follow.
    std::string sms = created;
    // Noted before sending, so that Consider ignores this SMS if a signal or a listing names it.
    ownSms_.insert(sms);
    result = sd_bus_call_method(bus_, kService, sms.c_str(), kSms, "Send", &callError, nullptr, "");
    // A failed SMS is deleted as well, since another attempt creates a new one and would otherwise
    // leave this one on the modem.
    bool sent = result >= 0;
    if (!sent) *error = "Sms.Send of " + sms + " failed: " + BusErrorText(&callError, result);
    sd_bus_error_free(&callError);
    // The modem's small memory is no archive: Sent Items is.
    Delete(modem, sms);
    return sent;
}

int ModemManagerBridge::Run(SmsBridge& device, StopSignal& stop) {
    device_ = &device;
    // Blocks until the modems are listed, so the count logged next covers those present at start.
    Enumerate();
    LogInfo("running with ModemManager; " + std::to_string(modems_.size()) + " modem(s) with messaging");
    // Already due, so the first pass sends what the outbox holds without waiting a poll interval.
    auto nextSending = std::chrono::steady_clock::now();
    while (!stop.Stopped()) {
        // A message submitted meanwhile leaves now, not at the next look.
        PumpMessages(0);
        if (StackWindow::TakeSubmitted()) nextSending = std::chrono::steady_clock::now();
        int processed = 0;
        // Must run until nothing is left: messages sd-bus has already read into memory do not make
        // the descriptor readable, so the wait below could sleep over them.
        while ((processed = sd_bus_process(bus_, nullptr)) > 0) {
        }
        if (processed < 0) {
            LogError("the system bus was lost: " + ErrnoText(processed));
            return 1;
        }
        IssueWaiting();
        // Work goes first, so a modem's removal is known before its answers are taken. TakeAll can
        // add to both queues, hence the check of both on each turn.
        while (!work_.empty() || !read_.empty()) {
            if (!work_.empty()) {
                Work work = work_.front();
                work_.pop_front();
                Handle(work);
                continue;
            }
            TakeAll();
        }
        auto now = std::chrono::steady_clock::now();
        if (now >= nextSending) {
            std::map<std::string, std::string> again = retry_;
            // Messages whose delivery failed are read anew at each poll; they stay in retry_ until
            // a delivery settles them or their modem goes.
            for (const auto& [sms, modem] : again) Consider(modem, sms);
            device.SendOutbox();
            // Counted from the end of sending, so a slow send does not make the next one due at
            // once.
            nextSending = std::chrono::steady_clock::now() + options_.poll;
            // Sending may have read signals off the connection meanwhile.
            continue;
        }
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextSending - now);
        std::uint64_t busTimeout = 0;
        // sd-bus gives an absolute time on the monotonic clock in microseconds, or UINT64_MAX for
        // none. A deadline of 5250000 at 5000000 leaves 250 ms; one already past gives 0, so the
        // wait returns for sd_bus_process to handle it.
        if (sd_bus_get_timeout(bus_, &busTimeout) > 0 && busTimeout != UINT64_MAX) {
            struct timespec clock;
            clock_gettime(CLOCK_MONOTONIC, &clock);
            std::uint64_t nowUsec = static_cast<std::uint64_t>(clock.tv_sec) * 1000000 + clock.tv_nsec / 1000;
            auto busWait = std::chrono::milliseconds(busTimeout > nowUsec ? (busTimeout - nowUsec) / 1000 : 0);
            wait = std::min(wait, busWait);
        }
        // Waits on the bus for the events sd-bus asks for, which include writing while output is
        // queued, such as deletes not yet sent.
        stop.Wait(wait, sd_bus_get_fd(bus_), static_cast<short>(sd_bus_get_events(bus_)));
    }
    LogInfo("stopped");
    return 0;
}

int RunModemManager(const ModemOptions& options) {
    StopSignal stop;
    ModemManagerBridge modemManager(options);
    std::string error;
    if (!stop.Valid() || !modemManager.Connect(&error)) {
        // Connect is not tried when the stop signals failed, so `error` is empty then and the text
        // is chosen by the cause.
        LogError(stop.Valid() ? error : "the stop signals cannot be taken");
        return 1;
    }
    WarnOfOtherSmsConsumers();
    phone::PhoneSession session;
    if (!session.Valid() || !session.SmsStore()) {
        LogError("the device has no SMS store (run \"quillphone install\" first)");
        return 1;
    }
    // The radio calls back into modemManager by reference, and the device uses the session and the
    // radio. Declared in this order, each is destroyed before what it refers to.
    RetryingRadio radio(
        [&](const std::u16string& to, const std::u16string& text, std::string* why) {
            return modemManager.Send(to, text, why);
        },
        options.retryAfter);
    SmsBridge device(session, radio);
    StackWindow window("--modemmanager");
    return modemManager.Run(device, stop);
}

}  // namespace modem
