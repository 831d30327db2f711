/*
 * Turns epoll events into handler calls, one event per wait. Listeners and connections sit in maps
 * keyed by an id that epoll hands back, and mutex_ guards the maps, the task queue and the quit
 * flag, but is released while handlers and tasks run. WaitAndServe looks the id up and passes it
 * to Accept, which adds connections, or to Serve, which reads a record, calls the listener's
 * handler and replies. Run and Pump repeat this and run queued tasks between events. Other threads
 * change the shared state first and then write to the wake-up event, so a loop that wakes finds
 * the change.
 */
#include "platform/windows/MessageLoop.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "platform/base/BusyPoll.h"
#include "platform/windows/WindowWire.h"

namespace platform {
namespace {

// The epoll id of the wake-up event; listeners and connections count from 1.
constexpr std::uint64_t kWakeId = 0;

}  // namespace

// Marks the caller as the loop thread for the duration of Run or Pump.
class MessageLoop::ThreadScope {
public:
    // The destructor lowers the depth but leaves loopThread_ set, so the last thread to loop
    // remains the loop thread. When a handler called from Run pumps, the depth goes from 1 to 2
    // and back to 1, and IsRunning stays true throughout.
    explicit ThreadScope(MessageLoop& loop) : loop_(loop) {
        loop_.loopThread_.store(std::this_thread::get_id());
        ++loop_.depth_;
    }
    ~ThreadScope() { --loop_.depth_; }
    ThreadScope(const ThreadScope&) = delete;
    ThreadScope& operator=(const ThreadScope&) = delete;

private:
    MessageLoop& loop_;
};

MessageLoop& MessageLoop::Instance() {
    // Never destroyed: windows may still be served while static objects of
    // other files are torn down at exit.
    static MessageLoop* loop = new MessageLoop();
    return *loop;
}

MessageLoop::MessageLoop()
    : epoll_(::epoll_create1(EPOLL_CLOEXEC)), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!epoll_.Valid() || !wake_.Valid()) std::abort();
    // Unlike the sockets, the wake-up event stays armed (level-triggered).
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = kWakeId;
    if (::epoll_ctl(epoll_.Get(), EPOLL_CTL_ADD, wake_.Get(), &event) != 0) std::abort();
}

void MessageLoop::Watch(int fd, std::uint64_t id, int operation, std::uint32_t events) {
    epoll_event event{};
    event.events = events;
    // The event carries the id and not the descriptor, because the system reuses descriptor
    // numbers after a close while ids are not reused.
    event.data.u64 = id;
    ::epoll_ctl(epoll_.Get(), operation, fd, &event);
}

std::uint64_t MessageLoop::AddListener(UniqueFd listener, Handler handler) {
    std::lock_guard lock(mutex_);
    // Listeners and connections draw from this one counter, so an id is found in at most one of
    // the two maps.
    std::uint64_t id = nextId_++;
    // The descriptor is read before the move below, which leaves `listener` empty.
    int fd = listener.Get();
    listeners_[id] = Listener{std::move(listener), std::make_shared<Handler>(std::move(handler))};
    Watch(fd, id, EPOLL_CTL_ADD, EPOLLIN);
    return id;
}

void MessageLoop::CloseConnection(std::map<std::uint64_t, Connection>::iterator connection) {
    // A parked connection has already been taken out of the epoll set by Serve.
    if (!connection->second.parked) {
        ::epoll_ctl(epoll_.Get(), EPOLL_CTL_DEL, connection->second.socket.Get(), nullptr);
    }
    connections_.erase(connection);
}

void MessageLoop::RemoveListener(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    auto listener = listeners_.find(id);
    if (listener == listeners_.end()) return;
    ::epoll_ctl(epoll_.Get(), EPOLL_CTL_DEL, listener->second.socket.Get(), nullptr);
    listeners_.erase(listener);
    for (auto connection = connections_.begin(); connection != connections_.end();) {
        // Step past the element first: CloseConnection erases it, which invalidates the iterator
        // to it but not the others.
        auto current = connection++;
        if (current->second.listener != id) continue;
        if (current->second.serving) {
            // The handler is still running and its sender may be waiting, so the connection stays
            // in the map; Finish in Serve replies and then closes it.
            current->second.closing = true;
        } else {
            CloseConnection(current);
        }
    }
}

void MessageLoop::Accept(std::uint64_t listenerId) {
    std::lock_guard lock(mutex_);
    auto listener = listeners_.find(listenerId);
    // The listener may have been removed by another thread between the wait and this lock.
    if (listener == listeners_.end()) return;
    int listenFd = listener->second.socket.Get();
    for (;;) {
        UniqueFd accepted(::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!accepted.Valid()) {
            // These errors concern a single call or a single connection, so the queue is tried
            // again. Any other error ends the loop, including EAGAIN, which means that the queue
            // is empty.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            break;
        }
        // Only programs of our own user may talk to our windows.
        if (!PeerHasUid(accepted.Get(), ::getuid())) continue;
        std::uint64_t id = nextId_++;
        int fd = accepted.Get();
        connections_[id] = Connection{std::move(accepted), listenerId};
        Watch(fd, id, EPOLL_CTL_ADD, EPOLLIN);
    }
}

bool MessageLoop::Serve(std::uint64_t connectionId) {
    MessageRecord record{};
    std::shared_ptr<Handler> handler;
    {
        std::lock_guard lock(mutex_);
        auto connection = connections_.find(connectionId);
        if (connection == connections_.end()) return false;
        if (connection->second.serving) {
            // A procedure that pumps while it serves this connection: its next
            // message waits until the current one is answered, so that each
            // sender's messages are handled in order.
            ::epoll_ctl(epoll_.Get(), EPOLL_CTL_DEL, connection->second.socket.Get(), nullptr);
            // Level-triggered epoll would otherwise report the unread message at every wait and
            // keep the nested loop spinning. Finish watches the socket again.
            connection->second.parked = true;
            return false;
        }
        ssize_t got;
        do {
            got = ::recv(connection->second.socket.Get(), &record, sizeof record, MSG_TRUNC);
        } while (got < 0 && errno == EINTR);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
        auto listener = listeners_.find(connection->second.listener);
        // MSG_TRUNC makes recv return the record's true length, so a record that is too long fails
        // this test as well as a short one. A hang-up gives 0 and fails it too.
        bool wellFormed = got == static_cast<ssize_t>(sizeof record) &&
                          (record.kind == MessageKind::Send || record.kind == MessageKind::Notify);
        if (!wellFormed || listener == listeners_.end()) {
            // The sender hung up, or sent something that is no message.
            CloseConnection(connection);
            return false;
        }
        connection->second.serving = true;
        // The shared pointer keeps the handler alive if it removes its own listener while it runs.
        handler = listener->second.handler;
    }

    LRESULT result = 0;
    // The reply is sent from a destructor, so it also goes out if the handler throws; the result
    // is then still 0. The handler runs without the mutex, which lets it queue tasks, quit, remove
    // listeners or pump without a deadlock.
    struct Finish {
        MessageLoop& loop;
        std::uint64_t id;
        const MessageRecord& record;
        const LRESULT& result;
        ~Finish() {
            std::lock_guard lock(loop.mutex_);
            auto connection = loop.connections_.find(id);
            if (connection == loop.connections_.end()) return;
            if (record.kind == MessageKind::Send) {
                ReplyRecord reply{result};
                SendRecord(connection->second.socket.Get(), &reply, sizeof reply);
            }
            connection->second.serving = false;
            if (connection->second.closing) {
                loop.CloseConnection(connection);
            } else if (connection->second.parked) {
                connection->second.parked = false;
                // A message that arrived while the connection was parked is reported by the next
                // wait, since the socket is already readable.
                loop.Watch(connection->second.socket.Get(), id, EPOLL_CTL_ADD, EPOLLIN);
            }
        }
    } finish{*this, connectionId, record, result};
    result = (*handler)(record.message, static_cast<WPARAM>(record.wParam),
                        static_cast<LPARAM>(record.lParam));
    return true;
}

MessageLoop::Event MessageLoop::WaitAndServe(int timeout) {
    epoll_event event{};
    // Taking a single event at a time means that no event already fetched can go stale while a
    // handler closes connections or runs a nested loop.
    int ready = ::epoll_wait(epoll_.Get(), &event, 1, timeout);
    if (ready == 0) return Event::None;
    if (ready < 0) return Event::Other;
    std::uint64_t id = event.data.u64;
    if (id == kWakeId) {
        std::uint64_t count;
        // The first read resets the counter, however many writes it holds; the second fails
        // because the descriptor is non-blocking, and that ends the loop.
        while (::read(wake_.Get(), &count, sizeof count) > 0) {
        }
        return Event::Other;
    }
    bool isListener;
    {
        std::lock_guard lock(mutex_);
        isListener = listeners_.count(id) != 0;
    }
    if (isListener) {
        Accept(id);
        return Event::Other;
    }
    // An id that has been removed meanwhile also ends up here; Serve does not find it and returns
    // false.
    return Serve(id) ? Event::Message : Event::Other;
}

bool MessageLoop::RunTasks() {
    std::deque<std::function<void()>> ready;
    {
        std::lock_guard lock(mutex_);
        // Tasks run from a local queue without the lock. A task that queues another leaves it for
        // the next call, so messages get their turn in between.
        ready.swap(tasks_);
    }
    for (auto& task : ready) task();
    return !ready.empty();
}

// Takes the quit request, so one request ends one Run. Pump does not call this, so a quit posted
// during Pump stays set for Run. Of two requests made before it is taken, the later exit code
// counts.
bool MessageLoop::TakeQuit(int& exitCode) {
    std::lock_guard lock(mutex_);
    if (!quit_) return false;
    quit_ = false;
    exitCode = exitCode_;
    return true;
}

int MessageLoop::Run() {
    ThreadScope scope(*this);
    int exitCode = 0;
    bool served = false;  // the last event was a message
    for (;;) {
        if (TakeQuit(exitCode)) return exitCode;
        RunTasks();
        // A task may have called Quit; checking again ends the loop before another message is
        // served.
        if (TakeQuit(exitCode)) return exitCode;
        // A program that sent one message often sends the next at once (a
        // reply read, then a new request): it is looked for before the loop
        // sleeps.
        Event event = Event::None;
        if (served) BusyPoll([&] { return (event = WaitAndServe(0)) != Event::None; });
        // A task queued after RunTasks is not missed here: its write leaves the wake-up event
        // readable, so the wait returns at once.
        if (event == Event::None) event = WaitAndServe(-1);
        served = event == Event::Message;
    }
}

void MessageLoop::Pump(DWORD milliseconds) {
    ThreadScope scope(*this);
    using Clock = std::chrono::steady_clock;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    bool served = false;
    for (;;) {
        // RunTasks has to stand first, as `served || RunTasks()` would skip the tasks once
        // something was served.
        served = RunTasks() || served;
        int timeout = 0;
        if (!served) {
            // Rounding up keeps Pump from giving up early: with 0.4 ms left the timeout is 1, not
            // 0. Past the deadline the value is raised to 0, because epoll_wait takes -1 as
            // waiting forever.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
        }
        Event event = WaitAndServe(timeout);
        if (event == Event::Message) served = true;
        // A new connection or a wake-up does not count as served. If Pump(50) accepts a connection
        // after 10 ms, it waits up to 40 ms more for the message.
        if (event != Event::None) continue;
        // Nothing more is ready, and either something was served or the time is up.
        if (!RunTasks()) return;
        served = true;
    }
}

void MessageLoop::Quit(int exitCode) {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        exitCode_ = exitCode;
    }
    std::uint64_t one = 1;
    (void)!::write(wake_.Get(), &one, sizeof one);
}

void MessageLoop::QueueTask(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    std::uint64_t one = 1;
    (void)!::write(wake_.Get(), &one, sizeof one);
}

bool MessageLoop::IsLoopThread() const { return loopThread_.load() == std::this_thread::get_id(); }

void MessageLoop::ClaimThreadIfUnclaimed() {
    // A default id stands for no thread. The exchange succeeds only while that is stored, so a
    // later caller does not displace the first.
    std::thread::id none{};
    loopThread_.compare_exchange_strong(none, std::this_thread::get_id());
}

}  // namespace platform
