#include "ruleclient/RuleClientServer.h"

#include <new>

#include "platform/device/Registry.h"
#include "ruleclient/CFactory.h"
#include "store/xStore.h"

namespace {

// Changed only by LockServer; the transport calls from one thread.
LONG lockCount = 0;

// A plain pointer on purpose: the library's detach runs among the exit
// handlers, when a static object with a destructor may already be gone.
xStore* libraryStore = nullptr;

// Closes an open key when it leaves scope.
struct KeyHolder {
    HKEY key = nullptr;
    ~KeyHolder() {
        if (key != nullptr) RegCloseKey(key);
    }
};

}  // namespace

void RuleClientAttach() {
    delete libraryStore;
    libraryStore = new xStore();
    SetProgramStore(libraryStore);
}

void RuleClientDetach() {
    SetProgramStore(nullptr);
    delete libraryStore;
    libraryStore = nullptr;
}

HRESULT RuleClientGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    if (object != nullptr) *object = nullptr;
    if (!(clsid == CLSID_QuillmoorRuleClient)) return CLASS_E_CLASSNOTAVAILABLE;
    CFactory* factory = new (std::nothrow) CFactory();
    if (factory == nullptr) return E_OUTOFMEMORY;
    HRESULT result = factory->QueryInterface(iid, object);
    factory->Release();
    return result;
}

HRESULT RuleClientCanUnloadNow() { return lockCount == 0 ? S_OK : S_FALSE; }

LONG RuleClientLockCount() { return lockCount; }

void RuleClientAddLock(LONG change) { lockCount += change; }

HRESULT RuleClientRegister() {
    {
        KeyHolder classKey;
        KeyHolder serverKey;
        if (RegCreateKeyExW(HKEY_CLASSES_ROOT, RULE_CLIENT_CLASS_KEY, &classKey.key) != ERROR_SUCCESS ||
            RegCreateKeyExW(classKey.key, u"InprocServer32", &serverKey.key) != ERROR_SUCCESS) {
            return E_FAIL;
        }
        std::u16string fileName = RULE_CLIENT_FILE_NAME;
        // REG_SZ with its terminating zero, as the loader expects.
        DWORD size = static_cast<DWORD>((fileName.size() + 1) * sizeof(char16_t));
        if (RegSetValueExW(serverKey.key, u"", REG_SZ, reinterpret_cast<const BYTE*>(fileName.c_str()),
                           size) != ERROR_SUCCESS) {
            return E_FAIL;
        }
    }
    KeyHolder rulesKey;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, SMS_RULES_KEY, &rulesKey.key) != ERROR_SUCCESS) return E_FAIL;
    DWORD one = 1;
    if (RegSetValueExW(rulesKey.key, RULE_CLIENT_CLSID_TEXT, REG_DWORD, reinterpret_cast<const BYTE*>(&one),
                       sizeof one) != ERROR_SUCCESS) {
        return E_FAIL;
    }
    return S_OK;
}

HRESULT RuleClientUnregister() {
    // A missing class key is what we want anyway.
    RegDeleteKeyW(HKEY_CLASSES_ROOT, RULE_CLIENT_CLASS_KEY);
    KeyHolder rulesKey;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, SMS_RULES_KEY, &rulesKey.key) != ERROR_SUCCESS) return E_FAIL;
    RegDeleteValueW(rulesKey.key, RULE_CLIENT_CLSID_TEXT);
    return S_OK;
}

bool RuleClientIsRegistered() {
    std::u16string fileName;
    return platform::ReadRegistryText(HKEY_CLASSES_ROOT, RULE_CLIENT_SERVER_KEY, u"", &fileName) &&
           !fileName.empty();
}
