// The rule client as an in-process COM server: its class id, the
// library-wide lock count and store access object, and what the library's
// four exports do (the exports themselves are in main/RuleClientExports.cpp, so that
// the shared library shows nothing else).
//
// The SMS transport finds the rule client through its registration: the
// class key names the library file, the transport's rule list names the
// class.
#pragma once

#include "platform/base/ClassFactory.h"

// {3ABABABE-BABA-BABA-BABA-BABABABABABA}
inline constexpr CLSID CLSID_QuillmoorRuleClient = {0x3ABABABE, 0xBABA, 0xBABA,
                                                    {0xBA, 0xBA, 0xBA, 0xBA, 0xBA, 0xBA, 0xBA, 0xBA}};
inline constexpr char16_t RULE_CLIENT_CLSID_TEXT[] = u"{3ABABABE-BABA-BABA-BABA-BABABABABABA}";
// The library's file name as the loader finds it, without a directory.
inline constexpr char16_t RULE_CLIENT_FILE_NAME[] = u"quillmoor.dll";
// The class key under HKEY_CLASSES_ROOT and the transport's list of rule
// clients under HKEY_LOCAL_MACHINE.
inline constexpr char16_t RULE_CLIENT_CLASS_KEY[] = u"\\CLSID\\{3ABABABE-BABA-BABA-BABA-BABABABABABA}";
inline constexpr char16_t RULE_CLIENT_SERVER_KEY[] =
    u"\\CLSID\\{3ABABABE-BABA-BABA-BABA-BABABABABABA}\\InprocServer32";
inline constexpr char16_t SMS_RULES_KEY[] = u"\\Software\\Microsoft\\Inbox\\Svc\\SMS\\Rules";

// Library attach and detach: create and destroy the rule client's xStore,
// which is the program store of the library's code for as long as it is
// loaded.
void RuleClientAttach();
void RuleClientDetach();

// DllGetClassObject: the class factory seen as `iid`. Another class id is
// CLASS_E_CLASSNOTAVAILABLE (nothing created); an interface the factory lacks
// is E_NOINTERFACE with *object null.
HRESULT RuleClientGetClassObject(REFCLSID clsid, REFIID iid, void** object);

// DllCanUnloadNow: S_OK when the lock count is 0, otherwise S_FALSE. Live
// objects do not count.
HRESULT RuleClientCanUnloadNow();

// The lock count, changed only by CFactory::LockServer.
LONG RuleClientLockCount();
void RuleClientAddLock(LONG change);

// DllRegisterServer: writes the class key's default value "quillmoor.dll"
// and the value 1 under the class id in the transport's list. S_OK, or E_FAIL
// at the first key that cannot be created or value that cannot be written
// (what was written so far stays).
HRESULT RuleClientRegister();

// DllUnregisterServer: deletes the class key and the value in the
// transport's list. S_OK, also when they were not there; E_FAIL only when the
// transport's key cannot be opened or created.
HRESULT RuleClientUnregister();

// Whether the class key's default value names a library: the test by which
// the organizer's start decides to register the rule client.
bool RuleClientIsRegistered();
