#include "tools/modem/ModemProgram.h"

#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

#include "platform/device/Device.h"
#include "tools/device/DeviceCheck.h"
#include "tools/modem/GammuInbox.h"
#include "tools/modem/GammuMessage.h"
#include "tools/modem/ModemLog.h"
#include "tools/modem/ProgramRun.h"
#include "tools/modem/RetryingRadio.h"
#include "tools/modem/SmsBridge.h"
#include "tools/modem/SmstoolsSpool.h"
#include "tools/modem/SpoolWatch.h"
#include "tools/modem/StackWindow.h"
#include "platform/windows/Window.h"
#include "tools/modem/StopSignal.h"
#include "tools/phone/ProgramName.h"

namespace modem {
namespace {

// gammu-smsd gives its RunOnReceive program two minutes; an injection that
// hangs must not use them up.
constexpr int kInjectSeconds = 20;

// How old a received file (in gammu-smsd's inbox, in smstools' "incoming")
// must be before the running bridge takes it: the stack writes it and then
// starts its handler, which delivers it within a second or two unless it dies.
constexpr std::chrono::seconds kInboxSettle{5};

constexpr char kUsage[] =
    "usage: quillmodem STACK [OPTIONS]\n"
    "Bridges an SMS stack and the Quillmoor device ($QUILLMOOR_DEVICE): every SMS the stack\n"
    "receives goes through the SMS transport and the rule clients as with \"quillphone receive\";\n"
    "every SMS the system submits in the Outbox leaves through the stack. While a bridge runs until\n"
    "stopped, \"quillphone send\" leaves its message queued in the Outbox for it.\n"
    "stacks:\n"
    "  --modemmanager                 every modem of ModemManager (system bus), until stopped\n"
    "  --gammu [NAME...]              as gammu-smsd's RunOnReceive program: delivers the message of\n"
    "                                 the environment (SMS_MESSAGES, ...), sends the Outbox, ends;\n"
    "                                 without SMS_MESSAGES: until stopped, delivers what\n"
    "                                 gammu-smsd's inbox (files backend) holds that no run finished\n"
    "                                 and sends the Outbox through gammu-smsd-inject\n"
    "  --smstools SPOOL [EVENT FILE]  as smsd's eventhandler: delivers the file of a RECEIVED event,\n"
    "                                 sends the Outbox, ends (other events are ignored); without an\n"
    "                                 event: delivers the files left in SPOOL/incoming, then until\n"
    "                                 stopped writes the Outbox into SPOOL/outgoing and delivers\n"
    "                                 the files that a handler left there\n"
    "options:\n"
    "  --keep                  leave delivered messages on the stack (on the modem, in SPOOL/incoming)\n"
    "  --retry-after SECONDS   wait after a failed send, doubled at each failure (default 10)\n"
    "  --poll SECONDS          how often the Outbox (and the stack's files) are looked at while\n"
    "                          running (default 1); the running smstools form watches its spool\n"
    "                          and the Outbox instead wherever it can\n"
    "  --gammu-config FILE     gammu-smsd's configuration, for gammu-smsd-inject -c and its inbox\n"
    "exit codes: 0 done or stopped (SIGTERM, SIGINT), 1 the stack or the device is not there or a\n"
    "message was not delivered (it stays on the stack), 2 a bad command line, 3 a rule client ended\n"
    "the program while it processed a message (the device holds the message; its rules run at its\n"
    "next delivery or the next start of the running form)\n";

int Usage(const std::string& error) {
    if (!error.empty()) std::fprintf(stderr, "quillmodem: %s\n", error.c_str());
    std::fputs(kUsage, stderr);
    return 2;
}

bool ParseSeconds(const std::optional<std::string>& text, std::chrono::milliseconds* value) {
    if (!text) return true;
    char* end = nullptr;
    double seconds = std::strtod(text->c_str(), &end);
    if (end == text->c_str() || *end != '\0' || !(seconds >= 0) || seconds > 86400) return false;
    *value = std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    return true;
}

// Whether the device is there with the system installed, told at once
// otherwise: a bridge that made a device at a mistyped path would take real
// SMS off the stack into a device nobody reads.
bool DeviceInstalled() {
    if (!platform::DeviceExists()) {
        LogError("no device at " + platform::DeviceRootPath().string() + ": run quillphone install");
        return false;
    }
    if (!devicetools::ProgramsInstalled()) {
        LogError("Quillmoor is not installed on the device at " + platform::DeviceRootPath().string() +
                 ": run quillphone install");
        return false;
    }
    return true;
}

// The device with its SMS store, or a message why not.
bool DeviceReady(phone::PhoneSession& session) {
    if (session.Valid() && session.SmsStore()) return true;
    LogError("the device at " + platform::DeviceRoot().string() +
             " has no SMS store (run \"quillphone install\" first)");
    return false;
}

// Sends the Outbox every `poll` until `stop`; `look`, when given, runs
// before each sending. The caller holds the stack's window from before its
// first delivery on, so that what the rules submit is left to the bridge.
int SendUntilStopped(SmsBridge& bridge, const ModemOptions& options, StopSignal& stop,
                     const std::function<void()>& look = {}) {
    if (!stop.Valid()) {
        LogError("the stop signals cannot be taken");
        return 1;
    }
    LogInfo("running; the Outbox is looked at every " + std::to_string(options.poll.count()) + " ms");
    // A program that submits a message tells the window (kSmsSubmitted):
    // the wait ends then, and the message leaves at once rather than at
    // the next look.
    do {
        PumpMessages(0);
        if (look) look();
        bridge.SendOutbox();
    } while (!stop.Wait(options.poll));
    LogInfo("stopped");
    return 0;
}

// The running smstools bridge: looks at the spool and the Outbox when either
// changed, when a file passed over as too young is old enough, and when a
// failed send may be tried again; between those it sleeps. Without the
// watch, it looks every `poll`. The caller holds the stack's window.
int WatchSpoolUntilStopped(SmsBridge& bridge, SmstoolsSpool& spool, const RetryingRadio& radio,
                           const ModemOptions& options, StopSignal& stop) {
    SpoolWatch watch(spool.Path() / "incoming");
    if (!watch.Valid()) {
        LogInfo("the spool cannot be watched: it is looked at by the clock");
        return SendUntilStopped(bridge, options, stop, [&] { spool.DeliverAll(bridge, kInboxSettle); });
    }
    if (!stop.Valid()) {
        LogError("the stop signals cannot be taken");
        return 1;
    }
    LogInfo("running; the spool and the Outbox are watched");
    std::optional<std::chrono::milliseconds> next;
    do {
        // A submission is also told to the window the caller holds; the
        // store's change wakes the watch all the same, so the telling is
        // only taken off the window's queue here.
        PumpMessages(0);
        StackWindow::TakeSubmitted();
        watch.Take();
        spool.DeliverAll(bridge, kInboxSettle, &next);
        bridge.SendOutbox();
        std::optional<std::chrono::milliseconds> retry = radio.UntilRetry();
        if (retry && (!next || *retry < *next)) next = retry;
        if (!next) next = std::chrono::milliseconds(-1);  // until something changes
    } while (!stop.Wait(*next, watch.Descriptor(), POLLIN));
    LogInfo("stopped");
    return 0;
}

// Delivers the messages of gammu-smsd's inbox that the ledger does not know
// as done: those whose RunOnReceive run died. Those done are passed over
// without a word, since the inbox keeps every message ever received.
void DeliverUnfinished(GammuInbox& inbox, SmsBridge& bridge) {
    DeliveryLedger ledger;
    std::vector<SmsBridge::Arrival> open;
    for (SmsBridge::Arrival& arrival : inbox.TakeNew()) {
        if (ledger.Lookup(arrival.sms) != DeliveryLedger::State::kDone) open.push_back(std::move(arrival));
    }
    if (!open.empty()) bridge.DeliverAll(open);
}

}  // namespace

int RunSmstools(const std::string& spoolPath, const std::vector<std::string>& event, const ModemOptions& options) {
    SmstoolsSpool spool(spoolPath, options.keep);
    std::string error;
    if (!spool.Exists(&error)) {
        LogError(error);
        return 1;
    }
    // A bridge that runs until stopped takes its stop signals before the
    // device's services start threads that would otherwise receive them.
    std::optional<StopSignal> stop;
    if (event.empty()) stop.emplace();
    phone::PhoneSession session;
    if (!DeviceReady(session)) return 1;
    RetryingRadio radio(
        [&](const std::u16string& to, const std::u16string& text, std::string* why) {
            return spool.WriteOutgoing(to, text, why);
        },
        options.retryAfter);
    SmsBridge bridge(session, radio);
    if (event.empty()) {
        StackWindow window("--smstools");
        spool.DeliverAll(bridge);
        // A handler that died leaves its file in "incoming", and smsd does
        // not call again for it; a file just written is smsd's handler's to take.
        return WatchSpoolUntilStopped(bridge, spool, radio, options, *stop);
    }
    // smsd calls its eventhandler for every event; only a received message is ours.
    if (event[0] != "RECEIVED") return 0;
    if (event.size() < 2) return Usage("a RECEIVED event needs its FILE");
    StackWindow window("--smstools");
    bool delivered = spool.DeliverFile(bridge, event[1]);
    window.Close();
    bridge.SendOutbox();
    return delivered ? 0 : 1;
}

int RunGammu(const std::vector<std::string>& names, const ModemOptions& options) {
    if (!ProgramFound("gammu-smsd-inject")) {
        LogError("gammu-smsd-inject is not found in PATH: gammu-smsd is not installed");
        return 1;
    }
    EnvironmentLookup environment = [](const char* name) -> const char* { return std::getenv(name); };
    std::optional<StopSignal> stop;
    if (!HasGammuMessage(environment)) stop.emplace();
    phone::PhoneSession session;
    if (!DeviceReady(session)) return 1;
    RetryingRadio radio(
        [&](const std::u16string& to, const std::u16string& text, std::string* why) {
            // gammu-smsd-inject only writes into gammu-smsd's outbox.
            return RunProgram(GammuInjectCommand(options.gammuConfig, to, text), kInjectSeconds, why);
        },
        options.retryAfter);
    SmsBridge bridge(session, radio);
    if (stop) {
        std::optional<GammuInbox> inbox;
        std::string why;
        if (options.gammuConfig.empty()) {
            LogInfo("without --gammu-config gammu-smsd's inbox is not looked at");
        } else if (std::optional<std::filesystem::path> path = GammuInboxPath(options.gammuConfig, &why)) {
            inbox.emplace(*path, kInboxSettle);
        } else {
            LogInfo("gammu-smsd's inbox is not looked at: " + why);
        }
        StackWindow window("--gammu");
        return SendUntilStopped(bridge, options, *stop, [&] {
            if (inbox) DeliverUnfinished(*inbox, bridge);
        });
    }
    std::string error;
    std::optional<phone::IncomingSms> sms = ReadGammuMessage(environment, names, &error);
    if (!sms) {
        LogError("not delivered: the message of gammu-smsd: " + error);
        return 1;
    }
    std::string source = names.empty() ? "gammu-smsd" : names[0];
    StackWindow window("--gammu");
    SmsBridge::Outcome outcome = bridge.Deliver(*sms, source);
    window.Close();
    bridge.SendOutbox();
    return outcome == SmsBridge::Outcome::kDelivered || outcome == SmsBridge::Outcome::kAlreadyDelivered ? 0 : 1;
}

int RunModem(const devicetools::Arguments& arguments) {
    phone::SetProgramName("quillmodem");
    // Positional words are the stacks' file names, which need not be UTF-8.
    devicetools::CommandLine line(arguments, {"--smstools", "--retry-after", "--poll", "--gammu-config"},
                                  {"--modemmanager", "--gammu", "--keep"}, true);
    if (!line.Valid()) return Usage(line.Error());
    if (line.Help()) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    ModemOptions options;
    options.keep = line.Has("--keep");
    options.gammuConfig = line.Value("--gammu-config").value_or("");
    if (!ParseSeconds(line.Value("--retry-after"), &options.retryAfter)) return Usage("--retry-after needs seconds");
    if (!ParseSeconds(line.Value("--poll"), &options.poll)) return Usage("--poll needs seconds");
    std::optional<std::string> spool = line.Value("--smstools");
    int stacks = (spool ? 1 : 0) + (line.Has("--gammu") ? 1 : 0) + (line.Has("--modemmanager") ? 1 : 0);
    if (stacks != 1) return Usage("name one stack: --modemmanager, --gammu or --smstools SPOOL");
    if (line.Has("--modemmanager") && !line.Positional().empty()) return Usage("--modemmanager takes no further words");
    // Before any stack is looked at: the message stays where the stack keeps it.
    if (!DeviceInstalled()) return 1;
    if (spool) return RunSmstools(*spool, line.Positional(), options);
    if (line.Has("--gammu")) return RunGammu(line.Positional(), options);
    return RunModemManager(options);
}

}  // namespace modem
