// The rule client as a COM server: class objects, aggregation, interfaces,
// lifetimes, the lock count and the registration, through the library's
// functions and through the built library's exports.
#include "platform/base/ClassFactory.h"
#include "platform/base/FailureInjection.h"
#include "platform/device/Library.h"
#include "platform/messaging/MailRuleClient.h"
#include "platform/device/Registry.h"
#include "ruleclient/CFactory.h"
#include "ruleclient/CMailRuleClient.h"
#include "ruleclient/RuleClientServer.h"
#include "testsupport/TestDevice.h"

namespace quilltest {
namespace {

// Exercises the class factory, the lock count and the registry entries by direct calls to the
// RuleClient functions, and once more through function pointers taken from the loaded
// quillmoor.dll. Factory() hands out the class factory most tests start from, and RulesValue()
// reads back what registration wrote. The LiveCount checks show that refused and finished calls
// leave no object behind, so references have to be dropped before a count of 0 is expected. Where
// a call must fail, its out-pointer holds a non-null value beforehand, so a null afterwards proves
// that the call cleared it.
constexpr IID kOtherInterface = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};

class ComServerTest : public DeviceTest {};

// The returned ComPtr owns the reference. Used as a temporary, as in
// Factory()->CreateInstance(...), the factory is released at the end of that statement, which is
// why the live count can be 0 on the very next line.
ComPtr<IClassFactory> Factory() {
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(RuleClientGetClassObject(CLSID_QuillmoorRuleClient, IID_IClassFactory,
                                       reinterpret_cast<void**>(factory.Put())),
              S_OK);
    return factory;
}

// Reads the value named by the class id text under SMS_RULES_KEY. The chain of && stops at the
// first failure, so *present is true only if the key opens, the value is read and its type is
// REG_DWORD. With no key or value the result stays 0, so only the flag tells a missing entry from
// a stored 0.
DWORD RulesValue(bool* present) {
    HKEY key = nullptr;
    DWORD value = 0;
    DWORD size = sizeof value;
    DWORD type = 0;
    *present = RegOpenKeyExW(HKEY_LOCAL_MACHINE, SMS_RULES_KEY, &key) == ERROR_SUCCESS &&
               RegQueryValueExW(key, RULE_CLIENT_CLSID_TEXT, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                   ERROR_SUCCESS &&
               type == REG_DWORD;
    // The key may open and the query still fail, so closing depends on the handle and not on
    // *present.
    if (key != nullptr) RegCloseKey(key);
    return value;
}

TEST_F(ComServerTest, WrongClassIdCreatesNothing) {
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(RuleClientGetClassObject(kOtherInterface, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(CFactory::LiveCount(), 0);
}

TEST_F(ComServerTest, FactoryAnswersItsInterfacesOnly) {
    for (const IID& iid : {IID_IUnknown, IID_IClassFactory}) {
        void* object = nullptr;
        EXPECT_EQ(RuleClientGetClassObject(CLSID_QuillmoorRuleClient, iid, &object), S_OK);
        ASSERT_NE(object, nullptr);
        // A count of 0 after one Release shows that the caller was given exactly one reference.
        EXPECT_EQ(static_cast<IUnknown*>(object)->Release(), 0u);
    }
    void* object = reinterpret_cast<void*>(1);
    // The class id is right here, but the interface belongs to the objects the factory makes and
    // not to the factory, hence E_NOINTERFACE and not CLASS_E_CLASSNOTAVAILABLE.
    EXPECT_EQ(RuleClientGetClassObject(CLSID_QuillmoorRuleClient, IID_IMailRuleClient, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(CFactory::LiveCount(), 0);
    EXPECT_EQ(Factory()->QueryInterface(IID_IUnknown, nullptr), E_INVALIDARG);
}

TEST_F(ComServerTest, AggregationIsRefused) {
    ComPtr<IClassFactory> factory = Factory();
    void* object = reinterpret_cast<void*>(1);
    // Any non-null outer object asks for aggregation; the factory itself serves as one.
    EXPECT_EQ(factory->CreateInstance(factory.Get(), IID_IMailRuleClient, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(CMailRuleClient::LiveCount(), 0);
}

TEST_F(ComServerTest, UnknownInterfaceDestroysTheNewObject) {
    void* object = reinterpret_cast<void*>(1);
    // With a null outer object the aggregation check is passed, so it is the interface query that
    // fails here.
    EXPECT_EQ(Factory()->CreateInstance(nullptr, kOtherInterface, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(CMailRuleClient::LiveCount(), 0);
}

TEST_F(ComServerTest, ClientLivesAsLongAsItsReferences) {
    ComPtr<IMailRuleClient> client;
    ASSERT_EQ(Factory()->CreateInstance(nullptr, IID_IMailRuleClient, reinterpret_cast<void**>(client.Put())), S_OK);
    // The temporary factory is gone already while the client it made lives on: the client does not
    // hold its factory.
    EXPECT_EQ(CFactory::LiveCount(), 0);
    EXPECT_EQ(CMailRuleClient::LiveCount(), 1);
    void* unknown = nullptr;
    ASSERT_EQ(client->QueryInterface(IID_IUnknown, &unknown), S_OK);
    EXPECT_EQ(unknown, static_cast<void*>(client.Get()));
    EXPECT_EQ(client->QueryInterface(kOtherInterface, &unknown), E_NOINTERFACE);
    EXPECT_EQ(unknown, nullptr);
    // Two references exist at this point, the one in `client` and the one from the IUnknown query;
    // the refused query added none. Giving one back leaves 1, and Reset gives back the last.
    EXPECT_EQ(client->Release(), 1u);
    client.Reset();
    EXPECT_EQ(CMailRuleClient::LiveCount(), 0);
}

TEST_F(ComServerTest, LockCountDecidesUnloading) {
    ComPtr<IClassFactory> factory = Factory();
    EXPECT_EQ(RuleClientCanUnloadNow(), S_OK);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(RuleClientCanUnloadNow(), S_FALSE);
    // Live objects do not keep the library.
    factory.Reset();
    EXPECT_EQ(RuleClientCanUnloadNow(), S_FALSE);
    // The unlock goes through another factory object than the lock did, so the count must belong
    // to the library and not to a single factory.
    EXPECT_EQ(Factory()->LockServer(FALSE), S_OK);
    EXPECT_EQ(RuleClientCanUnloadNow(), S_OK);
}

TEST_F(ComServerTest, RegisterAndUnregisterTwice) {
    // The second round meets the entries of the first, so registering over an existing
    // registration has to succeed with the same result. The loop below does the same for
    // unregistering when nothing is left to remove.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(RuleClientRegister(), S_OK);
        bool present = false;
        EXPECT_EQ(RulesValue(&present), 1u);
        EXPECT_TRUE(present);
        std::u16string fileName;
        EXPECT_TRUE(platform::ReadRegistryText(HKEY_CLASSES_ROOT, RULE_CLIENT_SERVER_KEY, u"", &fileName));
        EXPECT_EQ(fileName, u"quillmoor.dll");
        EXPECT_TRUE(RuleClientIsRegistered());
    }
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(RuleClientUnregister(), S_OK);
        bool present = true;
        RulesValue(&present);
        EXPECT_FALSE(present);
        HKEY key = nullptr;
        // The whole class key has to be gone, not just the values in it.
        EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, RULE_CLIENT_CLASS_KEY, &key), ERROR_FILE_NOT_FOUND);
        EXPECT_FALSE(RuleClientIsRegistered());
    }
}

TEST_F(ComServerTest, RegistrationFailuresReportFail) {
    // Each key creation and value write of the registration, failed in turn.
    struct Case {
        const char* call;
        std::uint32_t skip;
    };
    // `skip` is the number of calls let through before the one that fails: {"RegCreateKeyExW", 2}
    // lets two key creations succeed and fails the third.
    for (const Case& c : {Case{"RegCreateKeyExW", 0}, Case{"RegCreateKeyExW", 1}, Case{"RegCreateKeyExW", 2},
                          Case{"RegSetValueExW", 0}, Case{"RegSetValueExW", 1}}) {
        platform::ClearFailures();
        platform::FailCall(c.call, c.skip);
        EXPECT_EQ(RuleClientRegister(), E_FAIL) << c.call << " " << c.skip;
    }
    platform::ClearFailures();
    platform::FailCall("RegCreateKeyExW");
    EXPECT_EQ(RuleClientUnregister(), E_FAIL);
}

// The built library, loaded by its phone name as the transport loads it,
// shows the four exports and registers itself.
TEST_F(ComServerTest, LibraryExportsWorkThroughTheLoader) {
    HMODULE library = LoadLibraryW(u"quillmoor.dll");
    ASSERT_NE(library, nullptr);
    auto getClassObject = reinterpret_cast<DllGetClassObjectFunction>(GetProcAddressW(library, u"DllGetClassObject"));
    auto canUnload = reinterpret_cast<DllCanUnloadNowFunction>(GetProcAddressW(library, u"DllCanUnloadNow"));
    auto registerServer = reinterpret_cast<DllRegisterServerFunction>(GetProcAddressW(library, u"DllRegisterServer"));
    auto unregisterServer =
        reinterpret_cast<DllUnregisterServerFunction>(GetProcAddressW(library, u"DllUnregisterServer"));
    // The pointers are called below, so a missing export has to end the test here.
    ASSERT_TRUE(getClassObject && canUnload && registerServer && unregisterServer);
    EXPECT_EQ(GetProcAddressW(library, u"RuleClientRegister"), nullptr);

    EXPECT_EQ(registerServer(), S_OK);
    // The library registered itself, while this check runs in the test's own linked copy; both
    // work on the same registry.
    EXPECT_TRUE(RuleClientIsRegistered());
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(getClassObject(CLSID_QuillmoorRuleClient, IID_IClassFactory, reinterpret_cast<void**>(factory.Put())),
              S_OK);
    ComPtr<IMailRuleClient> client;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IMailRuleClient, reinterpret_cast<void**>(client.Put())), S_OK);
    MRCACCESS access = MRC_ACCESS_NONE;
    EXPECT_EQ(client->Initialize(nullptr, &access), S_OK);
    EXPECT_EQ(access, MRC_ACCESS_WRITE_DATA);
    // The client's and the factory's code lies in the loaded library, so both are released before
    // FreeLibrary.
    client.Reset();
    factory.Reset();
    EXPECT_EQ(canUnload(), S_OK);
    EXPECT_EQ(unregisterServer(), S_OK);
    EXPECT_FALSE(RuleClientIsRegistered());
    EXPECT_TRUE(FreeLibrary(library));
}

}  // namespace
}  // namespace quilltest
