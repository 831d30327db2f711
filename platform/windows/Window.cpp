#include "platform/windows/Window.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <mutex>
#include <unordered_map>

#include "platform/device/Device.h"
#include "platform/base/FailureInjection.h"
#include "platform/windows/MessageLoop.h"
#include "platform/windows/UnixSocket.h"
#include "platform/base/Utf.h"
#include "platform/windows/WindowDirectory.h"
#include "platform/windows/WindowWire.h"

// One window of this or another process, known by its socket path. Handles
// are interned per path and never freed, so equal windows have equal handles
// and a handle stays valid for the life of the process.
struct HWND__ {
    std::string socketPath;
    std::u16string className;
    std::u16string title;

    // Windows of this process only.
    bool local = false;
    WNDPROC procedure;
    std::uint64_t listener = 0;
    std::atomic<bool> destroying{false};
    std::atomic<bool> destroyed{false};

    // The sender's connection to the window, kept open between messages so a
    // message costs one round trip. Guarded by connectionMutex.
    std::mutex connectionMutex;
    platform::UniqueFd connection;
};

namespace {

using platform::ConnectResult;
using platform::MessageLoop;

struct WindowTable {
    std::mutex mutex;
    std::unordered_map<std::string, HWND> bySocket;
    // The last answer of FindWindowW per device and query; checked for life
    // before it is given again, so repeated look-ups need no directory scan.
    std::unordered_map<std::string, HWND> lastFound;
};

WindowTable& Table() {
    static WindowTable* table = new WindowTable();
    return *table;
}

HWND Intern(const platform::PublishedWindow& published) {
    WindowTable& table = Table();
    std::lock_guard lock(table.mutex);
    HWND& window = table.bySocket[published.socketPath];
    if (window == nullptr) {
        window = new HWND__();
        window->socketPath = published.socketPath;
        window->className = published.className;
        window->title = published.title;
    }
    return window;
}

// Removes the socket files of this process's windows at a normal exit, so
// that other programs need not find them stale.
void UnpublishLocalWindows() {
    WindowTable& table = Table();
    // A program that ends from another thread while the table is in use
    // leaves its files for the next FindWindowW to clear, rather than wait.
    std::unique_lock lock(table.mutex, std::try_to_lock);
    if (!lock.owns_lock()) return;
    for (auto& [path, window] : table.bySocket) {
        if (window->local && !window->destroyed.load()) platform::UnpublishWindow(path);
    }
}

// Connects the cached connection when it is closed. The caller holds
// window->connectionMutex. A socket that refuses connections belongs to a
// dead process: its files are removed.
bool EnsureConnection(HWND window) {
    if (window->connection.Valid()) return true;
    ConnectResult result = platform::ConnectTo(window->socketPath, window->connection);
    if (result == ConnectResult::Refused) platform::UnpublishWindow(window->socketPath);
    return result == ConnectResult::Connected;
}

bool IsLive(HWND window) {
    if (window->local) return !window->destroyed.load();
    std::unique_lock lock(window->connectionMutex, std::try_to_lock);
    // Another thread is talking to the window right now: it was live a moment ago.
    if (!lock.owns_lock()) return true;
    // An open connection alone is not enough: a window destroyed a moment ago
    // may not have closed it yet, but it has removed its description.
    if (window->connection.Valid() && platform::ConnectionIsOpen(window->connection.Get())) {
        if (platform::IsPublished(window->socketPath)) return true;
        window->connection.Reset();
        return false;
    }
    window->connection.Reset();
    return EnsureConnection(window);
}

LRESULT CallProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window->destroyed.load()) return 0;
    return window->procedure(window, message, wParam, lParam);
}

// Writes one record on the cached connection. A cached connection that turns
// out to be closed is replaced once, since nothing was delivered on it.
bool Deliver(HWND window, const platform::MessageRecord& record) {
    bool reused = window->connection.Valid();
    if (!EnsureConnection(window)) return false;
    if (platform::SendRecord(window->connection.Get(), &record, sizeof record)) return true;
    window->connection.Reset();
    if (!reused || !EnsureConnection(window)) return false;
    if (platform::SendRecord(window->connection.Get(), &record, sizeof record)) return true;
    window->connection.Reset();
    return false;
}

// The runtime directory follows from the device root and $XDG_RUNTIME_DIR; a
// query is keyed by those, which costs no look at the file system.
std::string QueryKey(const char16_t* className, const char16_t* title) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string key = platform::DeviceRoot().string();
    key += '\0';
    if (runtime != nullptr) key += runtime;
    key += '\0';
    for (const char16_t* part : {className, title}) {
        if (part == nullptr) {
            key += '\1';
        } else {
            key += '\2';
            key += platform::ToUtf8(part);
        }
        key += '\0';
    }
    return key;
}

bool Matches(const platform::PublishedWindow& published, const char16_t* className,
             const char16_t* title) {
    return (className == nullptr || published.className == className) &&
           (title == nullptr || published.title == title);
}

}  // namespace

HWND CreateWindowW(std::u16string_view className, std::u16string_view title, WNDPROC procedure) {
    if (platform::ShouldFail("CreateWindowW") || !procedure) return nullptr;
    std::filesystem::path runtime = platform::RuntimeDir();
    if (runtime.empty()) return nullptr;
    std::string socketPath = platform::NewWindowSocketPath(runtime);
    platform::UniqueFd listener = platform::ListenAt(socketPath);
    if (!listener.Valid()) return nullptr;

    HWND window = new HWND__();
    window->socketPath = socketPath;
    window->className = std::u16string(className);
    window->title = std::u16string(title);
    window->local = true;
    window->procedure = std::move(procedure);

    MessageLoop& loop = MessageLoop::Instance();
    loop.ClaimThreadIfUnclaimed();
    window->listener = loop.AddListener(std::move(listener), [window](UINT m, WPARAM w, LPARAM l) {
        return CallProcedure(window, m, w, l);
    });
    if (!platform::PublishWindow(socketPath, className, title)) {
        loop.RemoveListener(window->listener);
        platform::UnpublishWindow(socketPath);
        delete window;
        return nullptr;
    }
    {
        WindowTable& table = Table();
        std::lock_guard lock(table.mutex);
        table.bySocket[socketPath] = window;
    }
    static std::once_flag atExit;
    // A program ending through quick_exit (a fatal error) takes its windows
    // away as well, so that nobody finds them after it.
    std::call_once(atExit, [] {
        std::atexit(UnpublishLocalWindows);
        std::at_quick_exit(UnpublishLocalWindows);
    });
    return window;
}

std::u16string GetClassNameW(HWND window) {
    if (window == nullptr || platform::ShouldFail("GetClassNameW") || !IsLive(window)) return u"";
    return window->className;
}

std::u16string GetWindowTextW(HWND window) {
    if (window == nullptr || platform::ShouldFail("GetWindowTextW") || !IsLive(window)) return u"";
    return window->title;
}

BOOL DestroyWindow(HWND window) {
    if (platform::ShouldFail("DestroyWindow")) return FALSE;
    if (window == nullptr || !window->local || window->destroying.load()) return FALSE;
    MessageLoop& loop = MessageLoop::Instance();
    if (!loop.IsLoopThread() && loop.IsRunning()) {
        // The procedure runs on the loop thread only, WM_DESTROY included.
        std::promise<BOOL> done;
        std::future<BOOL> result = done.get_future();
        loop.QueueTask([window, &done] { done.set_value(DestroyWindow(window)); });
        return result.get();
    }
    // A procedure that destroys its window again while handling WM_DESTROY
    // is refused rather than recursing.
    if (window->destroying.exchange(true)) return FALSE;
    CallProcedure(window, WM_DESTROY, 0, 0);
    window->destroyed.store(true);
    platform::UnpublishWindow(window->socketPath);
    loop.RemoveListener(window->listener);
    std::lock_guard lock(window->connectionMutex);
    window->connection.Reset();
    return TRUE;
}

HWND FindWindowW(const char16_t* className, const char16_t* title) {
    if (platform::ShouldFail("FindWindowW")) return nullptr;
    std::string key = QueryKey(className, title);
    WindowTable& table = Table();
    HWND cached = nullptr;
    {
        std::lock_guard lock(table.mutex);
        auto found = table.lastFound.find(key);
        if (found != table.lastFound.end()) cached = found->second;
    }
    if (cached != nullptr && IsLive(cached)) return cached;

    HWND result = nullptr;
    for (const platform::PublishedWindow& published : platform::ListPublishedWindows(platform::RuntimeDir())) {
        if (!Matches(published, className, title)) continue;
        HWND window = Intern(published);
        if (IsLive(window)) {
            result = window;
            break;
        }
    }
    std::lock_guard lock(table.mutex);
    if (result != nullptr) {
        table.lastFound[key] = result;
    } else {
        table.lastFound.erase(key);
    }
    return result;
}

DWORD GetWindowThreadProcessId(HWND window, DWORD* processId) {
    if (processId != nullptr) *processId = 0;
    if (platform::ShouldFail("GetWindowThreadProcessId") || window == nullptr) return 0;
    pid_t owner = -1;
    if (window->local) {
        if (!window->destroyed.load()) owner = ::getpid();
    } else {
        // The listening end of the window's socket is its process (SO_PEERCRED).
        std::lock_guard lock(window->connectionMutex);
        if (EnsureConnection(window)) owner = platform::PeerProcess(window->connection.Get());
    }
    if (owner <= 0) return 0;
    if (processId != nullptr) *processId = static_cast<DWORD>(owner);
    // One thread serves a process's windows; the phone's thread ids are not
    // kept apart from process ids here.
    return static_cast<DWORD>(owner);
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (platform::ShouldFail("SendMessageW") || window == nullptr) return 0;
    // A window of the loop thread's own: waiting for the loop would wait for
    // ourselves, so the procedure is called directly, as the phone does.
    if (window->local && MessageLoop::Instance().IsLoopThread()) {
        return CallProcedure(window, message, wParam, lParam);
    }
    std::lock_guard lock(window->connectionMutex);
    platform::MessageRecord record{platform::MessageKind::Send, message, wParam,
                                   static_cast<std::int64_t>(lParam)};
    if (!Deliver(window, record)) return 0;
    platform::ReplyRecord reply{};
    if (!platform::ReceiveAnswer(window->connection.Get(), &reply, sizeof reply)) {
        window->connection.Reset();
        return 0;
    }
    return static_cast<LRESULT>(reply.result);
}

BOOL SendNotifyMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (platform::ShouldFail("SendNotifyMessageW") || window == nullptr) return FALSE;
    if (window->local && MessageLoop::Instance().IsLoopThread()) {
        if (window->destroyed.load()) return FALSE;
        MessageLoop::Instance().QueueTask(
            [window, message, wParam, lParam] { CallProcedure(window, message, wParam, lParam); });
        return TRUE;
    }
    std::lock_guard lock(window->connectionMutex);
    platform::MessageRecord record{platform::MessageKind::Notify, message, wParam,
                                   static_cast<std::int64_t>(lParam)};
    return Deliver(window, record) ? TRUE : FALSE;
}

int RunMessageLoop() { return MessageLoop::Instance().Run(); }

void PostQuitMessage(int exitCode) { MessageLoop::Instance().Quit(exitCode); }

void QueueLoopTask(std::function<void()> task) {
    MessageLoop::Instance().QueueTask(std::move(task));
}

void PumpMessages(DWORD milliseconds) { MessageLoop::Instance().Pump(milliseconds); }

int MessageLoopDescriptor() { return MessageLoop::Instance().WaitDescriptor(); }

BOOL ShowWindow(HWND window, int showState) {
    if (window == nullptr || !IsLive(window)) return FALSE;
    WPARAM show = showState == SW_HIDE ? FALSE : TRUE;
    return SendMessageW(window, WM_SHOWWINDOW, show, showState) != 0 ? TRUE : FALSE;
}

BOOL SetForegroundWindow(HWND window) {
    if (window == nullptr || !IsLive(window)) return FALSE;
    SendMessageW(window, WM_ACTIVATE, WA_ACTIVE, 0);
    return TRUE;
}
