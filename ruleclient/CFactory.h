// CFactory: the rule client's class factory. Answers IUnknown and
// IClassFactory; creates CMailRuleClient objects.
#pragma once

#include "platform/base/ClassFactory.h"
#include "platform/base/Com.h"

class CFactory : public ComObject<IClassFactory> {
public:
    // Starts with one reference, which belongs to the creator.
    CFactory();
    // An outer object is CLASS_E_NOAGGREGATION; otherwise a new
    // CMailRuleClient seen as `iid` (E_NOINTERFACE and *object null for an
    // interface it lacks, the object then gone again).
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
    // Adds 1 to the library's lock count for true, subtracts 1 for false.
    HRESULT LockServer(BOOL lock) override;

    // Live factories, for tests that check that nothing is left behind.
    static LONG LiveCount();

protected:
    ~CFactory() override;
    // Writes the count to the debug output, as the phone's debugger shows it.
    void CountChanged(LONG count) override;
};
