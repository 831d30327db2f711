/*
 * Runs the engine as one window and one message loop. RunEngine claims the single instance,
 * BeginApp builds the objects, WindowProc turns messages into calls on them, and EndApp takes them
 * down once the loop has ended. WindowProc works in two steps: it first drops a slot request that
 * was already served, then dispatches by message. The advise sink keeps the address of `objects_`,
 * so the EngineApp must stay in place until EndApp has ended the registration.
 */
#include "engine/EngineApp.h"

#include <optional>

#include "engine/AlertPage.h"
#include "engine/CMAPIAdviseSink.h"
#include "engine/EngineCommands.h"
#include "engine/MatchRequest.h"
#include "engine/PendingWork.h"
#include "foundation/EngineProtocol.h"
#include "foundation/FatalError.h"
#include "foundation/Mailbox.h"
#include "platform/device/NamedLock.h"
#include "store/Session.h"

namespace {

constexpr char16_t kBeginApp[] = u"BeginApp";
// Held around looking for the engine window and creating it, so that two
// engines started at the same moment still leave one.
constexpr char kInstanceLock[] = "quillrun-instance";

// The window procedure is a lambda without captures and finds the engine through this pointer. It
// is null while CreateWindowW runs and after EndApp; a message arriving then gets 0.
EngineApp* g_engine = nullptr;

}  // namespace

void EngineApp::BeginApp(HWND window) {
    objects_.window = window;
    if (FAILED(CoInitializeEx(nullptr, 0))) FatalError(u"CoInitializeEx failed.", kBeginApp);
    // Set only after the call succeeded, like `mapiInitialized_` below, so that EndApp balances
    // just the initialisations that took place.
    comInitialized_ = true;
    if (FAILED(MAPIInitialize(nullptr))) FatalError(u"MAPIInitialize failed.", kBeginApp);
    mapiInitialized_ = true;

    // The watch keeps its own session for the engine's life: a logoff ends
    // the session's advise registrations on this platform.
    IMAPISession* watch = watchSession_.emplace().Get();
    auto* sink = new CMAPIAdviseSink(watch, &objects_);
    HRESULT advised = watch->Advise(0, nullptr, ENGINE_EVENT_MASK, sink, &connection_);
    // Drops the creator's reference: from here the registration keeps the sink alive, and if
    // Advise failed the sink destroys itself.
    sink->Release();
    if (FAILED(advised)) FatalError(u"Advise failed.", kBeginApp);

    // Passing the window makes the database report its changes there, as the DB_CEOID messages
    // that WindowProc handles; the handle stays open for that until EndApp.
    contacts_ = CeOpenDatabase(nullptr, CONTACTS_DATABASE_NAME, 0, 0, window);
    if (contacts_ == nullptr) FatalError(u"CeOpenDatabase failed.", kBeginApp);

    // The rule table must exist before the cache, which is built from it.
    objects_.profiles = std::make_unique<xProfile>();
    objects_.rules = std::make_unique<xRule>();
    objects_.cache = std::make_unique<xCache>(*objects_.rules);
    objects_.store = std::make_unique<xStore>();
    SetProgramStore(objects_.store.get());
    objects_.stack = std::make_unique<xStack>();
    StartPendingWork(objects_);
}

void EngineApp::EndApp() {
    StopPendingWork(objects_);
    // The stack goes first: the watch looks at nothing once it is gone.
    objects_.stack.reset();
    // The program-wide pointer is cleared before the store it names is destroyed, so it never
    // dangles.
    SetProgramStore(nullptr);
    objects_.store.reset();
    // The cache goes before the rule table it was built from and still refers to.
    objects_.cache.reset();
    objects_.rules.reset();
    objects_.profiles.reset();
    if (contacts_ != nullptr) CeCloseHandle(contacts_);
    contacts_ = nullptr;
    if (watchSession_) {
        // Unadvise needs the session, so it comes before the logoff; a connection of 0 means
        // nothing was registered.
        if (connection_ != 0) watchSession_->Get()->Unadvise(connection_);
        connection_ = 0;
        watchSession_->Logoff();
        watchSession_.reset();
    }
    // MAPI ends after its last session here is gone, and COM, which was started first, ends last.
    if (mapiInitialized_) MAPIUninitialize();
    mapiInitialized_ = false;
    if (comInitialized_) CoUninitialize();
    comInitialized_ = false;
}

LRESULT EngineApp::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Filled only for the five messages whose wParam is a slot; in WM_COMMAND, for instance,
    // wParam is a button or IDOK. The request object lives until the handling below has returned.
    std::optional<EngineRequest> request;
    switch (message) {
        case ENGINE_MSG_MATCH:
        case ENGINE_MSG_ALERT:
        case ENGINE_MSG_PENDING_REPLY:
        case ENGINE_MSG_TONE_REPEAT:
        case ENGINE_MSG_COMMAND:
            // A request is served once, however many messages name it.
            request.emplace(static_cast<DWORD>(wParam));
            if (!request->Fresh()) return 0;
            break;
        default:
            break;
    }
    switch (message) {
        case ENGINE_MSG_MATCH:
            AnswerMatchRequest(*objects_.cache, static_cast<DWORD>(wParam));
            return 0;
        case ENGINE_MSG_ALERT: {
            std::u16string about;
            std::u16string text = ReadSlot(static_cast<DWORD>(wParam), &about);
            alerts_.Show(window, text, about);
            return 0;
        }
        case ENGINE_MSG_PENDING_REPLY:
        case ENGINE_MSG_TONE_REPEAT:
            // A due time that comes back goes to the ticker; without one the ticker is left as it
            // was.
            if (std::optional<std::int64_t> due =
                    HandlePendingRequest(*objects_.pending, message, static_cast<DWORD>(wParam))) {
                objects_.ticker->Expect(*due);
            }
            return 0;
        case ENGINE_MSG_COMMAND:
            RunEngineCommand(objects_, static_cast<DWORD>(wParam));
            return 0;
        case DB_CEOID_CREATED:
        case DB_CEOID_RECORD_DELETED:
        case DB_CEOID_CHANGED:
            // Contacts changed but the rules did not, so the cache keeps its table; a new table
            // comes through RefreshRules.
            objects_.cache->Refresh();
            return 0;
        case WM_COMMAND:
            if (wParam == IDOK) {
                SendNotifyMessageW(window, WM_CLOSE, 0, 0);
                return 0;
            }
            // The alert's buttons, with the alert's identifier in lParam.
            if (wParam >= ALERT_CMD_REPLY && wParam <= ALERT_CMD_CLOSE) return alerts_.Press(wParam, lParam);
            return 0;
        // Closing runs in steps: WM_CLOSE destroys the window, WM_DESTROY posts the quit message,
        // RunMessageLoop returns and RunEngine calls EndApp.
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return 0;
    }
}

int RunEngine() {
    HWND window = nullptr;
    {
        // The lock covers just this block. Held through the message loop, it would keep a second
        // engine from reaching FindWindowW while this one runs.
        platform::NamedLock lock(kInstanceLock);
        // Without the lock another engine may be starting right now.
        if (!lock.Held()) FatalError(u"NamedLock failed.", u"RunEngine");
        if (FindWindowW(ENGINE_WINDOW_CLASS, ENGINE_WINDOW_TITLE) != nullptr) return 0;
        window = CreateWindowW(ENGINE_WINDOW_CLASS, ENGINE_WINDOW_TITLE,
                               [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
                                   return g_engine != nullptr ? g_engine->WindowProc(hwnd, message, wParam, lParam)
                                                              : 0;
                               });
    }
    if (window == nullptr) return 0;
    EngineApp engine;
    g_engine = &engine;
    engine.BeginApp(window);
    int exitCode = RunMessageLoop();
    engine.EndApp();
    g_engine = nullptr;
    return exitCode;
}
