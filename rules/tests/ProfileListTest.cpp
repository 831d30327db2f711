/*
 * Tests the profile list through its file: bytes are written to Profiles.dat, a new xProfile loads
 * them, and the names, or the file that Save leaves, are compared. SetUp creates the settings
 * directory first, because LoadFrom writes into it before any list exists. The limits on names and
 * characters are checked at their last good value and just past it, and fatal errors by their text
 * and place.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/base/FailureInjection.h"
#include "platform/base/TestClock.h"
#include "rules/xProfile.h"
#include "testsupport/SettingsFiles.h"
#include "testsupport/TestDevice.h"

namespace {

using quilltest::ReadSettingsFile;
using quilltest::WriteSettingsFile;

constexpr std::string_view kDefaults = "General\nHome\nMeeting\nOutdoor\nSleep\n";

class ProfileListTest : public quilltest::DeviceTest {
protected:
    void SetUp() override { quilltest::CreateSettingsDirectory(); }

    static std::unique_ptr<xProfile> LoadFrom(std::string_view bytes) {
        WriteSettingsFile(u"Profiles.dat", bytes);
        return std::make_unique<xProfile>();
    }

    static std::vector<std::u16string> Names(const xProfile& profiles) {
        std::vector<std::u16string> names;
        for (DWORD p = 0; p < profiles.Count(); ++p) names.push_back(profiles.Name(p));
        return names;
    }
};

TEST_F(ProfileListTest, MissingFileIsCreatedWithTheDefaultProfiles) {
    xProfile profiles;
    EXPECT_EQ(Names(profiles), (std::vector<std::u16string>{u"General", u"Home", u"Meeting", u"Outdoor", u"Sleep"}));
    EXPECT_EQ(ReadSettingsFile(u"Profiles.dat"), kDefaults);
}

// An empty file still opens, so Load never reaches CreateFile. Only a file that cannot be opened
// brings the default names back.
TEST_F(ProfileListTest, EmptyFileGivesEmptyListAndIsNotRefilled) {
    auto profiles = LoadFrom("");
    EXPECT_EQ(profiles->Count(), 0u);
    EXPECT_EQ(ReadSettingsFile(u"Profiles.dat"), "");
}

TEST_F(ProfileListTest, SaveReplacesTheFileAndKeepsNamesAndOrder) {
    auto profiles = LoadFrom(kDefaults);
    profiles->Clear();
    EXPECT_EQ(profiles->Count(), 0u);
    for (std::u16string_view name : {u"Éjszaka", u"Otthon", u"Munkahely \U0001F600", u""}) {
        profiles->AddProfile(name);
    }
    // The empty name before it took position 3, so this one gets 4: an empty name counts like any
    // other and is saved as an empty line.
    EXPECT_EQ(profiles->AddProfile(u"Zene"), 4u);
    profiles->Save();
    EXPECT_EQ(ReadSettingsFile(u"Profiles.dat"), "Éjszaka\nOtthon\nMunkahely \xF0\x9F\x98\x80\n\nZene\n");
    EXPECT_FALSE(quilltest::SettingsFileExists(u"Profiles.dat.tmp"));
    xProfile again;
    EXPECT_EQ(Names(again), Names(*profiles));
}

TEST_F(ProfileListTest, LongNamesAndALastLineWithoutLineFeed) {
    const std::u16string name499(499, u'ő');
    const std::string utf8Of499 = [] {
        std::string text;
        for (int i = 0; i < 499; ++i) text += "\xC5\x91";
        return text;
    }();
    // The first name fills the buffer exactly. The second has 505 characters, and its last six are
    // dropped up to the line feed, so "Home" still starts a name of its own. The limit counts
    // characters, not bytes: 499 times "ő" is 998 bytes.
    auto profiles = LoadFrom(utf8Of499 + "\n" + utf8Of499 + "\xC5\x91\xC5\x91tail\nHome\nLast");
    EXPECT_EQ(Names(*profiles), (std::vector<std::u16string>{name499, name499, u"Home", u"Last"}));
}

TEST_F(ProfileListTest, SixteenProfilesAtMost) {
    std::string sixteen;
    for (int i = 0; i < 16; ++i) {
        sixteen += 'P';
        sixteen += std::to_string(i);
        sixteen += '\n';
    }
    auto profiles = LoadFrom(sixteen);
    EXPECT_EQ(profiles->Count(), MAX_PROFILE);
    EXPECT_FATAL_ERROR(profiles->AddProfile(u"P16"), "MAX_PROFILE exeed!", "xProfile::AddProfile");
    // The sixteen names alone load, because the end of the file is noticed before a seventeenth
    // read.
    EXPECT_FATAL_ERROR(LoadFrom(sixteen + "P16\n"), "MAX_PROFILE exeed!", "xProfile::Load");
}

TEST_F(ProfileListTest, FilesThatCannotBeWrittenEndTheProgram) {
    platform::TestClock clock(platform::TestClock::Waits::Pass);  // MyCreateFile's retries pass at once
    auto profiles = LoadFrom(kDefaults);
    platform::FailCall("ReplaceFileAtomically");
    EXPECT_FATAL_ERROR(profiles->Save(), "ReplaceFileAtomically failed.", "xProfile::Save");
    EXPECT_EQ(ReadSettingsFile(u"Profiles.dat"), kDefaults);

    std::remove(quilltest::SettingsFilePath(u"Profiles.dat").c_str());
    // The failure has to last: Load tries to open the file before CreateFile does, and each
    // opening is retried.
    platform::FailCall("_wfopen", 0, platform::kForever);
    EXPECT_FATAL_ERROR(xProfile(), "MyCreateFile failed.", "xProfile::CreateFile");
    EXPECT_FATAL_ERROR(profiles->Save(), "MyCreateFile failed.", "xProfile::Save");
}

}  // namespace
