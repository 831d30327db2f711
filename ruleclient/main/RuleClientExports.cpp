// quillmoor.dll: the rule client library that the SMS transport loads. It
// shows only its four exports; everything else it links stays inside.
#include "ruleclient/RuleClientServer.h"

#define QUILLMOOR_EXPORT extern "C" __attribute__((visibility("default")))

// The library's entry point: process attach and detach.
__attribute__((constructor)) static void LibraryAttach() { RuleClientAttach(); }
__attribute__((destructor)) static void LibraryDetach() { RuleClientDetach(); }

QUILLMOOR_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    return RuleClientGetClassObject(clsid, iid, object);
}

QUILLMOOR_EXPORT HRESULT DllCanUnloadNow() { return RuleClientCanUnloadNow(); }

QUILLMOOR_EXPORT HRESULT DllRegisterServer() { return RuleClientRegister(); }

QUILLMOOR_EXPORT HRESULT DllUnregisterServer() { return RuleClientUnregister(); }
