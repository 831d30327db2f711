// The profile organizer without its dialog: the sorted rows and their edits,
// the limits, and OK, which saves the names and carries every rule's
// profiles and CurrentProfile over to the profiles' new positions.
#include <gtest/gtest.h>

#include "organizer/ProfileOrganizer.h"
#include "organizer/tests/RuleEditorFixture.h"
#include "testsupport/FakeEngine.h"
#include "testsupport/SettingsFiles.h"

namespace {

using platform::ToUtf8;

// Drives a ProfileOrganizer with the calls the dialog would make: CreateProfile, BeginEdit and
// EndEdit for a name, then Ok and the Write of what it returns. The tests start from five
// profiles, General, Home, Meeting, Outdoor and Sleep, at positions 0 to 4.
class ProfileOrganizerTest : public quilltest::RuleEditorTest {
protected:
    static std::vector<std::string> Names(const ProfileOrganizer& organizer) {
        std::vector<std::string> names;
        for (const ProfileRow& row : organizer.Rows()) names.push_back(ToUtf8(row.name));
        return names;
    }

    // Matches the name exactly, including letter case. A missing name is recorded as a failure,
    // and row 0 is returned just so that the caller can go on.
    static std::size_t RowOf(const ProfileOrganizer& organizer, std::u16string_view name) {
        for (std::size_t row = 0; row < organizer.Rows().size(); ++row) {
            if (organizer.Rows()[row].name == name) return row;
        }
        ADD_FAILURE() << "no row " << ToUtf8(name);
        return 0;
    }

    // Creates a profile named `name` as the user would.
    static void Create(ProfileOrganizer& organizer, std::u16string_view name) {
        // A failed ASSERT leaves this helper only; the calling test is marked as failed but keeps
        // running.
        ASSERT_TRUE(organizer.CreateProfile());
        organizer.BeginEdit();
        organizer.EndEdit(organizer.NewRow(), name);
    }

    // The fake engine has to be running before Write, since the test expects it to receive exactly
    // one refresh command from that call.
    void OkWithEngine(ProfileOrganizer& organizer) {
        quilltest::FakeEngine engine;
        ASSERT_TRUE(engine.Running());
        std::optional<OrganizerSave> save = organizer.Ok();
        ASSERT_TRUE(save);
        save->Write();
        EXPECT_EQ(engine.Commands(), std::vector<std::u16string>{u"CACHE_REFRESH"});
    }
};

TEST_F(ProfileOrganizerTest, RowsAreSortedAndEditsKeepThemSorted) {
    ProfileOrganizer organizer(*profiles_, *rules_);
    EXPECT_EQ(Names(organizer), (std::vector<std::string>{"General", "Home", "Meeting", "Outdoor", "Sleep"}));
    ASSERT_TRUE(organizer.CreateProfile());
    EXPECT_TRUE(organizer.Creating());
    EXPECT_EQ(ToUtf8(organizer.Rows()[organizer.NewRow()].name), "New Profile");
    organizer.BeginEdit();
    EXPECT_TRUE(organizer.Editing());
    // Letter case is ignored: by plain character codes "away" would come after "Sleep", but here
    // it moves to row 0.
    EXPECT_EQ(organizer.EndEdit(organizer.NewRow(), u"away"), std::optional<std::size_t>(0));
    EXPECT_FALSE(organizer.Editing());
    organizer.BeginEdit();
    // "Bed" lands between "away" and "General", so EndEdit reports the row's new place, 1, and not
    // the one it was edited in.
    EXPECT_EQ(organizer.EndEdit(RowOf(organizer, u"Sleep"), u"Bed"), std::optional<std::size_t>(1));
    EXPECT_EQ(Names(organizer), (std::vector<std::string>{"away", "Bed", "General", "Home", "Meeting", "Outdoor"}));
}

TEST_F(ProfileOrganizerTest, AnEmptyOrCancelledNameChangesNothing) {
    ProfileOrganizer organizer(*profiles_, *rules_);
    const std::vector<std::string> before = Names(organizer);
    ASSERT_TRUE(organizer.CreateProfile());
    organizer.BeginEdit();
    // A new row that gets no name is dropped, so there is no row to return.
    EXPECT_EQ(organizer.EndEdit(organizer.NewRow(), u""), std::nullopt);
    EXPECT_EQ(Names(organizer), before);
    organizer.BeginEdit();
    // An existing row keeps its old name and its place when the new name is empty.
    EXPECT_EQ(organizer.EndEdit(1, u""), std::optional<std::size_t>(1));
    EXPECT_EQ(Names(organizer), before);
}

TEST_F(ProfileOrganizerTest, SixteenRowsAtMostAndOkIgnoredWhileEditing) {
    ProfileOrganizer organizer(*profiles_, *rules_);
    // Five profiles and eleven new ones make sixteen. The names P10 to P20 are distinct and sort
    // between "Outdoor" and "Sleep".
    for (int i = 0; i < 11; ++i) Create(organizer, platform::FromUtf8("P" + std::to_string(10 + i)));
    EXPECT_EQ(organizer.Rows().size(), 16u);
    EXPECT_FALSE(organizer.CreateProfile());
    EXPECT_EQ(organizer.Rows().size(), 16u);

    organizer.BeginEdit();
    // While a name is being edited, Ok returns nothing to write, and the file still holds the
    // first five names.
    EXPECT_FALSE(organizer.Ok().has_value());
    EXPECT_EQ(quilltest::ReadSettingsFile(u"Profiles.dat"), "General\nHome\nMeeting\nOutdoor\nSleep\n");
    // Row 0 is "General", so giving it the same name ends the edit without changing the list, and
    // Ok works again.
    organizer.EndEdit(0, u"General");
    OkWithEngine(organizer);
    EXPECT_EQ(profiles_->Count(), 16u);
}

// OK's files are written on a worker while the window's thread goes on
// painting: the tables already hold what is saved, and the writing leaves
// them to that thread.
TEST_F(ProfileOrganizerTest, OksWritingLeavesTheTablesToTheWindowsThread) {
    rules_->SetRuleProfile(rules_->AddRule({u"Hide", u"", u"", u"111", u"AND"}), 1, 1);  // on Home
    ProfileOrganizer organizer(*profiles_, *rules_);
    Create(organizer, u"Away");  // sorts first: Home moves to position 2
    quilltest::FakeEngine engine;
    ASSERT_TRUE(engine.Running());
    const std::optional<OrganizerSave> save = organizer.Ok();
    ASSERT_TRUE(save);
    // The second function reads the tables while the first one writes. A single value in the set
    // shows that they did not change meanwhile: the rule's mask went from 2 (bit 1) to 4 (bit 2)
    // in Ok, before the writing began.
    const std::set<std::string> seen = quilltest::ReadWhileWriting(
        [&] { save->Write(); }, [&] { return ToUtf8(profiles_->Name(0)) + " " + std::to_string(rules_->Profiles[0]); });
    EXPECT_EQ(seen, std::set<std::string>{"Away 4"});
    EXPECT_EQ(quilltest::ReadSettingsFile(u"Profiles.dat"), "Away\nGeneral\nHome\nMeeting\nOutdoor\nSleep\n");
    EXPECT_EQ(quilltest::ReadSettingsFile(u"Rules.dat"), "Hide|||111|AND||||||||||||4\n");
    EXPECT_EQ(engine.Commands(), std::vector<std::u16string>{u"CACHE_REFRESH"});
}

TEST_F(ProfileOrganizerTest, NamesAreSavedCutToTheirLimit) {
    ProfileOrganizer organizer(*profiles_, *rules_);
    // The z's sort last, which puts the new profile at position 5 of six. A fresh xProfile then
    // reads the name back from the file, so the check is on what was saved.
    Create(organizer, std::u16string(120, u'z'));
    OkWithEngine(organizer);
    xProfile again;
    ASSERT_EQ(again.Count(), 6u);
    EXPECT_EQ(again.Name(5), std::u16string(LEN_PROFILE_NAME, u'z'));
}

// Rules on Home (1) and Work, the current profile Home: whatever happens to
// the list, each profile keeps its own rules and the current one stays.
TEST_F(ProfileOrganizerTest, RulesAndTheCurrentProfileFollowTheirProfiles) {
    // Each case changes the list once and gives the expected names in order, the three rules'
    // expected masks, and the expected CurrentProfile. Bit p of a mask stands for the profile at
    // position p, so "Home" moving from 1 to 2 turns 1u << 1 into 1u << 2.
    struct Case {
        const char* name;
        std::function<void(ProfileOrganizer&)> change;
        std::vector<std::string> names;
        DWORD homeRule, workRule, bothRule, current;
    } cases[] = {
        {"a new profile sorts first",
         [](ProfileOrganizer& o) { Create(o, u"Away"); },
         {"Away", "General", "Home", "Meeting", "Outdoor", "Sleep", "Work"},
         1u << 2, 1u << 6, (1u << 2) | (1u << 6), 2},
        {"the current profile is renamed to sort last",
         [](ProfileOrganizer& o) {
             o.BeginEdit();
             o.EndEdit(RowOf(o, u"Home"), u"Zuhause");
         },
         {"General", "Meeting", "Outdoor", "Sleep", "Work", "Zuhause"},
         1u << 5, 1u << 4, (1u << 5) | (1u << 4), 5},
        {"a profile before both is deleted",
         [](ProfileOrganizer& o) { o.DeleteProfile(RowOf(o, u"General")); },
         {"Home", "Meeting", "Outdoor", "Sleep", "Work"},
         1u << 0, 1u << 4, (1u << 0) | (1u << 4), 0},
        {"Work is deleted",
         [](ProfileOrganizer& o) { o.DeleteProfile(RowOf(o, u"Work")); },
         {"General", "Home", "Meeting", "Outdoor", "Sleep"},
         1u << 1, 0, 1u << 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tables still hold the previous case's result, so profiles, rules and CurrentProfile
        // are all set up anew.
        profiles_->Clear();
        for (const char16_t* name : {u"General", u"Home", u"Meeting", u"Outdoor", u"Sleep", u"Work"}) {
            profiles_->AddProfile(name);
        }
        while (rules_->Count > 0) rules_->DeleteRule(0);
        rules_->AddRule({u"Hide", u"", u"", u"1", u"AND"});
        rules_->AddRule({u"Hide", u"", u"", u"2", u"AND"});
        rules_->AddRule({u"Hide", u"", u"", u"3", u"AND"});
        // Written directly as masks: the first rule is on in Home (bit 1), the second in Work (bit
        // 5), the third in both.
        rules_->Profiles[0] = 1u << 1;
        rules_->Profiles[1] = 1u << 5;
        rules_->Profiles[2] = (1u << 1) | (1u << 5) | (1u << 20);  // bits past the profiles stay
        SetRegistryNum(u"CurrentProfile", 1);

        ProfileOrganizer organizer(*profiles_, *rules_);
        c.change(organizer);
        OkWithEngine(organizer);
        std::vector<std::string> saved;
        for (DWORD p = 0; p < profiles_->Count(); ++p) saved.push_back(ToUtf8(profiles_->Name(p)));
        EXPECT_EQ(saved, c.names);
        // Loaded afresh from the saved file, so the masks below are those written and not those in
        // `rules_`.
        xRule loaded;
        ASSERT_EQ(loaded.Count, 3u);
        EXPECT_EQ(loaded.Profiles[0], c.homeRule);
        EXPECT_EQ(loaded.Profiles[1], c.workRule);
        // Bit 20 belongs to no profile and must not move with the others: in the first case
        // 0x100022 becomes 0x100044.
        EXPECT_EQ(loaded.Profiles[2], c.bothRule | (1u << 20));
        EXPECT_EQ(CurrentProfile(), c.current);
    }
}

// Moving the bits with their profiles is not enough here: with "Away" new at position 0, bit 0
// would have no old profile to come from and end up clear. The expected 65535 has all sixteen bits
// set, whether a profile was added, deleted or left alone.
TEST_F(ProfileOrganizerTest, ARuleOnInAllSixteenPositionsStaysOnInAll) {
    const std::function<void(ProfileOrganizer&)> changes[] = {
        [](ProfileOrganizer& o) { Create(o, u"Away"); },
        [](ProfileOrganizer& o) { o.DeleteProfile(RowOf(o, u"Home")); },
        [](ProfileOrganizer&) {},
    };
    for (const auto& change : changes) {
        while (rules_->Count > 0) rules_->DeleteRule(0);
        rules_->AddRule({u"Hide", u"", u"", u"1", u"AND"});
        rules_->SetRuleAllProfiles(0, MAX_PROFILE, 1);
        ProfileOrganizer organizer(*profiles_, *rules_);
        change(organizer);
        OkWithEngine(organizer);
        EXPECT_EQ(xRule().Profiles[0], 65535u);
    }
}

// The names cannot tell these two apart, so the rule must follow the row's old position: the
// second "Same" moves from 1 to 0, its mask from 0b10 to 0b1, and CurrentProfile goes with it.
TEST_F(ProfileOrganizerTest, TwoProfilesOfOneNameKeepTheirOwnRules) {
    profiles_->Clear();
    profiles_->AddProfile(u"Same");
    profiles_->AddProfile(u"Same");
    rules_->AddRule({u"Hide", u"", u"", u"1", u"AND"});
    rules_->Profiles[0] = 0b10;
    SetRegistryNum(u"CurrentProfile", 1);
    ProfileOrganizer organizer(*profiles_, *rules_);
    organizer.DeleteProfile(0);  // the first "Same"
    OkWithEngine(organizer);
    EXPECT_EQ(rules_->Profiles[0], 0b1u);
    EXPECT_EQ(CurrentProfile(), 0u);
}

TEST_F(ProfileOrganizerTest, ADeletedCurrentProfileLowersCurrentProfileOnlyPastTheEnd) {
    struct Case {
        const char16_t* deleted;
        DWORD current, after;
    } cases[] = {
        {u"Sleep", 4, 3},    // the last one: the new last position
        {u"Meeting", 2, 2},  // within the list: the number stays
    };
    for (const Case& c : cases) {
        // Read from the file on each pass, so the second case starts without "Sleep". Deleting
        // "Meeting" there leaves "Outdoor" at position 2, which becomes the current profile.
        xProfile profiles;
        SetRegistryNum(u"CurrentProfile", c.current);
        ProfileOrganizer organizer(profiles, *rules_);
        organizer.DeleteProfile(RowOf(organizer, c.deleted));
        OkWithEngine(organizer);
        EXPECT_EQ(CurrentProfile(), c.after);
    }
}

// With no profile left there is no last position to fall back to, so CurrentProfile keeps its 3
// although it names nothing.
TEST_F(ProfileOrganizerTest, DeletingEveryProfileSavesAnEmptyListAndKeepsCurrentProfile) {
    SetRegistryNum(u"CurrentProfile", 3);
    ProfileOrganizer organizer(*profiles_, *rules_);
    while (!organizer.Rows().empty()) organizer.DeleteProfile(0);
    OkWithEngine(organizer);
    EXPECT_EQ(quilltest::ReadSettingsFile(u"Profiles.dat"), "");
    EXPECT_EQ(CurrentProfile(), 3u);
}

}  // namespace
