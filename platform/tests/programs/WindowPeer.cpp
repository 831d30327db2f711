// The other process of the window tests.
//
//   window_peer serve CLASS TITLE    opens a window and serves it until it is
//                                    destroyed; exits with the loop's code (3)
//   window_peer send CLASS TITLE N   sends N PEER_COUNT messages to the window;
//                                    exits 0 when every one was answered
//   window_peer intrude SOCKET       as another user, writes a message straight
//                                    to a window socket; exits 0 when refused,
//                                    1 when answered, 2 when it cannot connect
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/device/Device.h"
#include "platform/base/Utf.h"
#include "platform/windows/Window.h"
#include "platform/windows/WindowWire.h"
#include "platform/tests/programs/WindowPeerMessages.h"

namespace {

std::atomic<bool> inside{false};
long counted = 0;
long overlaps = 0;
long offThread = 0;
long notified = 0;
long notedWhileNested = 0;
std::thread::id loopThread;

LRESULT Count() {
    if (inside.exchange(true)) ++overlaps;
    if (std::this_thread::get_id() != loopThread) ++offThread;
    // Stay a moment inside, so that a second message served at the same time
    // would be seen.
    std::this_thread::sleep_for(std::chrono::microseconds(300));
    ++counted;
    inside.store(false);
    return counted;
}

// Waits until the test creates the release file (at most 20 seconds).
LRESULT Block() {
    std::filesystem::path release = platform::DeviceRoot() / kReleaseFile;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(release)) {
        if (std::chrono::steady_clock::now() > deadline) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return 1;
}

// Pumps inside the procedure: other senders may be served meanwhile, but not
// the next message of the connection whose message this is.
LRESULT Nested() {
    long before = notified;
    PumpMessages(50);
    notedWhileNested += notified - before;
    return 1;
}

LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case PEER_ECHO: return static_cast<LRESULT>(wParam) * 2 + lParam;
        case PEER_COUNT: return Count();
        case PEER_NOTE: notified += static_cast<long>(wParam); return 0;
        case PEER_BLOCK: return Block();
        case PEER_DESTROY: return DestroyWindow(window) ? 7 : 0;
        case PEER_NESTED: return Nested();
        case PEER_STATS:
            switch (wParam) {
                case 0: return counted;
                case 1: return overlaps;
                case 2: return offThread;
                case 3: return notified;
                default: return notedWhileNested;
            }
        case WM_DESTROY: PostQuitMessage(3); return 0;
        default: return 0;
    }
}

int Serve(const std::string& className, const std::string& title) {
    loopThread = std::this_thread::get_id();
    HWND window = CreateWindowW(platform::FromUtf8(className), platform::FromUtf8(title), Procedure);
    if (window == nullptr) return 10;
    return RunMessageLoop();
}

int Send(const std::string& className, const std::string& title, int count) {
    std::u16string wideClass = platform::FromUtf8(className);
    std::u16string wideTitle = platform::FromUtf8(title);
    HWND window = nullptr;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((window = FindWindowW(wideClass.c_str(), wideTitle.c_str())) == nullptr) {
        if (std::chrono::steady_clock::now() > deadline) return 11;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (int i = 0; i < count; ++i) {
        if (SendMessageW(window, PEER_COUNT, 0, 0) == 0) return 12;
    }
    return 0;
}

int Intrude(const std::string& socketPath) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 13;
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 2;
    platform::MessageRecord record{platform::MessageKind::Send, PEER_COUNT, 0, 0};
    if (::send(fd, &record, sizeof record, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof record)) {
        return 0;
    }
    platform::ReplyRecord reply{};
    return ::recv(fd, &reply, sizeof reply, 0) == static_cast<ssize_t>(sizeof reply) ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "serve" && argc == 4) return Serve(argv[2], argv[3]);
    if (mode == "send" && argc == 5) return Send(argv[2], argv[3], std::stoi(argv[4]));
    if (mode == "intrude" && argc == 3) return Intrude(argv[2]);
    return 64;
}
