/*
 * Carries bubbles to the session bus's notification service and button presses back to the
 * bubble's window. The caller's thread prepares the texts and puts them in queue_ under mutex_; an
 * eventfd then wakes one worker thread. The worker moves them to waiting_, connects, asks once per
 * connection what the server can do, sends the Notify calls and polls. Replies and signals arrive
 * as callbacks inside sd_bus_process, on the worker too, so the connection's state needs no lock.
 * pending_ follows each bubble from Show until it is answered or given up.
 */
#include "platform/desktop/DesktopNotifier.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/desktop/BubblePage.h"
#include "platform/base/DebugOutput.h"
#include "platform/desktop/DesktopIdentity.h"
#include "platform/desktop/DesktopLibraries.h"
#include "platform/desktop/ServiceThread.h"
#include "platform/base/FailureInjection.h"
#include "platform/base/Utf.h"

namespace platform {
namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr char kInterface[] = "org.freedesktop.Notifications";
// No answer within this time is no answer.
constexpr std::uint64_t kCallTimeoutUsec = 1000 * 1000;
// A server that never answers must not gather bubbles without end.
constexpr std::size_t kMostWaiting = 32;
// Notify calls that may await their answer at one time; further bubbles stay in waiting_, where
// kMostWaiting limits them.
constexpr int kMostInFlight = 16;
// Bubbles whose buttons can still be pressed; older ones are forgotten.
constexpr std::size_t kMostShown = 256;

void Debug(const std::string& text) { OutputDebugStringW(FromUtf8("desktop notifications: " + text + "\n")); }

std::string ErrorText(const sd_bus_error* error, int code) {
    if (error != nullptr && error->message != nullptr) return error->message;
    return "error " + std::to_string(code);
}

// Whether a session bus may be there ($DBUS_SESSION_BUS_ADDRESS, or the
// socket "bus" in $XDG_RUNTIME_DIR, where sd-bus looks). Without one no
// thread is started.
bool SessionBusThere() {
    std::error_code error;
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && *address != '\0') {
        std::string_view named(address);
        constexpr std::string_view kPathPrefix = "unix:path=";
        // A plain socket path such as "unix:path=/run/user/1000/bus" can be checked as a file.
        // Another transport, or an address with further options after a comma, counts as there,
        // and the connection attempt decides.
        if (named.substr(0, kPathPrefix.size()) != kPathPrefix || named.find(',') != std::string_view::npos) {
            return true;
        }
        // With `error` passed, exists does not throw; a path that cannot be examined counts as no
        // bus.
        return std::filesystem::exists(std::string(named.substr(kPathPrefix.size())), error);
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime != nullptr && *runtime != '\0' && std::filesystem::exists(std::filesystem::path(runtime) / "bus", error);
}

// What the thread sends: the bubble with the texts read on the caller's thread.
struct Notice {
    std::string appName;
    std::string icon;
    std::string summary;
    BubbleText text;
    // In the notification protocol -1 leaves the time to the server.
    std::int32_t timeoutMs = -1;
    bool silent = false;
    HWND sink = nullptr;
    DWORD id = 0;
};

class DesktopNotifier {
public:
    static DesktopNotifier& Instance() {
        static DesktopNotifier notifier;
        return notifier;
    }

    void Show(Notice notice) {
        std::lock_guard lock(mutex_);
        // If the eventfd cannot be made the worker is not started. The bubble is then left out
        // before it is counted, and the next Show tries again.
        if (!worker_.Started()) Start();
        if (!worker_.Started()) return;
        queue_.push_back(std::move(notice));
        // Counted under the lock that TakeQueued also takes, so the worker cannot count a bubble
        // off before it was counted here, which would wrap the unsigned number.
        ++pending_;
        Wake();
    }

    std::size_t Pending() const { return pending_.load(); }

    ~DesktopNotifier() {
        bool ended = worker_.End([this] {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            Wake();
        });
        // Closed only when End reports that the worker ended, since a running worker still polls
        // and reads this descriptor.
        if (ended) ::close(wakeFd_);
    }

private:
    // Unknown: not asked yet on this connection. Asked: the bubbles wait for the answer. Known:
    // the answer came, or none will, and sending may begin.
    enum class Capabilities { Unknown, Asked, Known };

    DesktopNotifier() = default;

    // Under mutex_.
    void Start() {
        // Non-blocking because TakeQueued reads it on every pass, also when nobody has written; a
        // blocking read would hold the worker, and mutex_ with it.
        wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wakeFd_ < 0) return;
        worker_.Start([this] { Run(); });
    }

    void Wake() {
        // Several wakes before the next read add up to one, which is enough because TakeQueued
        // empties the whole queue.
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t ignored = ::write(wakeFd_, &one, sizeof(one));
    }

    // ---- the worker thread ----

    void Run() {
        for (;;) {
            // The order of a pass matters: new bubbles first, then connection, capabilities and
            // sending, then the bus's own work, and sleep only when none of these has more to do.
            bool stop = TakeQueued();
            if (!waiting_.empty() && bus_ == nullptr) Connect();
            if (bus_ != nullptr && capabilities_ == Capabilities::Unknown && !waiting_.empty()) AskCapabilities();
            // On the way out the bubbles still waiting go as plain text.
            if (bus_ != nullptr && (capabilities_ == Capabilities::Known || stop)) SendWaiting();
            if (stop) {
                Disconnect(true);
                Forget(waiting_.size());
                waiting_.clear();
                return;
            }
            if (bus_ != nullptr) {
                // A positive result means there may be more to do, so the loop comes back before
                // it polls. Messages sd-bus has already read from the socket would not wake poll.
                int processed = sd_->sd_bus_process(bus_, nullptr);
                if (processed < 0) {
                    Debug("session bus lost");
                    // Bubbles in waiting_ survive a lost bus, and the next pass connects again for
                    // them; those in flight are given up.
                    Disconnect(false);
                    continue;
                }
                // A callback may have made room for the bubbles that wait,
                // whatever sd_bus_process says it did.
                if (processed > 0 || ReadyToSend()) continue;
            }
            Wait();
        }
    }

    bool ReadyToSend() const {
        // The same limits as in SendWaiting; without the check of inFlight_ the loop would spin
        // while 16 calls await their answers.
        return !waiting_.empty() && capabilities_ == Capabilities::Known && inFlight_ < kMostInFlight;
    }

    // Moves the shared queue into the thread's own; returns whether to stop.
    bool TakeQueued() {
        std::lock_guard lock(mutex_);
        while (!queue_.empty()) {
            waiting_.push_back(std::move(queue_.front()));
            queue_.pop_front();
        }
        // The oldest go first: with 33 waiting, the front one is dropped.
        while (waiting_.size() > kMostWaiting) {
            waiting_.pop_front();
            Forget(1);
            Debug("a bubble was dropped: too many wait for the server");
        }
        std::uint64_t count = 0;
        // Resets the eventfd while mutex_ is held. Wake is called under the same lock, so no wake
        // for a later bubble can be swallowed here.
        [[maybe_unused]] ssize_t ignored = ::read(wakeFd_, &count, sizeof(count));
        return stopping_;
    }

    // Must happen exactly once for each bubble: when it is dropped, cannot be sent, is answered,
    // or is lost with its connection.
    void Forget(std::size_t count) { pending_ -= count; }

    void Connect() {
        sd_bus* bus = nullptr;
        int result = -ENOTCONN;
        if (!ShouldFail("sd_bus_open_user")) {
            // sd_ is set before bus_ can be, so code that has a bus may use sd_ without a check.
            if (sd_ == nullptr) sd_ = LoadSdBus();
            result = sd_ == nullptr ? -ENOSYS : sd_->sd_bus_open_user(&bus);
        }
        if (result < 0) {
            Debug("no session bus (error " + std::to_string(-result) + ")");
            // Without a bus the waiting bubbles are given up; the next one makes a new attempt.
            Forget(waiting_.size());
            waiting_.clear();
            return;
        }
        bus_ = bus;
        // What holds until the server answers, and also if it never does: plain text, with
        // buttons.
        capabilities_ = Capabilities::Unknown;
        markup_ = false;
        actions_ = true;
        // Asked for before the first Notify of this connection, so that no press is missed. With
        // no slot taken, the matches live as long as the bus object.
        for (const char* member : {"ActionInvoked", "NotificationClosed"}) {
            sd_->sd_bus_match_signal_async(bus_, nullptr, kService, kPath, kInterface, member,
                                           &DesktopNotifier::OnSignal, nullptr, this);
        }
    }

    void Disconnect(bool flush) {
        if (bus_ == nullptr) return;
        if (flush) sd_->sd_bus_flush(bus_);
        sd_->sd_bus_close_unref(bus_);
        bus_ = nullptr;
        // No reply can arrive for these any more, so OnNotified will not count them off.
        Forget(static_cast<std::size_t>(inFlight_));
        inFlight_ = 0;
        capabilities_ = Capabilities::Unknown;
        shown_.clear();
        shownOrder_.clear();
    }

    void AskCapabilities() {
        sd_bus_message* call = nullptr;
        if (sd_->sd_bus_message_new_method_call(bus_, &call, kService, kPath, kInterface, "GetCapabilities") < 0) {
            return;
        }
        int result =
            sd_->sd_bus_call_async(bus_, nullptr, call, &DesktopNotifier::OnCapabilities, this, kCallTimeoutUsec);
        sd_->sd_bus_message_unref(call);
        // Without an answer the bubbles go as plain text.
        capabilities_ = result < 0 ? Capabilities::Known : Capabilities::Asked;
    }

    static int OnCapabilities(sd_bus_message* reply, void* self, sd_bus_error* /*error*/) {
        auto* notifier = static_cast<DesktopNotifier*>(self);
        // Set before anything can return, so the waiting bubbles go out whatever the reply holds.
        // A timeout arrives here as well, as an error reply.
        notifier->capabilities_ = Capabilities::Known;
        if (notifier->sd_->sd_bus_message_is_method_error(reply, nullptr)) {
            Debug("GetCapabilities: " + ErrorText(notifier->sd_->sd_bus_message_get_error(reply), 0));
            return 0;
        }
        if (notifier->sd_->sd_bus_message_enter_container(reply, 'a', "s") < 0) return 0;
        bool actions = false;
        const char* capability = nullptr;
        while (notifier->sd_->sd_bus_message_read(reply, "s", &capability) > 0) {
            std::string_view name(capability);
            if (name == "body-markup") notifier->markup_ = true;
            if (name == "actions") actions = true;
        }
        // A server that answers without naming "actions" gets no buttons; one that gives an error
        // keeps the default, with buttons.
        notifier->actions_ = actions;
        return 0;
    }

    void SendWaiting() {
        while (!waiting_.empty() && inFlight_ < kMostInFlight) {
            Notice notice = std::move(waiting_.front());
            waiting_.pop_front();
            // When sending fails no callback will follow, so the bubble is counted off here.
            if (!SendNotify(notice)) Forget(1);
        }
    }

    bool SendNotify(const Notice& notice) {
        sd_bus_message* call = nullptr;
        if (sd_->sd_bus_message_new_method_call(bus_, &call, kService, kPath, kInterface, "Notify") < 0) return false;
        // Releases our reference on every return; a call that was sent is kept by sd-bus through
        // its own.
        std::unique_ptr<sd_bus_message, decltype(sd_->sd_bus_message_unref)> owned(call, sd_->sd_bus_message_unref);
        std::string body = ToUtf8(markup_ ? EscapeBodyMarkup(notice.text.body) : notice.text.body);
        // The arguments must follow the signature of Notify: name, replaced id, icon, summary,
        // body, then actions, hints and timeout. The id 0 asks for a new bubble.
        if (sd_->sd_bus_message_append(call, "susss", notice.appName.c_str(), 0u, notice.icon.c_str(),
                                  notice.summary.c_str(), body.c_str()) < 0) {
            return false;
        }
        if (sd_->sd_bus_message_open_container(call, 'a', "s") < 0) return false;
        // The array is opened and closed even when it stays empty, because the signature demands
        // it.
        if (actions_) {
            for (const BubbleButton& button : notice.text.buttons) {
                // The key sent is the whole name, "cmd:11", which OnSignal parses again; a button
                // without a command number could not be reported.
                if (BubbleButtonCommand(button.name) < 0) continue;
                if (sd_->sd_bus_message_append(call, "ss", ToUtf8(button.name).c_str(),
                                               ToUtf8(button.label).c_str()) < 0) {
                    return false;
                }
            }
        }
        if (sd_->sd_bus_message_close_container(call) < 0) return false;
        // The platform plays the bubble's sound itself, when there is one.
        if (sd_->sd_bus_message_append(call, "a{sv}", 1, "suppress-sound", "b", notice.silent ? 1 : 0) < 0) {
            return false;
        }
        if (sd_->sd_bus_message_append(call, "i", notice.timeoutMs) < 0) return false;

        // Belongs to OnNotified once the call is sent, and is deleted below when it is not.
        auto* request = new Request{this, notice.sink, notice.id};
        int result = ShouldFail("sd_bus_call_async")
                         ? -EIO
                         : sd_->sd_bus_call_async(bus_, nullptr, call, &DesktopNotifier::OnNotified, request,
                                             kCallTimeoutUsec);
        if (result < 0) {
            delete request;
            Debug("Notify could not be sent (error " + std::to_string(-result) + ")");
            return false;
        }
        ++inFlight_;
        return true;
    }

    // Ties the reply to its bubble, since the server's id becomes known only then.
    struct Request {
        DesktopNotifier* notifier;
        HWND sink;
        DWORD id;
    };
    struct Shown {
        HWND sink;
        DWORD id;
    };

    static int OnNotified(sd_bus_message* reply, void* data, sd_bus_error* /*error*/) {
        std::unique_ptr<Request> request(static_cast<Request*>(data));
        DesktopNotifier* notifier = request->notifier;
        // Done first, so that an error reply or a timeout also frees the place for a waiting
        // bubble.
        --notifier->inFlight_;
        notifier->Forget(1);
        if (notifier->sd_->sd_bus_message_is_method_error(reply, nullptr)) {
            Debug("Notify: " + ErrorText(notifier->sd_->sd_bus_message_get_error(reply), 0));
            return 0;
        }
        std::uint32_t id = 0;
        if (notifier->sd_->sd_bus_message_read(reply, "u", &id) < 0 || id == 0) return 0;
        notifier->Remember(id, {request->sink, request->id});
        return 0;
    }

    void Remember(std::uint32_t id, Shown shown) {
        // Without a window there is nobody to tell of a press.
        if (shown.sink == nullptr) return;
        shown_[id] = shown;
        shownOrder_.push_back(id);
        // shownOrder_ also holds ids of bubbles already closed, so the erase may find nothing.
        while (shownOrder_.size() > kMostShown) {
            shown_.erase(shownOrder_.front());
            shownOrder_.pop_front();
        }
    }

    static int OnSignal(sd_bus_message* signal, void* self, sd_bus_error* /*error*/) {
        auto* notifier = static_cast<DesktopNotifier*>(self);
        std::uint32_t id = 0;
        if (notifier->sd_->sd_bus_message_is_signal(signal, kInterface, "NotificationClosed")) {
            // The bubble is gone; its id may come back for another one.
            if (notifier->sd_->sd_bus_message_read(signal, "u", &id) >= 0) notifier->shown_.erase(id);
            return 0;
        }
        const char* key = nullptr;
        if (notifier->sd_->sd_bus_message_read(signal, "us", &id, &key) < 0) return 0;
        // Signals may concern other programs' bubbles or forgotten ones; an id not in shown_ is
        // passed over.
        auto shown = notifier->shown_.find(id);
        int command = BubbleButtonCommand(FromUtf8(key));
        if (shown == notifier->shown_.end() || command < 0) return 0;
        // Does not wait for a window of another thread, so a busy program cannot hold up the
        // worker. "cmd:11" arrives as WM_COMMAND with 11 in wParam and the bubble's id in lParam.
        BOOL sent = SendNotifyMessageW(shown->second.sink, WM_COMMAND, static_cast<WPARAM>(command),
                                       static_cast<LPARAM>(shown->second.id));
        Debug("bubble " + std::to_string(id) + ": button " + key + (sent ? " sent to its window" : ": window gone"));
        return 0;
    }

    void Wait() {
        std::vector<pollfd> watched{{wakeFd_, POLLIN, 0}};
        int timeoutMs = -1;
        if (bus_ != nullptr) {
            // Asked afresh each time, as sd-bus wants to hear of a writable socket only while it
            // has output left.
            watched.push_back({sd_->sd_bus_get_fd(bus_), static_cast<short>(sd_->sd_bus_get_events(bus_)), 0});
            std::uint64_t until = 0;
            // An absolute time on the monotonic clock in microseconds; UINT64_MAX means no
            // deadline, and poll then waits without limit.
            if (sd_->sd_bus_get_timeout(bus_, &until) >= 0 && until != UINT64_MAX) {
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                std::uint64_t nowUsec = static_cast<std::uint64_t>(now.tv_sec) * 1000000u + now.tv_nsec / 1000;
                // Rounded up: 1500 microseconds become 2 ms. Rounding down would wake too early
                // and spin through the last millisecond.
                timeoutMs = until <= nowUsec ? 0 : static_cast<int>((until - nowUsec + 999) / 1000);
            }
        }
        ::poll(watched.data(), watched.size(), timeoutMs);
    }

    // Shared with the callers.
    std::mutex mutex_;
    std::deque<Notice> queue_;
    bool stopping_ = false;
    int wakeFd_ = -1;
    ServiceThread worker_;
    // Atomic because Pending reads it without the lock.
    std::atomic<std::size_t> pending_{0};

    // The worker's own; sd_ is loaded before the first connection and stays.
    const SdBusCalls* sd_ = nullptr;
    sd_bus* bus_ = nullptr;
    std::deque<Notice> waiting_;
    Capabilities capabilities_ = Capabilities::Unknown;
    bool markup_ = false;
    bool actions_ = true;
    int inFlight_ = 0;
    std::map<std::uint32_t, Shown> shown_;
    std::deque<std::uint32_t> shownOrder_;
};

}  // namespace

void ShowOnDesktop(const DesktopBubble& bubble) {
    // Checked first, so that without a bus no icon file is written and no thread started.
    if (!SessionBusThere()) return;
    Notice notice;
    notice.appName = DesktopAppName();
    notice.icon = DesktopIconUri();
    notice.summary = ToUtf8(bubble.title);
    notice.text = ReadBubblePage(bubble.html);
    notice.timeoutMs = bubble.timeoutMs;
    notice.silent = bubble.silent;
    notice.sink = bubble.sink;
    notice.id = bubble.id;
    DesktopNotifier::Instance().Show(std::move(notice));
}

std::size_t DesktopBubblesPending() { return DesktopNotifier::Instance().Pending(); }

}  // namespace platform
