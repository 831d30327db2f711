// Class factories of in-process COM servers: IClassFactory, the signature of
// a server library's exports, and the class ids that are written as registry
// texts ("{3ABABABE-BABA-BABA-BABA-BABABABABABA}").
//
// A host loads a server library by file name (LoadLibraryW), looks up its
// DllGetClassObject and asks it for the factory of a class; the factory
// creates the objects. The phone's standard identifiers are kept, so a server
// compares them as 16 bytes exactly as on the phone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Com.h"

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000,
                                          {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111);

// Creates the objects of one class.
class IClassFactory : public IUnknown {
public:
    static constexpr IID kIid = IID_IClassFactory;

    // A new object of the class seen as interface `iid`, owned by the caller.
    // A non-null `outer` (aggregation) is CLASS_E_NOAGGREGATION; an interface
    // the object lacks is E_NOINTERFACE with *object null.
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
    // Keeps the server library loaded (true) or lets it go again (false).
    virtual HRESULT LockServer(BOOL lock) = 0;
};

// The exports of an in-process server library, looked up by these names.
using DllGetClassObjectFunction = HRESULT (*)(REFCLSID clsid, REFIID iid, void** object);
using DllCanUnloadNowFunction = HRESULT (*)();
using DllRegisterServerFunction = HRESULT (*)();
using DllUnregisterServerFunction = HRESULT (*)();

namespace platform {

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper-case hex, as the registry
// names a class.
std::u16string GuidText(const GUID& guid);
// The identifier that such a text names (either letter case; braces
// required); nothing for any other text.
std::optional<GUID> ParseGuidText(std::u16string_view text);

}  // namespace platform

#pragma GCC visibility pop
