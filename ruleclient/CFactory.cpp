#include "ruleclient/CFactory.h"

#include <new>
#include <string>

#include "platform/DebugOutput.h"
#include "ruleclient/CMailRuleClient.h"
#include "ruleclient/ComIdentity.h"
#include "ruleclient/RuleClientServer.h"

namespace {

std::atomic<LONG> liveFactories{0};

void DebugCount(LONG count) {
    OutputDebugStringW(u"Factory Reference is now " + DecimalText(count) + u"\r\n");
}

}  // namespace

LONG CFactory::LiveCount() { return liveFactories.load(); }

CFactory::CFactory() { ++liveFactories; }

CFactory::~CFactory() { --liveFactories; }

HRESULT CFactory::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr) return E_INVALIDARG;
    if (IsUnknownId(iid) || iid == IID_IClassFactory) {
        *object = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CFactory::AddRef() {
    LONG count = ++references_;
    DebugCount(count);
    return static_cast<ULONG>(count);
}

ULONG CFactory::Release() {
    LONG count = --references_;
    DebugCount(count);
    if (count == 0) {
        OutputDebugStringW(u"CFactory Deleted!\r\n");
        delete this;
    }
    return static_cast<ULONG>(count);
}

HRESULT CFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
    if (object != nullptr) *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    CMailRuleClient* client = new (std::nothrow) CMailRuleClient();
    if (client == nullptr) return E_OUTOFMEMORY;
    HRESULT result = client->QueryInterface(iid, object);
    client->Release();
    return result;
}

HRESULT CFactory::LockServer(BOOL lock) {
    RuleClientAddLock(lock ? 1 : -1);
    return S_OK;
}
