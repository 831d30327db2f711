#include <filesystem>

#include "platform/FailureInjection.h"
#include "platform/FileSystem.h"
#include "platform/Library.h"
#include "platform/Registry.h"
#include "platform/ShellJournal.h"
#include "platform/Sound.h"
#include "testsupport/TestDevice.h"

namespace {

class ShellServicesTest : public quilltest::DeviceTest {};

TEST_F(ShellServicesTest, SoundsAreRecordedInOrderAndAStopHasNoFile) {
    CreateDirectoryW(u"\\Windows", nullptr);
    std::fclose(_wfopen(u"\\Windows\\Alarm1.wav", u"wb"));
    EXPECT_TRUE(PlaySoundW(u"\\Windows\\Alarm1.wav", nullptr, SND_ASYNC));
    EXPECT_FALSE(PlaySoundW(u"\\Windows\\\"missing\".wav", nullptr, SND_ASYNC));
    EXPECT_TRUE(PlaySoundW(nullptr, nullptr, 0));
    EXPECT_EQ(platform::ReadJournalLines("sounds.jsonl"),
              (std::vector<std::string>{R"({"file": "\\Windows\\Alarm1.wav", "flags": 1})",
                                        R"({"file": "\\Windows\\\"missing\".wav", "flags": 1})",
                                        R"({"file": null, "flags": 0})"}));
}

TEST_F(ShellServicesTest, LibrariesAreFoundBesideTheProgramThenInWindows) {
    HMODULE library = LoadLibraryW(u"samplelibrary.dll");
    ASSERT_NE(library, nullptr);
    auto answer = reinterpret_cast<int (*)()>(GetProcAddressW(library, u"SampleAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(GetProcAddressW(library, u"Missing"), nullptr);
    FreeLibrary(library);

    EXPECT_EQ(LoadLibraryW(u"other.dll"), nullptr);
    CreateDirectoryW(u"\\Windows", nullptr);
    std::filesystem::create_symlink(quilltest::TestProgramDir() / "samplelibrary.dll",
                                    platform::HostPath(u"\\Windows\\other.dll"));
    HMODULE fromWindows = LoadLibraryW(u"OTHER.DLL");
    EXPECT_NE(fromWindows, nullptr);
    FreeLibrary(fromWindows);
    platform::FailCall("LoadLibraryW");
    EXPECT_EQ(LoadLibraryW(u"samplelibrary.dll"), nullptr);
}

TEST_F(ShellServicesTest, VersionIsFourTwentyOneUnlessTheRegistrySaysOtherwise) {
    OSVERSIONINFOW info;
    ASSERT_TRUE(GetVersionExW(&info));
    EXPECT_EQ(info.dwMajorVersion, 4u);
    EXPECT_EQ(info.dwMinorVersion, 21u);
    platform::WriteRegistryText(HKEY_LOCAL_MACHINE, u"System\\Version", u"Version", u"5.1");
    ASSERT_TRUE(GetVersionExW(&info));
    EXPECT_EQ(info.dwMajorVersion, 5u);
    EXPECT_EQ(info.dwMinorVersion, 1u);
}

}  // namespace
