/*
 * Checks windows shared between processes over Unix sockets: finding them, sending and notifying,
 * the message loop, and who may talk to them. Most tests start the window_peer program, wait until
 * its window can be found, and then send it messages; the peer keeps counters that PEER_STATS
 * reads back, which shows what happened on the other side. Other tests create a window in this
 * process and pump its messages themselves. The sockets lie in the runtime directory, which is
 * removed after each fixture test.
 */
#include "platform/windows/Window.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "platform/device/Device.h"
#include "platform/base/FailureInjection.h"
#include "platform/windows/UnixSocket.h"
#include "platform/windows/WindowDirectory.h"
#include "platform/tests/programs/WindowPeerMessages.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/TestDevice.h"

namespace {

using namespace std::chrono_literals;
using quilltest::ChildProcess;
using quilltest::WaitUntil;

class WindowTest : public quilltest::DeviceTest {
protected:
    // The peers go first, because their windows have their sockets in the directory removed next.
    void TearDown() override {
        peers_.clear();
        std::error_code ignored;
        std::filesystem::remove_all(platform::RuntimeDir(), ignored);
    }

    ChildProcess& Start(const std::vector<std::string>& arguments) {
        peers_.push_back(std::make_unique<ChildProcess>(quilltest::TestProgramDir() / "window_peer",
                                                        arguments));
        return *peers_.back();
    }

    // Starts a peer serving a window and waits for the window to appear.
    HWND StartPeer(const std::u16string& className, const std::u16string& title,
                   ChildProcess** process = nullptr) {
        ChildProcess& peer = Start({"serve", ToNarrow(className), ToNarrow(title)});
        // Set before the wait, so the caller has the process even when no window shows up.
        if (process != nullptr) *process = &peer;
        HWND window = nullptr;
        // If the window does not appear, the variable is still null; the tests assert on that
        // before using it.
        WaitUntil([&] { return (window = FindWindowW(className.c_str(), title.c_str())) != nullptr; });
        return window;
    }

    // Drops the upper byte of each unit, so it suits ASCII names only. The peer reads its
    // arguments as UTF-8.
    static std::string ToNarrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

    // The peer's PEER_BLOCK polls for this file's existence; the content does not matter.
    void Release() { std::ofstream(platform::DeviceRoot() / kReleaseFile) << "go"; }

    // Held by pointer so that the references and addresses handed out by Start and StartPeer stay
    // valid when the vector grows.
    std::vector<std::unique_ptr<ChildProcess>> peers_;
};

TEST_F(WindowTest, FindsWindowOfAnotherProcessByClassAndOrTitle) {
    HWND window = StartPeer(u"PeerClass", u"Peer Title");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(FindWindowW(u"PeerClass", nullptr), window);
    EXPECT_EQ(FindWindowW(nullptr, u"Peer Title"), window);
    // With neither name given any window matches, which is definite here only because a single one
    // exists.
    EXPECT_EQ(FindWindowW(nullptr, nullptr), window);
    EXPECT_EQ(FindWindowW(u"PeerClass", u"Other Title"), nullptr);
    EXPECT_EQ(FindWindowW(u"peerclass", nullptr), nullptr) << "class names compare exactly";
    EXPECT_EQ(GetClassNameW(window), u"PeerClass");
    EXPECT_EQ(GetWindowTextW(window), u"Peer Title");
}

TEST_F(WindowTest, SendReturnsTheProcedureResultAndNotificationsArriveInOrder) {
    HWND window = StartPeer(u"PeerClass", u"Peer");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(SendMessageW(window, PEER_ECHO, 20, 2), 42);
    // The peer answers wParam * 2 + lParam: 2000000 - 7. A negative lParam has to keep its sign on
    // the way there and back.
    EXPECT_EQ(SendMessageW(window, PEER_ECHO, 1000000, -7), 1999993);
    for (WPARAM note : {5u, 6u, 7u}) EXPECT_EQ(SendNotifyMessageW(window, PEER_NOTE, note, 0), TRUE);
    // Statistic 3 is the sum of the noted values, 5 + 6 + 7. The full 18 shows that notifications
    // sent earlier are served before this message.
    EXPECT_EQ(SendMessageW(window, PEER_STATS, 3, 0), 18);
}

TEST_F(WindowTest, AProcedureThatPumpsDoesNotServeTheNextMessageOfItsSender) {
    HWND window = StartPeer(u"PeerClass", u"Peer");
    ASSERT_NE(window, nullptr);
    // The peer pumps for 50 ms inside this message, which gives the note sent next a chance to be
    // served too early.
    EXPECT_EQ(SendNotifyMessageW(window, PEER_NESTED, 0, 0), TRUE);
    EXPECT_EQ(SendNotifyMessageW(window, PEER_NOTE, 5, 0), TRUE);
    EXPECT_EQ(SendMessageW(window, PEER_STATS, 3, 0), 5);
    // Statistic 4 adds up what was noted during that pumping. Had the note slipped in, it would be
    // 5.
    EXPECT_EQ(SendMessageW(window, PEER_STATS, 4, 0), 0) << "served out of order inside the pumping procedure";
}

TEST_F(WindowTest, SendWaitsForTheProcedureAndNotifyDoesNot) {
    HWND window = StartPeer(u"PeerClass", u"Peer");
    ASSERT_NE(window, nullptr);

    auto notified = std::async(std::launch::async, [&] { return SendNotifyMessageW(window, PEER_BLOCK, 0, 0); });
    // The limit is below the 20 seconds after which the peer's PEER_BLOCK gives up by itself, so a
    // call that waited for the procedure cannot pass.
    ASSERT_EQ(notified.wait_for(10s), std::future_status::ready) << "SendNotifyMessageW waited";
    EXPECT_EQ(notified.get(), TRUE);

    // The procedure is still blocked in the notification; a sent message must
    // wait for it and then for its own procedure.
    auto sent = std::async(std::launch::async, [&] { return SendMessageW(window, PEER_ECHO, 4, 0); });
    EXPECT_EQ(sent.wait_for(100ms), std::future_status::timeout) << "SendMessageW did not wait";
    Release();
    EXPECT_EQ(sent.get(), 8);
}

TEST_F(WindowTest, ServesOneMessageAtATimeOnItsLoopThread) {
    HWND window = StartPeer(u"PeerClass", u"Peer");
    ASSERT_NE(window, nullptr);
    constexpr int kSenders = 3;
    constexpr int kEach = 150;
    std::vector<ChildProcess*> senders;
    for (int i = 0; i < kSenders; ++i) senders.push_back(&Start({"send", "PeerClass", "Peer", std::to_string(kEach)}));
    // The peer returns its count after raising it, so every answer is at least 1 and 0 means that
    // the message failed.
    for (int i = 0; i < kEach; ++i) ASSERT_NE(SendMessageW(window, PEER_COUNT, 0, 0), 0);
    // The senders must be finished before the statistics are read, or the total could still be
    // short. Exit code 0 says that each of their messages was answered.
    for (ChildProcess* sender : senders) EXPECT_EQ(sender->WaitExit(), 0);
    // Three processes and this one send 150 each, 600 in all.
    EXPECT_EQ(SendMessageW(window, PEER_STATS, 0, 0), (kSenders + 1) * kEach);
    EXPECT_EQ(SendMessageW(window, PEER_STATS, 1, 0), 0) << "two messages were served at once";
    EXPECT_EQ(SendMessageW(window, PEER_STATS, 2, 0), 0) << "a message was served off the loop thread";
}

TEST_F(WindowTest, StaleSocketOfADeadProcessIsNoWindow) {
    ChildProcess* peer = nullptr;
    HWND window = StartPeer(u"PeerClass", u"Peer", &peer);
    ASSERT_NE(window, nullptr);
    peer->Kill();
    ASSERT_FALSE(platform::ListPublishedWindows(platform::RuntimeDir()).empty())
        << "a killed process leaves its socket behind";

    EXPECT_EQ(FindWindowW(u"PeerClass", u"Peer"), nullptr);
    // A live peer would answer 1 * 2 + 1 = 3, as the new one does below, so 0 can only be the
    // failure value.
    EXPECT_EQ(SendMessageW(window, PEER_ECHO, 1, 1), 0);
    EXPECT_EQ(SendNotifyMessageW(window, PEER_NOTE, 1, 0), FALSE);
    EXPECT_EQ(GetClassNameW(window), u"");
    EXPECT_TRUE(platform::ListPublishedWindows(platform::RuntimeDir()).empty())
        << "the stale socket was not cleared away";

    HWND again = StartPeer(u"PeerClass", u"Peer");
    ASSERT_NE(again, nullptr);
    // A new window of the same class and title needs a handle of its own, or the old handle would
    // reach it.
    EXPECT_NE(again, window);
    EXPECT_EQ(SendMessageW(again, PEER_ECHO, 1, 1), 3);
}

TEST_F(WindowTest, DestroyingFromTheProcedureRepliesThenEndsTheWindow) {
    ChildProcess* peer = nullptr;
    HWND window = StartPeer(u"PeerClass", u"Peer", &peer);
    ASSERT_NE(window, nullptr);
    // The peer returns 7 when its DestroyWindow succeeded, so the reply still has to go out after
    // the window is gone.
    EXPECT_EQ(SendMessageW(window, PEER_DESTROY, 0, 0), 7);
    // WM_DESTROY posted the quit with code 3, which ends the peer's loop.
    EXPECT_EQ(peer->WaitExit(), 3);
    EXPECT_EQ(FindWindowW(u"PeerClass", nullptr), nullptr);
    EXPECT_EQ(SendMessageW(window, PEER_ECHO, 1, 1), 0);
}

TEST_F(WindowTest, OwnWindowOnTheLoopThreadIsCalledDirectly) {
    std::vector<UINT> received;
    std::thread::id servedOn;
    // Runs on the thread that pumps, even for messages from other threads, so the captured
    // variables need no lock. The servedOn check below confirms it.
    HWND window = CreateWindowW(u"Own", u"Own Window", [&](HWND self, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
        received.push_back(message);
        servedOn = std::this_thread::get_id();
        // A procedure that sends to its own window must not wait for itself.
        if (message == WM_USER) return SendMessageW(self, WM_USER + 1, wParam, 0) + 1;
        return static_cast<LRESULT>(wParam);
    });
    ASSERT_NE(window, nullptr);
    // The inner send returns the 41 and the procedure adds 1. If either send were queued for this
    // same thread, it would wait forever.
    EXPECT_EQ(SendMessageW(window, WM_USER, 41, 0), 42);
    EXPECT_EQ(FindWindowW(u"Own", u"Own Window"), window);

    // Another thread's message waits until this thread serves it.
    auto other = std::async(std::launch::async, [&] { return SendMessageW(window, WM_USER + 2, 9, 0); });
    // The other thread's send is answered only while this thread pumps, so pumping and checking
    // alternate.
    WaitUntil([&] {
        PumpMessages(10);
        return other.wait_for(0s) == std::future_status::ready;
    });
    ASSERT_EQ(other.wait_for(0s), std::future_status::ready);
    EXPECT_EQ(other.get(), 9);
    EXPECT_EQ(servedOn, std::this_thread::get_id());

    // A notification to one's own window is served later, not inside the call.
    EXPECT_EQ(SendNotifyMessageW(window, WM_USER + 3, 0, 0), TRUE);
    // The last message is still the one before, so the notification has only been queued.
    // PumpMessages(0) then serves it.
    EXPECT_EQ(received.back(), WM_USER + 2);
    PumpMessages(0);
    EXPECT_EQ(received.back(), WM_USER + 3);

    EXPECT_EQ(DestroyWindow(window), TRUE);
    // No pumping in between: WM_DESTROY reaches the procedure before DestroyWindow returns.
    EXPECT_EQ(received.back(), WM_DESTROY);
    EXPECT_EQ(DestroyWindow(window), FALSE);
    EXPECT_EQ(FindWindowW(u"Own", nullptr), nullptr);
    EXPECT_EQ(GetClassNameW(window), u"");
    EXPECT_EQ(SendMessageW(window, WM_USER + 1, 1, 0), 0);
    EXPECT_TRUE(platform::ListPublishedWindows(platform::RuntimeDir()).empty());
}

TEST_F(WindowTest, LoopRunsQueuedTasksInOrderUntilQuit) {
    std::vector<int> order;
    PostQuitMessage(9);
    EXPECT_EQ(RunMessageLoop(), 9) << "a quit posted before the loop ends it at once";

    // The task that quits queues one more: whether the queuer thread has
    // queued it before the loop takes its next batch is up to the scheduler,
    // so it is queued by the quitting task itself, after the quit.
    std::thread queuer([&] {
        for (int i = 1; i <= 3; ++i) QueueLoopTask([&order, i] { order.push_back(i); });
        QueueLoopTask([&order] {
            PostQuitMessage(5);
            QueueLoopTask([&order] { order.push_back(99); });
        });
    });
    // The loop may start while the other thread is still queuing. The tasks themselves run here,
    // so the vector is touched by one thread only.
    EXPECT_EQ(RunMessageLoop(), 5);
    queuer.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3})) << "the loop ends after the task that quit";
    QueueLoopTask([&order] { order.push_back(4); });
    PumpMessages(0);
    // The task left over from the ended loop keeps its place ahead of the one queued later.
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 99, 4})) << "a task queued after the quit waits for the next loop";
}

TEST_F(WindowTest, WorksUnderAVeryLongDeviceRoot) {
    std::filesystem::path root = device_.Root();
    // Twelve names of 40 letters, each with a separator, add 12 * 41 = 492 characters. The path
    // field of a Unix socket address on Linux holds 108 bytes.
    for (int i = 0; i < 12; ++i) root /= std::string(40, static_cast<char>('a' + i));
    ::setenv("QUILLMOOR_DEVICE", root.c_str(), 1);
    ASSERT_GT(platform::DeviceRoot().string().size(), 400u);

    HWND window = StartPeer(u"PeerClass", u"Deep");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(SendMessageW(window, PEER_ECHO, 3, 0), 6);
    for (const auto& published : platform::ListPublishedWindows(platform::RuntimeDir())) {
        EXPECT_TRUE(platform::FitsSocketAddress(published.socketPath)) << published.socketPath;
    }
    // Cleared here while the long root is still set, since TearDown runs after it has been put
    // back.
    peers_.clear();
    std::error_code ignored;
    std::filesystem::remove_all(platform::RuntimeDir(), ignored);
    ::setenv("QUILLMOOR_DEVICE", device_.Root().c_str(), 1);
}

TEST_F(WindowTest, EachCallFailsOnDemand) {
    // Answers 1, so a served message differs from the 0 of a failed send.
    auto procedure = [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 1; };
    platform::FailCall("CreateWindowW");
    EXPECT_EQ(CreateWindowW(u"Own", u"Own", procedure), nullptr);
    // Each FailCall spoils a single call: the same call repeated works again, here and below.
    HWND window = CreateWindowW(u"Own", u"Own", procedure);
    ASSERT_NE(window, nullptr);

    platform::FailCall("FindWindowW");
    EXPECT_EQ(FindWindowW(u"Own", nullptr), nullptr);
    EXPECT_EQ(FindWindowW(u"Own", nullptr), window);
    platform::FailCall("SendMessageW");
    EXPECT_EQ(SendMessageW(window, WM_USER, 0, 0), 0);
    EXPECT_EQ(SendMessageW(window, WM_USER, 0, 0), 1);
    platform::FailCall("SendNotifyMessageW");
    EXPECT_EQ(SendNotifyMessageW(window, WM_USER, 0, 0), FALSE);
    platform::FailCall("GetClassNameW");
    EXPECT_EQ(GetClassNameW(window), u"");
    platform::FailCall("GetWindowTextW");
    EXPECT_EQ(GetWindowTextW(window), u"");
    platform::FailCall("DestroyWindow");
    EXPECT_EQ(DestroyWindow(window), FALSE);
    EXPECT_EQ(FindWindowW(u"Own", nullptr), window) << "a failed DestroyWindow keeps the window";
    EXPECT_EQ(DestroyWindow(window), TRUE);
}

// Both ends of a socket pair belong to this process, so its own user id is the one expected. The
// id plus one plays another user without needing one.
TEST(PeerCheck, AcceptsOnlyTheExpectedUser) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair), 0);
    platform::UniqueFd first(pair[0]), second(pair[1]);
    EXPECT_TRUE(platform::PeerHasUid(first.Get(), ::getuid()));
    EXPECT_FALSE(platform::PeerHasUid(first.Get(), ::getuid() + 1));
    EXPECT_FALSE(platform::PeerHasUid(-1, ::getuid())) << "unreadable credentials are refused";
}

TEST_F(WindowTest, RefusesAPeerOfAnotherUser) {
    // The peer gives up its user id for another before it connects, which only root may do.
    if (::getuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
    HWND window = StartPeer(u"PeerClass", u"Peer");
    ASSERT_NE(window, nullptr);
    auto published = platform::ListPublishedWindows(platform::RuntimeDir());
    ASSERT_EQ(published.size(), 1u);
    // Let the other user reach the socket, so that only the peer check stands
    // in its way.
    ASSERT_EQ(::chmod(platform::RuntimeDir().c_str(), 0711), 0);
    // Connecting to a Unix socket needs write permission on its file.
    ASSERT_EQ(::chmod(published[0].socketPath.c_str(), 0666), 0);
    ChildProcess& intruder = Start({"intrude", published[0].socketPath});
    // The peer reports 0 when its send fails or no full reply comes back.
    EXPECT_EQ(intruder.WaitExit(), 0) << "1: answered, 2: could not connect";
    // The intruder sent PEER_COUNT, so a count of 0 shows that it never reached the procedure.
    EXPECT_EQ(SendMessageW(window, PEER_STATS, 0, 0), 0) << "the intruder's message was served";
}

}  // namespace
