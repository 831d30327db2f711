// The message loop of a process: serves the listening sockets of its windows
// and their connections one message at a time, and runs queued loop tasks,
// all on the thread that runs the loop (RunMessageLoop or PumpMessages).
//
// The loop thread waits on one epoll set that holds every listening socket,
// every accepted connection and a wake-up event, and reads each message
// itself, so a message costs no hand-over between threads. Sockets are
// watched level-triggered, which needs no re-arming per message; only when a
// nested loop (a procedure that pumps) sees the connection being served is
// that connection parked until its reply, which keeps each sender's messages
// in order. After a message, Run polls for the next one for a moment
// (BusyPoll) before it sleeps.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/windows/UnixSocket.h"
#include "platform/base/WinTypes.h"

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

namespace platform {

class MessageLoop {
public:
    // Serves one message addressed to a window: message, wParam, lParam.
    using Handler = std::function<LRESULT(UINT, WPARAM, LPARAM)>;

    // The process's loop, created on first use and never destroyed.
    static MessageLoop& Instance();

    // Serves the connections that `listener` accepts with `handler`. Peers of
    // another user are refused at once. Returns an id for RemoveListener.
    // Safe from any thread.
    std::uint64_t AddListener(UniqueFd listener, Handler handler);

    // Closes the listener and its connections; a connection whose message is
    // being served is closed after its reply. Safe from any thread.
    void RemoveListener(std::uint64_t id);

    // Serves messages and tasks until Quit; returns the exit code given to it.
    int Run();

    // Serves what is pending; when nothing is, waits up to `milliseconds` for
    // something to serve and serves it.
    void Pump(DWORD milliseconds);

    // Ends Run after the current message. A quit posted while no Run is active
    // ends the next Run at once.
    void Quit(int exitCode);

    // Runs `task` on the loop thread between two messages. Safe from any thread.
    void QueueTask(std::function<void()> task);

    // A descriptor that polls readable whenever Pump has something to serve
    // (a message, a connection, a queued task or a quit), so that a program
    // with an event loop of its own (a toolkit's) can watch it and call
    // Pump(0) instead of running Run. Owned by the loop; valid for the life
    // of the process.
    int WaitDescriptor() const { return epoll_.Get(); }

    // Whether the caller is the loop thread: the thread that runs or last ran
    // the loop, or before any loop ran, the thread that created the first window.
    bool IsLoopThread() const;

    // Whether some thread is inside Run or Pump right now.
    bool IsRunning() const { return depth_.load() > 0; }

    // Makes the caller the loop thread if no thread is yet.
    void ClaimThreadIfUnclaimed();

private:
    struct Listener {
        UniqueFd socket;
        std::shared_ptr<Handler> handler;
    };
    struct Connection {
        UniqueFd socket;
        std::uint64_t listener = 0;
        bool serving = false;
        bool closing = false;
        bool parked = false;  // not watched until the message being served is answered
    };

    MessageLoop();

    enum class Event { None, Other, Message };

    // Waits up to `timeout` ms (-1: forever) for one event and handles it:
    // None when nothing happened in time, Message when a message was served,
    // Other for a new connection, a wake-up or a hang-up.
    Event WaitAndServe(int timeout);
    void Accept(std::uint64_t listenerId);
    bool Serve(std::uint64_t connectionId);
    bool RunTasks();
    void Watch(int fd, std::uint64_t id, int operation, std::uint32_t events);
    void CloseConnection(std::map<std::uint64_t, Connection>::iterator connection);
    bool TakeQuit(int& exitCode);

    class ThreadScope;

    UniqueFd epoll_;
    UniqueFd wake_;
    std::atomic<std::thread::id> loopThread_{};
    std::atomic<int> depth_{0};

    std::mutex mutex_;  // guards everything below
    std::uint64_t nextId_ = 1;
    std::map<std::uint64_t, Listener> listeners_;
    std::map<std::uint64_t, Connection> connections_;
    std::deque<std::function<void()>> tasks_;
    bool quit_ = false;
    int exitCode_ = 0;
};

}  // namespace platform

#pragma GCC visibility pop
