/*
 * Checks the registry calls and the text helpers built beside them: names compared without case,
 * value sizes, enumeration, deletion of whole subtrees, sharing between processes and injected
 * failures. The tests mix both interfaces on the same keys, so a value written through one must be
 * found through the other.
 */
#include "platform/device/Registry.h"

#include <sys/wait.h>
#include <unistd.h>

#include "platform/base/FailureInjection.h"
#include "testsupport/TestDevice.h"

namespace {

class RegistryTest : public quilltest::DeviceTest {};

DWORD ReadDword(HKEY key, std::u16string_view name) {
    // The size goes in as the room in the buffer and comes back as the size of the value.
    DWORD value = 0, type = 0, size = sizeof value;
    EXPECT_EQ(RegQueryValueExW(key, name, &type, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    return value;
}

TEST_F(RegistryTest, KeysAndValuesCompareWithoutRegardToCase) {
    ASSERT_EQ(platform::WriteRegistryText(HKEY_LOCAL_MACHINE, u"Software\\Apps\\Ünïcode", u"OutputDir", u"\\My"),
              ERROR_SUCCESS);
    std::u16string text;
    // Case is ignored beyond ASCII too, and a trailing backslash names the same key.
    EXPECT_TRUE(platform::ReadRegistryText(HKEY_LOCAL_MACHINE, u"SOFTWARE\\apps\\ÜNÏCODE\\", u"outputdir", &text));
    EXPECT_EQ(text, u"\\My");
    // The same key under another root is another key.
    EXPECT_FALSE(platform::ReadRegistryText(HKEY_CURRENT_USER, u"Software\\Apps\\Ünïcode", u"OutputDir", &text));
    // A failed read empties the text, so the value of the earlier read does not linger.
    EXPECT_EQ(text, u"");
}

TEST_F(RegistryTest, CreateOpenSetQueryDelete) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"A\\B", &key, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    DWORD seven = 7;
    ASSERT_EQ(RegSetValueExW(key, u"Count", REG_DWORD, reinterpret_cast<BYTE*>(&seven), 4), ERROR_SUCCESS);
    EXPECT_EQ(ReadDword(key, u"COUNT"), 7u);

    // A buffer that is too small gets ERROR_MORE_DATA and the size it needs.
    platform::WriteRegistryText(HKEY_LOCAL_MACHINE, u"A\\B", u"Name", u"abc");
    BYTE small[4];
    DWORD size = sizeof small, type = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"Name", &type, small, &size), ERROR_MORE_DATA);
    // Sizes are in bytes and include the terminator: three UTF-16 units and a zero make 4 * 2 = 8.
    EXPECT_EQ(size, 8u);

    HKEY parent = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"a", &parent, &disposition), ERROR_SUCCESS);
    // Creating "A\B" made its parent "A" as well, so this finds it under the other case.
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    std::u16string name;
    EXPECT_EQ(RegEnumKeyExW(parent, 0, &name), ERROR_SUCCESS);
    EXPECT_EQ(name, u"B");
    EXPECT_EQ(RegEnumKeyExW(parent, 1, &name), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(RegEnumValueW(key, 0, &name), ERROR_SUCCESS);
    EXPECT_EQ(name, u"Count");

    EXPECT_EQ(RegDeleteValueW(key, u"count"), ERROR_SUCCESS);
    // Null outputs ask just whether the value exists.
    EXPECT_EQ(RegQueryValueExW(key, u"Count", nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"A"), ERROR_SUCCESS);
    HKEY gone = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"A\\B", &gone), ERROR_FILE_NOT_FOUND);
    // Deleting "A" took "B" and its values with it. The handle opened before is still accepted but
    // finds nothing, and it still has to be closed.
    EXPECT_EQ(RegQueryValueExW(key, u"Name", nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
    RegCloseKey(parent);
}

TEST_F(RegistryTest, DeletingAKeyLeavesKeysThatOnlyShareItsPrefix) {
    platform::WriteRegistryText(HKEY_LOCAL_MACHINE, u"Rules\\One", u"v", u"1");
    // A deletion that matched on the bare text "Rules" would take this key as well.
    platform::WriteRegistryText(HKEY_LOCAL_MACHINE, u"RulesTwo", u"v", u"2");
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Rules"), ERROR_SUCCESS);
    std::u16string text;
    EXPECT_FALSE(platform::ReadRegistryText(HKEY_LOCAL_MACHINE, u"Rules\\One", u"v", &text));
    EXPECT_TRUE(platform::ReadRegistryText(HKEY_LOCAL_MACHINE, u"RulesTwo", u"v", &text));
}

TEST_F(RegistryTest, AWriteIsVisibleToAnotherProcessAtOnce) {
    platform::WriteRegistryText(HKEY_LOCAL_MACHINE, u"K", u"v", u"parent");
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::u16string seen;
        platform::ReadRegistryText(HKEY_LOCAL_MACHINE, u"K", u"v", &seen);
        // Appending to what it read proves both directions: "parent+child" needs the child to see
        // the parent's write and the parent to see the child's.
        platform::WriteRegistryText(HKEY_LOCAL_MACHINE, u"K", u"v", seen + u"+child");
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    std::u16string text;
    EXPECT_TRUE(platform::ReadRegistryText(HKEY_LOCAL_MACHINE, u"K", u"v", &text));
    EXPECT_EQ(text, u"parent+child");
}

TEST_F(RegistryTest, InjectedFailuresAreReported) {
    platform::FailCall("RegCreateKeyExW");
    HKEY key = nullptr;
    EXPECT_NE(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"K", &key), ERROR_SUCCESS);
    // One injected failure spoils one call, so the same call now works and gives the key used
    // below.
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"K", &key), ERROR_SUCCESS);
    platform::FailCall("RegSetValueExW", 1, 1);
    DWORD one = 1;
    EXPECT_EQ(RegSetValueExW(key, u"a", REG_DWORD, reinterpret_cast<BYTE*>(&one), 4), ERROR_SUCCESS);
    // The last argument of FailCall lets one call pass first, so "a" is set and "b" fails. The
    // failed call counts too, which makes two.
    EXPECT_NE(RegSetValueExW(key, u"b", REG_DWORD, reinterpret_cast<BYTE*>(&one), 4), ERROR_SUCCESS);
    EXPECT_EQ(platform::CallCount("RegSetValueExW"), 2u);
    RegCloseKey(key);
}

}  // namespace
