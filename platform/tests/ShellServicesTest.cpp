/*
 * Calls the platform's Windows-style functions for sounds, libraries, the system version and
 * notifications on a test device. Sounds and notifications are checked through journals: each call
 * adds a JSON line, and the test reads the lines back in order. For libraries and the version the
 * test changes the device first, with a link or a registry value, and then checks what the call
 * returns.
 */
#include <filesystem>

#include "platform/base/FailureInjection.h"
#include "platform/device/FileSystem.h"
#include "platform/shell/Icon.h"
#include "platform/base/Json.h"
#include "platform/base/Utf.h"
#include "platform/device/Library.h"
#include "platform/shell/Notification.h"
#include "platform/device/Registry.h"
#include "platform/device/ShellJournal.h"
#include "platform/shell/Sound.h"
#include "platform/device/SystemVersion.h"
#include "testsupport/TestDevice.h"

namespace {

class ShellServicesTest : public quilltest::DeviceTest {};

TEST_F(ShellServicesTest, SoundsAreRecordedInOrderAndAStopHasNoFile) {
    CreateDirectoryW(u"\\Windows", nullptr);
    std::fclose(_wfopen(u"\\Windows\\Alarm1.wav", u"wb"));
    EXPECT_TRUE(PlaySoundW(u"\\Windows\\Alarm1.wav", nullptr, SND_ASYNC));
    // A sound whose file is missing fails but is journaled all the same, with the quotes in its
    // name escaped.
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

    // Nothing has this name yet. The link made below exists only in the Windows directory, so the
    // later success proves that place is searched, and without regard to letter case.
    EXPECT_EQ(LoadLibraryW(u"other.dll"), nullptr);
    CreateDirectoryW(u"\\Windows", nullptr);
    std::filesystem::create_symlink(quilltest::TestProgramDir() / "samplelibrary.dll",
                                    platform::HostPath(u"\\Windows\\other.dll"));
    HMODULE fromWindows = LoadLibraryW(u"OTHER.DLL");
    EXPECT_NE(fromWindows, nullptr);
    FreeLibrary(fromWindows);
    // This library loaded at the start of the test, so the null result comes from the injected
    // failure.
    platform::FailCall("LoadLibraryW");
    EXPECT_EQ(LoadLibraryW(u"samplelibrary.dll"), nullptr);
}

TEST_F(ShellServicesTest, VersionIsFourTwentyOneUnlessTheRegistrySaysOtherwise) {
    OSVERSIONINFOW info;
    ASSERT_TRUE(GetVersionExW(&info));
    EXPECT_EQ(info.dwMajorVersion, 4u);
    EXPECT_EQ(info.dwMinorVersion, 21u);
    // The text is split at the dot into major 5 and minor 1, and the next call already sees it.
    platform::WriteRegistryText(HKEY_LOCAL_MACHINE, u"System\\Version", u"Version", u"5.1");
    ASSERT_TRUE(GetVersionExW(&info));
    EXPECT_EQ(info.dwMajorVersion, 5u);
    EXPECT_EQ(info.dwMinorVersion, 1u);
}

TEST_F(ShellServicesTest, NotificationsRecordTheirIconAndOfferTheButtonsOfTheirPage) {
    HICON icon = LoadIconImage(119, 16, 16);
    EXPECT_EQ(LoadIconImage(119, 16, 16), icon);  // one icon per id and size
    EXPECT_NE(LoadIconImage(119, 32, 32), icon);
    // The part of the name from the # on holds the id and the size, which keeps the 16 and 32
    // pixel icons apart.
    EXPECT_EQ(icon->name.substr(icon->name.find(u'#')), u"#119@16x16");
    SHNOTIFICATIONDATA data;
    data.dwID = 7;
    data.hicon = icon;
    data.pszHTML = u"<p>x</p>";
    ASSERT_EQ(SHNotificationAdd(&data), S_OK);
    // The same id is added again, now without an icon: it gets a line of its own, with null for
    // the icon.
    data.hicon = nullptr;
    ASSERT_EQ(SHNotificationAdd(&data), S_OK);
    std::vector<std::string> lines = platform::ReadJournalLines("notifications.jsonl");
    ASSERT_EQ(lines.size(), 2u);
    std::optional<platform::Json> first = platform::ParseJson(lines[0]);
    ASSERT_TRUE(first) << lines[0];
    EXPECT_EQ((*first)["icon"], platform::ToUtf8(icon->name));
    EXPECT_EQ(lines[1], R"({"id": 7, "title": "", "html": "<p>x</p>", "priority": 0, "duration": 0, "flags": 0, )"
                        R"("sinkClass": "", "sinkTitle": "", "icon": null})");

    // Only inputs named cmd: plus a whole number become buttons, whether the name is in single,
    // double or no quotes. The text field, the input without a name, the empty and the mixed
    // number and the tag that never closes drop out, leaving 11, 12 and 13 in page order.
    std::vector<platform::NotificationButton> buttons = platform::NotificationButtons(
        u"<input type=button name='cmd:11' value='Reply'>&nbsp;<input name=\"cmd:12\" value=\"Call me\">"
        u"<input type=text name='reply' value='x'><input name=cmd:13 value=Close><input value='cmd:9'>"
        u"<input name='cmd:' value='none'><input name='cmd:1x' value='bad'><input name='cmd:14'");
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[0].command, 11u);
    EXPECT_EQ(buttons[0].label, u"Reply");
    EXPECT_EQ(buttons[1].command, 12u);
    EXPECT_EQ(buttons[1].label, u"Call me");
    EXPECT_EQ(buttons[2].command, 13u);
    EXPECT_EQ(buttons[2].label, u"Close");
}

}  // namespace
