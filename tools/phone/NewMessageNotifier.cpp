#include "tools/phone/NewMessageNotifier.h"

#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <thread>

#include "platform/base/Clock.h"
#include "platform/base/Utf.h"
#include "platform/device/Device.h"
#include "platform/device/NamedLock.h"
#include "platform/device/Registry.h"
#include "platform/messaging/SmsTransportWake.h"
#include "platform/shell/MessageBubble.h"
#include "platform/shell/Notification.h"
#include "platform/shell/Shell.h"
#include "tools/phone/ProgramName.h"

namespace phone {
namespace {

// The transport's request: show the bubble of the message named in the registry.
constexpr UINT kShowBubble = WM_USER + 0x2A1;
// Its answer once the bubble is added: not 0, which a window that is gone
// answers.
constexpr LRESULT kBubbleShown = 1;
constexpr char16_t kNewMessageValue[] = u"NewMessage";
constexpr char kHandOverLock[] = "new-message-bubble";
// Held around looking for the notifier's window and creating it.
constexpr char kInstanceLock[] = "new-message-notifier";

constexpr WPARAM kReply = 11;
constexpr WPARAM kCall = 12;
constexpr WPARAM kDelete = 13;
constexpr WPARAM kClose = 14;
constexpr std::size_t kMostBubbles = 256;
constexpr DWORD kBubbleSeconds = 15;
constexpr char16_t kTitle[] = u"New Text Message";

// The page's text: what the HTML gives a meaning written as references.
std::u16string HtmlText(std::u16string_view text) {
    std::u16string escaped;
    for (char16_t c : text) {
        switch (c) {
            case u'&': escaped += u"&amp;"; break;
            case u'<': escaped += u"&lt;"; break;
            case u'>': escaped += u"&gt;"; break;
            case u'"': escaped += u"&quot;"; break;
            case u'\'': escaped += u"&#39;"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

std::u16string BubblePage(std::u16string_view text, std::u16string_view sender, bool withCall) {
    std::u16string page = u"<html><body><p>" + HtmlText(text) + u"</p><p>From: " + HtmlText(sender) +
                          u"</p><p align=right><input type=button name='cmd:11' value='Reply'>&nbsp;";
    if (withCall) page += u"<input type=button name='cmd:12' value='Call'>&nbsp;";
    page += u"<input type=button name='cmd:13' value='Delete'>&nbsp;"
            u"<input type=button name='cmd:14' value='Close'></p></body></html>";
    return page;
}

class Notifier {
public:
    explicit Notifier(HWND window) : window_(window) {}

    LRESULT Show() {
        std::u16string hex;
        platform::ReadRegistryText(HKEY_LOCAL_MACHINE, platform::kSmsTransportKey, kNewMessageValue, &hex);
        std::optional<EntryId> id = ParseEntryIdHex(platform::ToUtf8(hex));
        if (!id) return 0;
        PhoneSession session;
        if (!session.Valid()) return 0;
        ComPtr<IMessage> message = OpenMessage(session.Get(), *id);
        MapiBuffer<SPropValue> props = message ? ReadProps(message.Get(), {PR_SUBJECT, PR_SENDER_EMAIL_ADDRESS})
                                               : MapiBuffer<SPropValue>();
        if (!props) return 0;
        std::u16string text = TextValue(props[0], PR_SUBJECT).value_or(u"");
        std::u16string sender = TextValue(props[1], PR_SENDER_EMAIL_ADDRESS).value_or(u"");
        std::u16string page = BubblePage(text, sender, platform::CallsCanBeMade());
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
        data.pszTitle = kTitle;
        if (FAILED(SHNotificationAdd(&data))) return 0;
        shown_.push_back({bubbleId, *id});
        while (shown_.size() > kMostBubbles) shown_.pop_front();
        return kBubbleShown;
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
    HWND window_;
    DWORD lastId_ = 0;
    std::deque<std::pair<DWORD, EntryId>> shown_;
};

HWND FindNotifier() { return FindWindowW(kNotifierWindowClass, nullptr); }

// Starts the notifier and waits for its window; `installed` false when the
// program is not there to start.
HWND StartNotifier(bool* installed) {
    std::u16string program;
    if (!platform::ReadRegistryText(HKEY_LOCAL_MACHINE, platform::kSmsTransportKey, kNotifierValue, &program) ||
        program.empty()) {
        *installed = false;
        return nullptr;
    }
    SHELLEXECUTEINFO info;
    info.cbSize = sizeof info;
    info.lpFile = program.c_str();
    std::u16string parameters = platform::FromUtf8(kNotifierCommand);
    info.lpParameters = parameters.c_str();
    if (!ShellExecuteEx(&info)) {
        *installed = false;
        return nullptr;
    }
    HWND window = nullptr;
    for (int look = 0; look < 60 && window == nullptr; ++look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        window = FindNotifier();
    }
    return window;
}

}  // namespace

bool ShowNewMessageBubble(const EntryId& id) {
    // One hand-over at a time: the value holds one message until the
    // notifier has shown it.
    platform::NamedLock lock(kHandOverLock);
    HWND notifier = FindNotifier();
    bool installed = true;
    if (notifier == nullptr) notifier = StartNotifier(&installed);
    // A device without the phone's programs (a test's) shows no bubbles.
    if (!installed) return false;
    if (notifier == nullptr || !lock.Held()) {
        std::fprintf(stderr, "%s: the new-message bubble cannot be shown: no notifier\n", ProgramName());
        return false;
    }
    if (platform::WriteRegistryText(HKEY_LOCAL_MACHINE, platform::kSmsTransportKey, kNewMessageValue,
                                    platform::FromUtf8(EntryIdHex(id))) != ERROR_SUCCESS ||
        SendMessageW(notifier, kShowBubble, 0, 0) != kBubbleShown) {
        std::fprintf(stderr, "%s: the new-message bubble cannot be shown\n", ProgramName());
        return false;
    }
    return true;
}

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
                                   if (message == kShowBubble) return notifier->Show();
                                   if (message == WM_COMMAND) return notifier->Press(wParam, lParam);
                                   if (message == WM_CLOSE) DestroyWindow(hwnd);
                                   if (message == WM_DESTROY) PostQuitMessage(0);
                                   return 0;
                               });
    }
    if (window == nullptr) return 1;
    notifier = std::make_unique<Notifier>(window);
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
