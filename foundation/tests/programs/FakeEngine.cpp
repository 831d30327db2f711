// A stand-in for the engine in the mailbox tests: opens the engine window and
// answers through the mailbox as the engine does.
//
//   ENGINE_MSG_COMMAND "PING" -> "PONG"; "ECHO x" -> "ECHOED x", and x is
//                      appended to <device>/echoed.txt; any other command
//                      leaves the slot as it is (no answer)
//   ENGINE_MSG_MATCH   request "sender|text|": sender "nobody" matches no rule
//                      (answer ""); any other matches two rules, posted as the
//                      rows "Rule1|sender|" and "Rule2|text|", and the answer
//                      names their slots (SlotReference)
//   ENGINE_MSG_ALERT   appends the text to <device>/alerts.txt
//   WM_CLOSE           destroys the window, which ends the program
//
// Every engine message appends "message slot" to <device>/messages.txt, a
// second message naming a request served already included.
//
// Every start appends the process id to <device>/fake-engine.pids, so that
// the tests can end each engine they caused to start.
#include <unistd.h>

#include <fstream>
#include <string>

#include "foundation/EngineProtocol.h"
#include "foundation/Mailbox.h"
#include "foundation/Row.h"
#include "platform/device/Device.h"
#include "platform/base/Utf.h"
#include "platform/windows/Window.h"

namespace {

void AnswerCommand(DWORD slot) {
    std::u16string command = ReadSlot(slot);
    if (command == u"PING") {
        WriteSlot(slot, u"PONG");
    } else if (command.rfind(u"ECHO ", 0) == 0) {
        std::ofstream(platform::DeviceRoot() / "echoed.txt", std::ios::app)
            << platform::ToUtf8(command.substr(5)) << '\n';
        WriteSlot(slot, u"ECHOED " + command.substr(5));
    }
}

void AnswerMatch(DWORD slot) {
    xRow request;
    RowSplit(ReadSlot(slot), request);
    if (request.Count() < 2 || request.Item(0) == u"nobody") {
        WriteSlot(slot, u"");
        return;
    }
    xRow answer;
    for (const auto& [rule, field] : {std::pair{u"Rule1", request.Item(0)}, std::pair{u"Rule2", request.Item(1)}}) {
        xRow row;
        row.AddString(rule);
        row.AddString(field);
        answer.AddString(SlotReference(PostReplyRow(slot, RowConcat(row))));
    }
    WriteSlot(slot, RowConcat(answer));
}

LRESULT Serve(UINT message, DWORD slot) {
    switch (message) {
        case ENGINE_MSG_COMMAND: AnswerCommand(slot); return 1;
        case ENGINE_MSG_MATCH: AnswerMatch(slot); return 1;
        default:
            std::ofstream(platform::DeviceRoot() / "alerts.txt", std::ios::app)
                << platform::ToUtf8(ReadSlot(slot)) << '\n';
            return 1;
    }
}

LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM) {
    DWORD slot = static_cast<DWORD>(wParam);
    if (message == ENGINE_MSG_COMMAND || message == ENGINE_MSG_MATCH || message == ENGINE_MSG_ALERT) {
        std::ofstream(platform::DeviceRoot() / "messages.txt", std::ios::app) << message << ' ' << slot << '\n';
        // Served once, however many messages name the request.
        EngineRequest request(slot);
        return request.Fresh() ? Serve(message, slot) : 0;
    }
    switch (message) {
        case WM_CLOSE: DestroyWindow(window); return 0;
        case WM_DESTROY: PostQuitMessage(0); return 0;
        default: return 0;
    }
}

}  // namespace

int main() {
    std::ofstream(platform::DeviceRoot() / "fake-engine.pids", std::ios::app) << ::getpid() << '\n';
    // One engine per device, as the real one.
    if (FindWindowW(ENGINE_WINDOW_CLASS, ENGINE_WINDOW_TITLE) != nullptr) return 0;
    if (CreateWindowW(ENGINE_WINDOW_CLASS, ENGINE_WINDOW_TITLE, Procedure) == nullptr) return 1;
    return RunMessageLoop();
}
