/*
 * Runs a minimal engine window in a second copy of the benchmark program and times command round
 * trips to it. The parent starts that copy, waits for its window and sends commands; the window
 * procedure takes the slot number from wParam and answers through that slot.
 */
#include "bench/support/PingEngine.h"

#include <string>

#include "foundation/EngineProtocol.h"
#include "foundation/Mailbox.h"
#include "platform/windows/Window.h"
#include "testsupport/ChildProcess.h"

namespace quillbench {

int ServePingEngine() {
    HWND window = CreateWindowW(ENGINE_WINDOW_CLASS, ENGINE_WINDOW_TITLE,
                                [](HWND self, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
                                    if (message == ENGINE_MSG_COMMAND) {
                                        DWORD slot = static_cast<DWORD>(wParam);
                                        // The answer replaces the command in the same slot. Other
                                        // text stays as it is, though the message still returns 1.
                                        if (ReadSlot(slot) == u"PING") WriteSlot(slot, u"PONG");
                                        return 1;
                                    }
                                    if (message == WM_CLOSE) DestroyWindow(self);
                                    if (message == WM_DESTROY) PostQuitMessage(0);
                                    return 0;
                                });
    return window == nullptr ? 1 : RunMessageLoop();
}

bool EngineWindowExists() { return FindWindowW(ENGINE_WINDOW_CLASS, ENGINE_WINDOW_TITLE) != nullptr; }

void RunPingRoundTrips(benchmark::State& state) {
    quilltest::ChildProcess engine("/proc/self/exe", {kServePingEngine});
    if (!quilltest::WaitUntil(EngineWindowExists)) {
        state.SkipWithError("the engine window did not appear");
        return;
    }
    for (auto _ : state) {
        DWORD slot = SendMyMessage(ENGINE_MSG_COMMAND, u"PING");
        std::u16string reply = GetMyReply(slot, u"PING");
        benchmark::DoNotOptimize(reply);
    }
    // The child is stopped and waited for after the timed loop, so its shutdown does not count in
    // the figures.
    StopEngine();
    engine.WaitExit();
}

}  // namespace quillbench
