// A stand-in for the engine window in the test process: it records the text
// commands (ENGINE_MSG_COMMAND) it receives, and answers nothing.
#pragma once

#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/EngineProtocol.h"
#include "foundation/Mailbox.h"
#include "platform/windows/Window.h"

namespace quilltest {

// Owns a thread that creates the window, runs its message loop and destroys it. Commands arrive on
// that thread and are read from the test's, so the list is guarded by the mutex.
class FakeEngine {
public:
    FakeEngine() {
        std::promise<bool> created;
        std::future<bool> ready = created.get_future();
        thread_ = std::thread([this, &created] {
            HWND window = CreateWindowW(ENGINE_WINDOW_CLASS, ENGINE_WINDOW_TITLE,
                                        [this](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
                                            if (message == ENGINE_MSG_COMMAND) {
                                                std::lock_guard lock(mutex_);
                                                commands_.push_back(ReadSlot(static_cast<DWORD>(wParam)));
                                            }
                                            return 0;
                                        });
            created.set_value(window != nullptr);
            if (window == nullptr) return;
            RunMessageLoop();
            DestroyWindow(window);
        });
        // Waits until the window exists or has failed, so a test can send commands as soon as the
        // constructor returns.
        running_ = ready.get();
    }

    ~FakeEngine() {
        // PostQuitMessage ends the loop of the thread that calls it, so it is queued to run there.
        // Without a window the thread has already returned and only needs joining.
        if (running_) QueueLoopTask([] { PostQuitMessage(0); });
        thread_.join();
    }

    FakeEngine(const FakeEngine&) = delete;
    FakeEngine& operator=(const FakeEngine&) = delete;

    bool Running() const { return running_; }

    std::vector<std::u16string> Commands() {
        std::lock_guard lock(mutex_);
        return commands_;
    }

private:
    // Started in the constructor's body, when the members declared below it are already built.
    std::thread thread_;
    bool running_ = false;
    std::mutex mutex_;
    std::vector<std::u16string> commands_;
};

}  // namespace quilltest
