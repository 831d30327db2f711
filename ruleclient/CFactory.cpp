/*
 * Creates rule client objects for COM callers and writes reference counts to the debug output. The
 * count of live factories is apart from the library's lock count, which LockServer changes.
 */
#include "ruleclient/CFactory.h"

#include <atomic>
#include <new>
#include <string>

#include "platform/base/DebugOutput.h"
#include "platform/base/Utf.h"
#include "ruleclient/CMailRuleClient.h"
#include "ruleclient/RuleClientServer.h"

namespace {

std::atomic<LONG> liveFactories{0};

void DebugCount(LONG count) {
    OutputDebugStringW(u"Factory Reference is now " + platform::DecimalText(count) + u"\r\n");
}

}  // namespace

LONG CFactory::LiveCount() { return liveFactories.load(); }

CFactory::CFactory() { ++liveFactories; }

CFactory::~CFactory() { --liveFactories; }

void CFactory::CountChanged(LONG count) {
    DebugCount(count);
    if (count == 0) OutputDebugStringW(u"CFactory Deleted!\r\n");
}

HRESULT CFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
    if (object != nullptr) *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    CMailRuleClient* client = new (std::nothrow) CMailRuleClient();
    if (client == nullptr) return E_OUTOFMEMORY;
    // On success the client holds two references, the creator's and the caller's; the Release
    // below leaves the caller's. On failure it drops the last one and the object goes.
    HRESULT result = client->QueryInterface(iid, object);
    client->Release();
    return result;
}

HRESULT CFactory::LockServer(BOOL lock) {
    RuleClientAddLock(lock ? 1 : -1);
    return S_OK;
}
