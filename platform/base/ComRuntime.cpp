/*
 * Starting COM succeeds unless a failure rule names it; ending it does nothing.
 */
#include "platform/base/Com.h"
#include "platform/base/FailureInjection.h"

HRESULT CoInitializeEx(void* /*reserved*/, DWORD /*coInit*/) {
    return platform::ShouldFail("CoInitializeEx") ? E_FAIL : S_OK;
}

void CoUninitialize() {}
