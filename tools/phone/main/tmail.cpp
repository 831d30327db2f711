// tmail.exe on the device: the messaging application as far as the system
// sees it. It opens its main window "Inbox.MainWnd" and ends when the window
// receives WM_DESTROY, which is how a change of the SMS transport's rule
// clients is taken up.
#include "platform/base/ProgramVersion.h"
#include "platform/windows/Window.h"

int main(int argc, char** argv) {
    if (AnswerVersion(argc, argv, "quilltmail")) return 0;
    // One messaging application a phone: a second start leaves the first.
    if (FindWindowW(u"Inbox.MainWnd", nullptr) != nullptr) return 0;
    HWND window = CreateWindowW(u"Inbox.MainWnd", u"Messaging", [](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == WM_DESTROY) PostQuitMessage(0);
        return 0;
    });
    if (window == nullptr) return 1;
    int exitCode = RunMessageLoop();
    DestroyWindow(window);
    return exitCode;
}
