/*
 * Sets up and takes down what the organizer shares while it runs. BeginApp prepares settings and
 * COM before it creates the profiles, rules, store and menu; EndApp releases them in reverse and
 * then stops the engine and the rule client. Outside that span begun_ turns EndApp and
 * ReloadRulesAndProfiles into no-ops.
 */
#include "organizer/OrganizerApp.h"

#include "foundation/EngineProtocol.h"
#include "foundation/FatalError.h"
#include "foundation/Mailbox.h"
#include "organizer/OutputDirChange.h"
#include "platform/base/Com.h"
#include "platform/device/SystemVersion.h"
#include "platform/windows/Window.h"
#include "service/PrepareSettings.h"
#include "service/RuleClientService.h"

namespace {

void TestSystemVersion() {
    OSVERSIONINFOW version;
    // A failed query lets the program go on; only a version that was read and is not 4 ends it.
    if (GetVersionExW(&version) && version.dwMajorVersion != 4) {
        FatalError(u"Sorry this program is running only on WM2003SE!", u"Quillmoor");
    }
}

}  // namespace

OrganizerApp::~OrganizerApp() {
    // An end without EndApp (a test, or FatalError unwinding to a catcher)
    // still must not leave the program store pointing at a freed object.
    if (store_) SetProgramStore(nullptr);
}

void OrganizerApp::BeginApp() {
    TestSystemVersion();
    RepairOutputDirSetting();
    PrepareSettings();
    if (FAILED(CoInitializeEx(nullptr, 0))) FatalError(u"CoInitializeEx failed.", u"BeginApp");
    profiles_ = std::make_unique<xProfile>();
    rules_ = std::make_unique<xRule>();
    store_ = std::make_unique<xStore>();
    SetProgramStore(store_.get());
    menu_ = std::make_unique<xMenu>();
    menu_->AddStandardEntries();
    begun_ = true;
}

void OrganizerApp::ReloadRulesAndProfiles() {
    if (!begun_) return;
    // The old objects are destroyed, so references to them, such as the one a CriteriaEditor
    // holds, become invalid.
    rules_ = std::make_unique<xRule>();
    profiles_ = std::make_unique<xProfile>();
}

void OrganizerApp::EndApp() {
    if (!begun_) return;
    begun_ = false;
    menu_.reset();
    // Unregistered before the store is destroyed, so the program store never points at a freed
    // object.
    SetProgramStore(nullptr);
    store_.reset();
    rules_.reset();
    profiles_.reset();
    CoUninitialize();
    StopEngine();
    StopRuleClient();
}

bool HandOverToRunningInstance() {
    // Searches by title alone, so it has to run before this instance has a window with that title.
    HWND running = FindWindowW(nullptr, ORGANIZER_WINDOW_TITLE);
    if (running == nullptr) return false;
    ShowWindow(running, SW_SHOW);
    SetForegroundWindow(running);
    return true;
}
