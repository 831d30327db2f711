#include "tools/phone/NewMessageNotifier.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <limits>
#include <optional>
#include <thread>
#include <utility>

#include "platform/base/Clock.h"
#include "platform/base/HtmlText.h"
#include "platform/base/Utf.h"
#include "platform/device/Device.h"
#include "platform/device/NamedLock.h"
#include "platform/device/Registry.h"
#include "platform/messaging/SmsTransportWake.h"
#include "platform/shell/MessageBubble.h"
#include "platform/shell/Notification.h"
#include "platform/shell/Shell.h"
#include "tools/phone/LoopTimer.h"
#include "tools/phone/NewMessageCourier.h"
#include "tools/phone/NewMessageQueue.h"
#include "tools/phone/ProgramName.h"

namespace phone {
namespace {

// A transport queued a message; sent without waiting for an answer.
constexpr UINT kMessagesQueued = WM_USER + 0x2A1;
// A transport asks whether the bubble of the ticket in wParam is shown;
// answered once what is queued is shown: kBubbleShown, or 0, which a
// window that is gone answers as well.
constexpr UINT kShowQueued = WM_USER + 0x2A2;
constexpr LRESULT kBubbleShown = 1;
// Held around looking for the notifier's window and creating it.
constexpr char kInstanceLock[] = "new-message-notifier";

constexpr WPARAM kReply = 11;
constexpr WPARAM kCall = 12;
constexpr WPARAM kDelete = 13;
constexpr WPARAM kClose = 14;
constexpr std::size_t kMostBubbles = 256;
// Bubbles that could not be shown, remembered for the transports that ask.
constexpr std::size_t kMostFailures = 64;
constexpr DWORD kBubbleSeconds = 15;
constexpr char16_t kTitle[] = u"New Text Message";
constexpr char16_t kTitleOfSeveral[] = u"New Text Messages";

// How long the notifier that a transport starts may take to open its window.
constexpr std::chrono::milliseconds kStartPatience{3000};

// The bubble's page about the message `text` from `sender`; `count` more
// than 1 says it stands for that many new messages, of which it is the newest.
std::u16string BubblePage(std::u16string_view text, std::u16string_view sender, std::size_t count, bool withCall) {
    std::u16string page = u"<html><body>";
    if (count > 1) page += u"<p>" + platform::FromUtf8(std::to_string(count)) + u" new text messages, the newest:</p>";
    page += u"<p>" + platform::EscapeHtml(text) + u"</p><p>From: " + platform::EscapeHtml(sender) +
            u"</p><p align=right><input type=button name='cmd:11' value='Reply'>&nbsp;";
    if (withCall) page += u"<input type=button name='cmd:12' value='Call'>&nbsp;";
    page += u"<input type=button name='cmd:13' value='Delete'>&nbsp;"
            u"<input type=button name='cmd:14' value='Close'></p></body></html>";
    return page;
}

class Notifier {
public:
    using Clock = LoopTimer::Clock;

    explicit Notifier(HWND window) : window_(window), pace_([this] { ShowQueued(); }) {}

    // A transport queued a message: its bubble now, or once the pace
    // allows, together with what is queued until then.
    void Woken() {
        Clock::time_point allowed = lastBubble_ + kBubblePace;
        if (Clock::now() >= allowed) {
            ShowQueued();
        } else {
            pace_.RunAt(allowed);
        }
    }

    // A transport asks whether the bubble of `ticket` is shown: what is
    // queued is shown first, whatever the pace.
    LRESULT Confirm(std::uint64_t ticket) {
        ShowQueued();
        if (ticket > takenThrough_) return 0;  // still queued: the queue could not be taken
        for (const auto& [first, last] : failed_) {
            if (ticket >= first && ticket <= last) return 0;
        }
        return kBubbleShown;
    }

    // One bubble for everything queued.
    void ShowQueued() {
        std::optional<TakenMessages> taken = TakeNewMessages();
        if (!taken) return;
        takenThrough_ = std::max(takenThrough_, taken->lastTicket);
        if (taken->firstTicket > taken->lastTicket) return;
        lastBubble_ = Clock::now();
        if (!Show(taken->ids)) {
            failed_.emplace_back(taken->firstTicket, taken->lastTicket);
            while (failed_.size() > kMostFailures) failed_.pop_front();
        }
    }

    LRESULT Press(WPARAM command, LPARAM bubbleId) {
        if (command == kClose) return 0;
        const EntryId* id = nullptr;
        for (auto shown = shown_.rbegin(); shown != shown_.rend() && id == nullptr; ++shown) {
            if (static_cast<LPARAM>(shown->first) == bubbleId) id = &shown->second;
        }
        if (id == nullptr) return 1;
        PhoneSession session;
        if (!session.Valid()) return 1;
        if (command == kDelete) return platform::MoveToDeletedItems(session.Get(), *id) ? 0 : 1;
        std::optional<std::u16string> sender = platform::MessageSender(session.Get(), *id);
        if (!sender) return 1;
        std::u16string number = platform::SenderNumber(*sender);
        if (command == kReply) return platform::ComposeTo(number) ? 0 : 1;
        if (command == kCall) return platform::CallNumber(number) ? 0 : 1;
        return 1;
    }

private:
    // The bubble of the newest of `ids` that is still there, counting them
    // all; its buttons act on that message.
    bool Show(const std::vector<EntryId>& ids) {
        PhoneSession session;
        if (!session.Valid()) return false;
        for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
            ComPtr<IMessage> message = OpenMessage(session.Get(), *id);
            MapiBuffer<SPropValue> props = message ? ReadProps(message.Get(), {PR_SUBJECT, PR_SENDER_EMAIL_ADDRESS})
                                                   : MapiBuffer<SPropValue>();
            if (props) return Show(*id, props, ids.size());
        }
        return false;
    }

    bool Show(const EntryId& id, const MapiBuffer<SPropValue>& props, std::size_t count) {
        std::u16string text = TextValue(props[0], PR_SUBJECT).value_or(u"");
        std::u16string sender = TextValue(props[1], PR_SENDER_EMAIL_ADDRESS).value_or(u"");
        std::u16string page = BubblePage(text, sender, count, platform::CallsCanBeMade());
        DWORD bubbleId = GetTickCount();
        if (bubbleId <= lastId_) bubbleId = lastId_ + 1;
        lastId_ = bubbleId;
        SHNOTIFICATIONDATA data;
        data.dwID = bubbleId;
        data.npPriority = SHNP_INFORM;
        data.csDuration = kBubbleSeconds;
        data.grfFlags = SHNF_FORCEMESSAGE;
        data.hwndSink = window_;
        data.pszHTML = page.c_str();
        data.pszTitle = count > 1 ? kTitleOfSeveral : kTitle;
        if (FAILED(SHNotificationAdd(&data))) return false;
        shown_.push_back({bubbleId, id});
        while (shown_.size() > kMostBubbles) shown_.pop_front();
        return true;
    }

    HWND window_;
    DWORD lastId_ = 0;
    std::deque<std::pair<DWORD, EntryId>> shown_;
    Clock::time_point lastBubble_;
    // Every ticket up to this one was taken from the queue.
    std::uint64_t takenThrough_ = 0;
    // The tickets, first and last, of bubbles that could not be shown.
    std::deque<std::pair<std::uint64_t, std::uint64_t>> failed_;
    LoopTimer pace_;
};

HWND FindNotifier() { return FindWindowW(kNotifierWindowClass, nullptr); }

// The program the notifier is started from; empty when none is registered.
std::u16string NotifierProgram() {
    std::u16string program;
    platform::ReadRegistryText(HKEY_LOCAL_MACHINE, platform::kSmsTransportKey, kNotifierValue, &program);
    return program;
}

// Starts the notifier. A burst that comes before its window opens would
// start one for each message: unless `surely`, nothing is started within
// kStartPatience of the last start of this program.
void StartNotifier(const std::u16string& program, bool surely) {
    static std::atomic<std::int64_t> lastStartMs{std::numeric_limits<std::int64_t>::min() / 2};
    std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    if (!surely && now - lastStartMs.load() < kStartPatience.count()) return;
    lastStartMs.store(now);
    SHELLEXECUTEINFO info;
    info.cbSize = sizeof info;
    info.lpFile = program.c_str();
    std::u16string parameters = platform::FromUtf8(kNotifierCommand);
    info.lpParameters = parameters.c_str();
    ShellExecuteEx(&info);
}

// The notifier's window, once it is there; null when it did not open in time.
HWND WaitForNotifier() {
    HWND window = FindNotifier();
    for (auto waited = std::chrono::milliseconds(0); window == nullptr && waited < kStartPatience;
         waited += std::chrono::milliseconds(50)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        window = FindNotifier();
    }
    return window;
}

// What the courier does once a batch is queued: the first messages of a
// queue wake the notifier, and those that follow before it has taken the
// queue are taken with them; a notifier that is gone is started, and takes
// the queue as it starts.
void WakeNotifier(const QueuedMessages& queued) {
    if (queued.lastTicket == 0) {
        std::fprintf(stderr, "%s: the new-message bubble cannot be shown\n", ProgramName());
        return;
    }
    HWND notifier = FindNotifier();
    if (notifier == nullptr) {
        StartNotifier(NotifierProgram(), queued.first);
    } else if (queued.first) {
        SendNotifyMessageW(notifier, kMessagesQueued, 0, 0);
    }
}

// The courier of this program. Made once the registry and the runtime
// directory are in use (the caller has read the registry), so that at the
// program's end it finishes what it carries before they go.
NewMessageCourier& Courier() {
    static const bool runtimeDirInUse = !platform::RuntimeDir().empty();
    static NewMessageCourier courier(&WakeNotifier);
    (void)runtimeDirInUse;
    return courier;
}

}  // namespace

std::uint64_t HandOverNewMessage(const EntryId& id) {
    // A device without the phone's programs (a test's) shows no bubbles.
    if (NotifierProgram().empty()) return 0;
    return Courier().Carry(id);
}

bool ConfirmNewMessageBubble(std::uint64_t handOver) {
    std::uint64_t ticket = Courier().TicketOf(handOver);
    if (ticket == 0) return false;  // reported as it was queued
    HWND notifier = FindNotifier();
    if (notifier == nullptr) {
        std::u16string program = NotifierProgram();
        if (!program.empty()) StartNotifier(program, false);
        notifier = WaitForNotifier();
    }
    if (notifier == nullptr) {
        std::fprintf(stderr, "%s: the new-message bubble cannot be shown: no notifier\n", ProgramName());
        return false;
    }
    if (SendMessageW(notifier, kShowQueued, static_cast<WPARAM>(ticket), 0) != kBubbleShown) {
        std::fprintf(stderr, "%s: the new-message bubble cannot be shown\n", ProgramName());
        return false;
    }
    return true;
}

void FinishNewMessageHandOvers() { Courier().Finish(); }

int RunNotifier(const Arguments& arguments) {
    CommandLine line(arguments, {});
    if (!line.Valid()) return UsageError(line.Error());
    HWND window = nullptr;
    std::unique_ptr<Notifier> notifier;
    {
        platform::NamedLock lock(kInstanceLock);
        if (FindNotifier() != nullptr) return 0;
        window = CreateWindowW(kNotifierWindowClass, u"New message bubbles",
                               [&notifier](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
                                   if (notifier == nullptr) return 1;
                                   if (message == kMessagesQueued) notifier->Woken();
                                   if (message == kShowQueued) return notifier->Confirm(wParam);
                                   if (message == WM_COMMAND) return notifier->Press(wParam, lParam);
                                   if (message == WM_CLOSE) DestroyWindow(hwnd);
                                   if (message == WM_DESTROY) PostQuitMessage(0);
                                   return 0;
                               });
    }
    if (window == nullptr) return 1;
    notifier = std::make_unique<Notifier>(window);
    // What transports queued while no notifier ran.
    notifier->ShowQueued();
    // A device that is removed (a test's) takes its notifier along.
    std::filesystem::path device = platform::DeviceRoot();
    std::thread([device] {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            std::error_code error;
            if (!std::filesystem::exists(device, error)) {
                QueueLoopTask([] { PostQuitMessage(0); });
                return;
            }
        }
    }).detach();
    int exitCode = RunMessageLoop();
    DestroyWindow(window);
    return exitCode;
}

}  // namespace phone
