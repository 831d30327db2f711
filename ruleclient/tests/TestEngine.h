// An engine stand-in inside the test process: the engine window on a thread
// of its own, answering ENGINE_MSG_MATCH with the rule rows a test sets and
// recording every request and alert text.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/EngineProtocol.h"
#include "foundation/PendingRequests.h"
#include "foundation/Mailbox.h"
#include "platform/windows/Window.h"
#include "testsupport/ChildProcess.h"

namespace quilltest {

// Requests arrive as a message whose wParam is a mailbox slot number. Serve reads the text from
// that slot and, for a match, writes the answer back into the same slot. The window thread fills
// the vectors while the test thread reads them, so both sides take mutex_ and the getters return
// copies.
class TestEngine {
public:
    TestEngine() {
        // Started in the constructor body rather than the initializer list, because the thread
        // uses mutex_ and the vectors, which are declared after thread_. The window is created on
        // this thread because Windows delivers a window's messages to the thread that created it.
        thread_ = std::thread([this] {
            HWND window = CreateWindowW(ENGINE_WINDOW_CLASS, ENGINE_WINDOW_TITLE,
                                        [this](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
                                            return Serve(message, static_cast<DWORD>(wParam));
                                        });
            // Stored before ready_ is set: the atomic store makes this plain pointer visible to
            // the constructor's thread once it sees true. When creation fails ready_ is still set,
            // so the constructor does not wait for a window that will not come.
            window_ = window;
            ready_ = true;
            if (window != nullptr) {
                RunMessageLoop();
                DestroyWindow(window);
            }
        });
        WaitUntil([this] { return ready_.load(); });
    }
    ~TestEngine() {
        // Serve answers WM_CLOSE on the window's own thread, where PostQuitMessage ends the
        // message loop. Without it the join below would never return.
        if (window_ != nullptr) SendMessageW(window_, WM_CLOSE, 0, 0);
        thread_.join();
    }
    TestEngine(const TestEngine&) = delete;
    TestEngine& operator=(const TestEngine&) = delete;

    // The rule rows of every match from now on, each "Action|Details1|...|".
    void SetRules(std::vector<std::u16string> rows) {
        std::lock_guard lock(mutex_);
        rows_ = std::move(rows);
    }
    std::vector<std::u16string> Requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    std::vector<std::u16string> Alerts() {
        std::lock_guard lock(mutex_);
        return alerts_;
    }
    // The texts of ENGINE_MSG_PENDING_REPLY and ENGINE_MSG_TONE_REPEAT requests.
    std::vector<std::u16string> PendingReplies() {
        std::lock_guard lock(mutex_);
        return pendingReplies_;
    }
    std::vector<std::u16string> ToneRepeats() {
        std::lock_guard lock(mutex_);
        return toneRepeats_;
    }

private:
    LRESULT Serve(UINT message, DWORD slot) {
        // Held for the whole message, so SetRules takes effect between two matches and not halfway
        // through one.
        std::lock_guard lock(mutex_);
        if (message == WM_CLOSE) {
            PostQuitMessage(0);
        } else if (message == ENGINE_MSG_MATCH) {
            requests_.push_back(ReadSlot(slot));
            std::u16string answer;
            // Each row goes into a mailbox slot of its own and the answer lists the slot numbers.
            // Rows posted to slots 5 and 9 give "5|9|", and no rows give an empty answer.
            for (const std::u16string& row : rows_) {
                std::string number = std::to_string(PostToMailbox(row));
                answer += std::u16string(number.begin(), number.end()) + u"|";
            }
            WriteSlot(slot, answer);
        } else if (message == ENGINE_MSG_ALERT) {
            alerts_.push_back(ReadSlot(slot));
        } else if (message == ENGINE_MSG_PENDING_REPLY) {
            pendingReplies_.push_back(ReadSlot(slot));
        } else if (message == ENGINE_MSG_TONE_REPEAT) {
            toneRepeats_.push_back(ReadSlot(slot));
        }
        return 0;
    }

    std::thread thread_;
    std::atomic<bool> ready_{false};
    HWND window_ = nullptr;
    std::mutex mutex_;
    std::vector<std::u16string> rows_;
    std::vector<std::u16string> requests_;
    std::vector<std::u16string> alerts_;
    std::vector<std::u16string> pendingReplies_;
    std::vector<std::u16string> toneRepeats_;
};

}  // namespace quilltest
