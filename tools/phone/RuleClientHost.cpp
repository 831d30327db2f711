#include "tools/phone/RuleClientHost.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/device/Registry.h"
#include "platform/base/Utf.h"
#include "tools/phone/ProgramName.h"

namespace phone {
namespace {

constexpr char16_t kRulesKey[] = u"\\Software\\Microsoft\\Inbox\\Svc\\SMS\\Rules";

void Report(const std::u16string& classText, const char* what) {
    std::fprintf(stderr, "%s: rule client %s %s\n", ProgramName(), platform::ToUtf8(classText).c_str(), what);
}

// The rule client that is being called, for the report of a client that ends
// the program. A client ends it through its own FatalError, which leaves by
// quick_exit with exit code 0 as on the phone; the transport must not report
// that as a success.
std::atomic<const char*> clientInCall{nullptr};

void ReportClientEndedTheProgram() {
    const char* classText = clientInCall.load();
    if (classText == nullptr) return;
    std::fprintf(stderr,
                 "%s: rule client %s ended the program; the message stays in the inbox unprocessed\n",
                 ProgramName(), classText);
    std::fflush(stderr);
    std::_Exit(kRuleClientEndedExitCode);
}

// Marks the call of one client for as long as it runs.
class ClientCall {
public:
    explicit ClientCall(const std::string& classText) {
        static std::once_flag registered;
        std::call_once(registered, [] { std::at_quick_exit(ReportClientEndedTheProgram); });
        clientInCall.store(classText.c_str());
    }
    ~ClientCall() { clientInCall.store(nullptr); }
    ClientCall(const ClientCall&) = delete;
    ClientCall& operator=(const ClientCall&) = delete;
};

}  // namespace

namespace {

struct Registration {
    std::u16string classText;
    std::u16string fileName;  // empty when the class key registers none
};

// The class ids that the transport's list names, each with the library file
// its class key registers, read at once.
std::vector<Registration> ListedClients() {
    platform::RegistryReadScope reading;
    std::vector<Registration> clients;
    HKEY rules = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRulesKey, &rules) != ERROR_SUCCESS) return clients;
    std::u16string name;
    for (DWORD index = 0; RegEnumValueW(rules, index, &name) == ERROR_SUCCESS; ++index) clients.push_back({name, {}});
    RegCloseKey(rules);
    // A class key without a library leaves the file name empty.
    for (Registration& client : clients) {
        platform::ReadRegistryText(HKEY_CLASSES_ROOT, u"\\CLSID\\" + client.classText + u"\\InprocServer32", u"",
                                   &client.fileName);
    }
    return clients;
}

}  // namespace

bool AnyRuleClientRegistered() {
    for (const Registration& client : ListedClients()) {
        if (!client.fileName.empty()) return true;
    }
    return false;
}

RuleClientHost::RuleClientHost(IMsgStore* store) {
    for (const Registration& client : ListedClients()) Load(store, client.classText, client.fileName);
}

RuleClientHost::~RuleClientHost() {
    for (Loaded& loaded : clients_) {
        loaded.client.Reset();
        auto canUnload = reinterpret_cast<DllCanUnloadNowFunction>(GetProcAddressW(loaded.library, u"DllCanUnloadNow"));
        if (canUnload != nullptr && canUnload() == S_OK) FreeLibrary(loaded.library);
    }
}

void RuleClientHost::Load(IMsgStore* store, const std::u16string& classText, const std::u16string& fileName) {
    std::optional<GUID> clsid = platform::ParseGuidText(classText);
    if (!clsid) return Report(classText, "is not a class id");
    if (fileName.empty()) return Report(classText, "has no registered library");
    HMODULE library = LoadLibraryW(fileName);
    if (library == nullptr) return Report(classText, ("library " + platform::ToUtf8(fileName) + " not found").c_str());
    auto getClassObject =
        reinterpret_cast<DllGetClassObjectFunction>(GetProcAddressW(library, u"DllGetClassObject"));
    ComPtr<IClassFactory> factory;
    ComPtr<IMailRuleClient> client;
    if (getClassObject != nullptr &&
        SUCCEEDED(getClassObject(*clsid, IID_IClassFactory, reinterpret_cast<void**>(factory.Put())))) {
        factory->CreateInstance(nullptr, IID_IMailRuleClient, reinterpret_cast<void**>(client.Put()));
    }
    factory.Reset();
    MRCACCESS access = MRC_ACCESS_NONE;
    if (!client || FAILED(client->Initialize(store, &access))) {
        client.Reset();
        FreeLibrary(library);
        return Report(classText, "cannot be created");
    }
    clients_.push_back({library, std::move(client), platform::ToUtf8(classText)});
}

RuleClientCall RuleClientHost::Process(IMsgStore* store, const std::vector<BYTE>& messageId,
                                       const std::vector<BYTE>& folderId, bool* anyHandled) {
    RuleClientCall call;
    *anyHandled = false;
    for (Loaded& loaded : clients_) {
        call = RuleClientCall();
        ClientCall marked(loaded.classText);
        loaded.client->ProcessMessage(store, static_cast<ULONG>(messageId.size()), messageId.data(),
                                      static_cast<ULONG>(folderId.size()), folderId.data(), &call.eventType,
                                      &call.handled);
        if (call.handled != MRC_NOT_HANDLED) *anyHandled = true;
        if (call.handled == MRC_HANDLED_DONTCONTINUE) break;
    }
    return call;
}

}  // namespace phone
