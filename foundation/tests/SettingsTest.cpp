/*
 * Checks the settings kept in the registry: the defaults for missing or mistyped values, the cut
 * of long texts, the scope that holds the output directory steady for one thread, the fatal errors
 * of failed writes, and what a fresh installation sets up. Values are written either through
 * SetRegistryStr and SetRegistryNum or straight into the registry with WriteRegistryText. Which
 * way is used matters inside an OutputDirScope, because only the first way changes what the scope
 * has kept.
 */
#include "foundation/Settings.h"
#include "foundation/Startup.h"

#include "platform/base/FailureInjection.h"
#include "platform/device/FileSystem.h"
#include "platform/device/Registry.h"
#include "testsupport/TestDevice.h"

#include <string>
#include <thread>

namespace {

class SettingsTest : public quilltest::DeviceTest {};

TEST_F(SettingsTest, MissingValuesReadAsEmptyAndZero) {
    EXPECT_EQ(GetRegistryStr(u"OutputDir"), u"");
    EXPECT_EQ(GetRegistryNum(u"CurrentProfile"), 0u);
    EXPECT_EQ(GetInstallDir(), u"");
}

TEST_F(SettingsTest, ValuesRoundTripAndWrongTypesReadAsDefaults) {
    SetRegistryStr(u"OutputDir", u"\\My Documents\\Quillmoor");
    SetRegistryNum(u"CurrentProfile", 3);
    EXPECT_EQ(OutputDir(), u"\\My Documents\\Quillmoor");
    EXPECT_EQ(CurrentProfile(), 3u);
    // A string read as a number and a number read as a string give the defaults.
    EXPECT_EQ(GetRegistryNum(u"OutputDir"), 0u);
    EXPECT_EQ(GetRegistryStr(u"CurrentProfile"), u"");
}

TEST_F(SettingsTest, LongTextsAreCutToTheReadBuffer) {
    SetRegistryStr(u"Value00", std::u16string(6000, u'x'));
    // The write of 6000 characters is accepted and the read returns 4999, so a longer value comes
    // back shortened without an error.
    EXPECT_EQ(GetRegistryStr(u"Value00").size(), 4999u);
}

// Another program's write (made here below the settings, as it reaches the
// registry) is seen at the next read, except inside a scope, which keeps
// what it read first until this thread writes the value itself.
TEST_F(SettingsTest, AnOutputDirScopeReadsTheDirectoryOnce) {
    auto elsewhere = [](std::u16string_view dir) {
        platform::WriteRegistryText(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Apps\\Quillmoor", u"OutputDir", dir);
    };
    elsewhere(u"\\A");
    EXPECT_EQ(OutputDir(), u"\\A");
    {
        OutputDirScope scope;
        // This read makes the scope keep "\\A"; it has to come before the write of "\\B", which
        // would otherwise be the first value seen.
        EXPECT_EQ(OutputDir(), u"\\A");
        elsewhere(u"\\B");
        {
            // A nested scope neither reads afresh nor, when it closes, ends the outer one.
            OutputDirScope inner;
            EXPECT_EQ(OutputDir(), u"\\A");
        }
        EXPECT_EQ(OutputDir(), u"\\A");
        // The name is in lower case on purpose: registry names ignore case, so the scope must
        // recognise its value under this spelling too.
        SetRegistryStr(u"outputdir", u"\\C");
        EXPECT_EQ(OutputDir(), u"\\C");
        elsewhere(u"\\D");
        EXPECT_EQ(OutputDir(), u"\\C");
    }
    EXPECT_EQ(OutputDir(), u"\\D");
    std::u16string otherThread;
    // The scope opens and reads before the other thread starts, so this thread already keeps "\\D"
    // when "\\E" is written.
    OutputDirScope scope;
    EXPECT_EQ(OutputDir(), u"\\D");
    elsewhere(u"\\E");
    std::thread([&] { otherThread = OutputDir(); }).join();
    EXPECT_EQ(otherThread, u"\\E") << "a scope is its own thread's";
}

TEST_F(SettingsTest, FailedWritesEndTheProgramWithTheirPlace) {
    struct Case {
        const char* call;
        bool number;
        const char* text;
        const char* place;
    } cases[] = {
        {"RegCreateKeyExW", false, "RegCreateKeyEx failed.", "SetRegistryStr"},
        {"RegSetValueExW", false, "RegSetValueEx failed.", "SetRegistryStr"},
        {"RegCreateKeyExW", true, "RegCreateKeyEx failed.", "SetRegistryNum"},
        {"RegSetValueExW", true, "RegSetValueEx failed.", "SetRegistryNum"},
    };
    // The failing call decides the expected text and the setter decides the place, so four cases
    // cover both calls in both setters.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        platform::FailCall(c.call);
        if (c.number) {
            EXPECT_FATAL_ERROR(SetRegistryNum(u"ValueCnt", 1), c.text, c.place);
        } else {
            EXPECT_FATAL_ERROR(SetRegistryStr(u"OutputDir", u"x"), c.text, c.place);
        }
    }
}

TEST_F(SettingsTest, InstallationSettingsAndDataDirectoriesOnAFreshInstallation) {
    platform::WriteRegistryText(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Apps\\TALVANE Quillmoor", u"InstallDir",
                                u"\\Program Files\\Quillmoor");
    // CreateDirectoryW makes only the last level of a path, so the parent comes first.
    CreateDirectoryW(u"\\Program Files", nullptr);
    CreateDirectoryW(u"\\Program Files\\Quillmoor", nullptr);
    WriteInstallationSettings();
    CreateDataDirectories();
    EXPECT_EQ(OutputDir(), u"\\Program Files\\Quillmoor");
    EXPECT_EQ(EnginePath(), u"\\Program Files\\Quillmoor\\quillrun.exe");
    for (const char16_t* dir : {u"Settings", u"smsBackup", u"smsExport"}) {
        EXPECT_EQ(GetFileAttributesW(u"\\Program Files\\Quillmoor\\" + std::u16string(dir)), FILE_ATTRIBUTE_DIRECTORY);
    }
    // A chosen output directory stays; the engine path follows the installation.
    SetRegistryStr(u"OutputDir", u"\\Program Files");
    platform::WriteRegistryText(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Apps\\TALVANE Quillmoor", u"InstallDir", u"\\Moved");
    WriteInstallationSettings();
    EXPECT_EQ(OutputDir(), u"\\Program Files");
    EXPECT_EQ(EnginePath(), u"\\Moved\\quillrun.exe");
}

}  // namespace
