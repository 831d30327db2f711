// The rule organizer without its dialog: the boxes, the rows tied to rule
// ids, the check boxes per profile, the column counters and widths, and the
// commands, with the editors answered by a script.
#include <gtest/gtest.h>

#include "organizer/RuleOrganizer.h"
#include "organizer/tests/RuleEditorFixture.h"
#include "foundation/Settings.h"
#include "platform/device/FileSystem.h"
#include "rules/RuleFieldText.h"
#include "testsupport/FakeEngine.h"
#include "testsupport/SettingsFiles.h"
#include "testsupport/operations/OperationsFixture.h"

namespace {

using platform::ToUtf8;
using quilltest::ActionOk;
using quilltest::CriteriaOk;
using quilltest::ScriptedViews;

// Drives a RuleOrganizer without any window, over the rule and profile tables of the base fixture.
// A test first puts rules into `rules_`, then calls Open, then works the organizer's commands by
// row number and checks both the shown rows and the table behind them. Dialog answers are queued
// in `views_` before the command that needs them. Rows and table are checked separately because a
// row's number and its rule's position can differ: rows are sorted and filtered, the table is not.
class RuleOrganizerTest : public quilltest::RuleEditorTest {
protected:
    // The organizer over the fixture's tables, its editors run by `views_`.
    std::unique_ptr<RuleOrganizer> Open() {
        // The organizer works on the fixture's own tables, so a test can check `rules_` right
        // after a command. The callback captures `this`, so the organizer must not outlive the
        // fixture.
        return std::make_unique<RuleOrganizer>(*rules_, *profiles_, [this](std::u16string_view action, DWORD p) {
            EditRule(views_, *rules_, action, p);
        });
    }

    static std::vector<std::string> Column(const RuleOrganizer& organizer, std::size_t column) {
        std::vector<std::string> texts;
        for (const RuleRow& row : organizer.List().Rows()) texts.push_back(ToUtf8(row.columns[column]));
        return texts;
    }

    static std::vector<bool> Checks(const RuleOrganizer& organizer) {
        std::vector<bool> checks;
        for (const RuleRow& row : organizer.List().Rows()) checks.push_back(row.checked);
        return checks;
    }

    // An action that is not in the list yields the list's size, which is no valid entry, so pass
    // only actions the box offers.
    static std::size_t EntryOf(const std::u16string& action) {
        const auto& entries = RuleOrganizer::ActionEntries();
        return static_cast<std::size_t>(std::find(entries.begin(), entries.end(), action) - entries.begin());
    }

    // Widths with every text 10 pixels a character.
    static std::array<int, RULE_COLUMNS> Widths(const RuleOrganizer& organizer, double scale = 1.0) {
        // Text width depends on length alone, so expected widths can be worked out by hand: "Hide"
        // measures 40.
        return organizer.List().FitRuleColumns(
            {[](std::size_t, std::u16string_view text) { return static_cast<int>(text.size()) * 10; }, scale});
    }

    // Queued answers are used in order, one for each editor opened. With no criteria queued, the
    // criteria editor is cancelled.
    ScriptedViews views_;
};

TEST_F(RuleOrganizerTest, OpensOnTheCurrentProfileAndTheInitialFilter) {
    rules_->AddRule({u"Store", u"", u"", u"1", u"AND", u"", u"SMS/A", u"Move after read"});
    rules_->AddRule({u"Hide", u"", u"", u"2", u"AND"});
    rules_->AddRule({u"Blacklist", u"", u"Ann", u"", u"AND"});
    rules_->AddRule({u"Hide", u"Family", u"", u"", u"NOT", u"x"});
    SetRegistryNum(u"CurrentProfile", 2);
    auto organizer = Open();
    // Five profiles and the "All Profiles" entry after them. The assertion stops the test before
    // entry 5 is read from a shorter list.
    ASSERT_EQ(organizer->ProfileEntries().size(), 6u);
    EXPECT_EQ(ToUtf8(organizer->ProfileEntries()[5].name), "All Profiles");
    EXPECT_EQ(organizer->ProfileEntries()[5].profile, ALL_PROFILES);
    EXPECT_EQ(organizer->SelectedProfile(), 2u);
    EXPECT_EQ(ToUtf8(organizer->Filter()), "All Rules");
    // Sorted by action; rules of one action in table order.
    EXPECT_EQ(Column(*organizer, 0), (std::vector<std::string>{"Blacklist", "Hide", "Hide", "Store"}));
    // Each filled criterion is followed by a space, hence "Ann ". The AND or NOT appears only
    // together with a content text, so the rules with AND and no content show neither.
    EXPECT_EQ(Column(*organizer, 1), (std::vector<std::string>{"Ann ", "2 ", "Family NOT \"x\"", "1 "}));
    EXPECT_EQ(Column(*organizer, 3), (std::vector<std::string>{"", "", "", "Move after read"}));

    // The filter is read on opening, so it has to be set before the second Open.
    InitialRuleFilter = u"Hide";
    SetRegistryNum(u"CurrentProfile", 9);  // names no profile: the first entry
    auto filtered = Open();
    EXPECT_EQ(filtered->SelectedProfile(), 0u);
    EXPECT_EQ(Column(*filtered, 1), (std::vector<std::string>{"2 ", "Family NOT \"x\""}));
}

TEST_F(RuleOrganizerTest, ColumnsFitTheirCountedRowsAndHideEmptyDetails) {
    auto empty = Open();
    // Without rows, the first two columns take a default of 40 times the scale and the other three
    // are hidden. The 40 is no minimum: once there are rows, the second column below shrinks to
    // 20.
    EXPECT_EQ(Widths(*empty), (std::array<int, RULE_COLUMNS>{40, 40, 0, 0, 0}));
    EXPECT_EQ(Widths(*empty, 2.0), (std::array<int, RULE_COLUMNS>{80, 80, 0, 0, 0}));

    rules_->AddRule({u"Forward", u"", u"", u"1", u"AND", u"", u"+1", u"Custom text", std::u16string(30, u'c')});
    rules_->AddRule({u"Hide", u"", u"", u"2", u"AND"});
    auto organizer = Open();
    EXPECT_EQ(organizer->List().Model().Counter(0), 2u);
    EXPECT_EQ(organizer->List().Model().Counter(4), 1u);
    // Widths follow the longest text: "Forward" gives 70, "1 " gives 20, "Custom text" gives 110.
    // The 30 characters of Details would need 300 but are capped at 140. The cap grows with the
    // scale, so at 2.0 it is 280, still below 300.
    EXPECT_EQ(Widths(*organizer), (std::array<int, RULE_COLUMNS>{70, 20, 20, 110, 140}));
    EXPECT_EQ(Widths(*organizer, 2.0)[4], 280);

    // The forward rule's row goes: no Details left, its columns hide again.
    organizer->DeleteRow(0);
    EXPECT_EQ(organizer->List().Model().Counter(4), 0u);
    EXPECT_EQ(Widths(*organizer), (std::array<int, RULE_COLUMNS>{40, 20, 0, 0, 0}));
}

TEST_F(RuleOrganizerTest, TheProfileBoxChangesChecksAndTheActionBoxRebuildsRows) {
    DWORD hide = rules_->AddRule({u"Hide", u"", u"", u"1", u"AND"});
    DWORD store = rules_->AddRule({u"Store", u"", u"", u"2", u"AND", u"", u"SMS/A", u"Move after read"});
    // Bit n of the mask switches the rule on in profile n: Hide is on in profile 1 only, Store in
    // all five.
    rules_->Profiles[hide] = 0b00010;
    rules_->Profiles[store] = 0b11111;
    auto organizer = Open();
    EXPECT_EQ(Checks(*organizer), (std::vector<bool>{false, true}));
    int resets = 0;
    RowObserver observer;
    // Set after opening, so the first filling of the rows is not counted.
    observer.afterReset = [&] { ++resets; };
    organizer->List().SetObserver(observer);
    organizer->SelectProfile(1);
    EXPECT_EQ(Checks(*organizer), (std::vector<bool>{true, true}));
    organizer->SelectProfile(5);  // All Profiles: on in all five?
    EXPECT_EQ(Checks(*organizer), (std::vector<bool>{false, true}));
    // Changing the profile updates the check marks in place. A reset here would mean that the rows
    // had been rebuilt for nothing.
    EXPECT_EQ(resets, 0);
    organizer->SelectAction(EntryOf(u"Store"));
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(Column(*organizer, 0), (std::vector<std::string>{"Store"}));
    EXPECT_EQ(organizer->List().Model().Counter(0), 1u);
}

TEST_F(RuleOrganizerTest, TheCheckBoxSwitchesTheRuleInTheShownProfileOrInAllSixteen) {
    DWORD p = rules_->AddRule({u"Hide", u"", u"", u"1", u"AND"});
    rules_->Profiles[p] = 0b00100;
    auto organizer = Open();
    organizer->SelectProfile(1);
    organizer->ToggleCheck(0);
    // Only the shown profile's bit flips: 0b00100 with bit 1 set is 0b00110. Bit 2 belongs to
    // another profile and has to survive.
    EXPECT_EQ(rules_->Profiles[p], 0b00110u);
    organizer->ToggleCheck(0);
    EXPECT_EQ(rules_->Profiles[p], 0b00100u);
    organizer->SelectProfile(5);
    EXPECT_FALSE(organizer->List().Rows()[0].checked);
    organizer->ToggleCheck(0);
    // Under "All Profiles" the check box writes the whole 16-bit mask, not just the five bits of
    // the listed profiles. Switching off then clears all of it, so the earlier choice per profile
    // (0b00100) does not come back.
    EXPECT_EQ(rules_->Profiles[p], 65535u);
    EXPECT_TRUE(organizer->List().Rows()[0].checked);
    organizer->ToggleCheck(0);
    EXPECT_EQ(rules_->Profiles[p], 0u);
}

TEST_F(RuleOrganizerTest, CreateRuleNeedsAnActionAndAddsOnlyACreatedRule) {
    auto organizer = Open();
    // "All Rules" names no action to create, so the command returns its message before any editor
    // opens.
    EXPECT_EQ(ToUtf8(organizer->CreateRule()), ToUtf8(SELECT_ONE_OF_THE_RULES));
    EXPECT_EQ(views_.criteriaShown, 0);

    organizer->SelectAction(EntryOf(u"Reply"));
    EXPECT_EQ(ToUtf8(organizer->CreateRule()), "");  // the script cancels the criteria
    EXPECT_EQ(rules_->Count, 0u);
    EXPECT_TRUE(organizer->List().Rows().empty());

    // Two complete runs are queued: 555 meets the cancelled action dialog, 556 the accepted one.
    // Cancelling the second dialog must also drop the criteria already accepted, leaving neither a
    // rule nor a row.
    views_.criteria.push_back(CriteriaOk({u"", u"", u"555", u"AND", u""}));
    views_.criteria.push_back(CriteriaOk({u"", u"", u"556", u"AND", u""}));
    views_.actions.push_back([](ActionEditor& editor) { editor.Cancel(); });
    views_.actions.push_back(ActionOk({u"Later", u"10"}));
    organizer->CreateRule();  // cancelled in its action dialog
    EXPECT_EQ(rules_->Count, 0u);
    EXPECT_TRUE(organizer->List().Rows().empty());
    organizer->CreateRule();
    ASSERT_EQ(rules_->Count, 1u);
    EXPECT_EQ(Column(*organizer, 1), (std::vector<std::string>{"556 "}));
    EXPECT_EQ(Checks(*organizer), (std::vector<bool>{false}));  // a new rule is in no profile
    EXPECT_EQ(rules_->Profiles[0], 0u);
}

TEST_F(RuleOrganizerTest, EditingARowRewritesItAndKeepsItsCheck) {
    DWORD p = rules_->AddRule({u"Store", u"", u"", u"1", u"AND", u"", u"SMS/A", u"Move after read"});
    rules_->Profiles[p] = 1;
    auto organizer = Open();
    // A refused OK leaves the editor open, so the script has to cancel it itself. The row must
    // then still show the old folder.
    views_.actions.push_back([](ActionEditor& editor) {
        std::vector<std::u16string> values{u"", u"Move after send"};
        EXPECT_EQ(ToUtf8(editor.Ok(values)), "You must specify a Folder!");
        editor.Cancel();
    });
    views_.actions.push_back(ActionOk({u"SMS/B", u""}));
    organizer->EditRow(0);
    EXPECT_EQ(Column(*organizer, 2), (std::vector<std::string>{"SMS/A"}));
    organizer->EditRow(0);
    EXPECT_EQ(Column(*organizer, 2), (std::vector<std::string>{"SMS/B"}));
    EXPECT_EQ(Checks(*organizer), (std::vector<bool>{true}));
    EXPECT_EQ(rules_->Profiles[p], 1u);
    // Rewriting a row has to take its old texts out of the counters before adding the new ones;
    // otherwise this would be 2.
    EXPECT_EQ(organizer->List().Model().Counter(2), 1u);
    EXPECT_EQ(organizer->List().Model().Counter(3), 1u);
}

TEST_F(RuleOrganizerTest, DeletingARowLeavesTheOtherRowsOnTheirRules) {
    for (const char16_t* phone : {u"1", u"2", u"3"}) rules_->AddRule({u"Hide", u"", u"", phone, u"AND"});
    auto organizer = Open();
    organizer->DeleteRow(0);
    ASSERT_EQ(rules_->Count, 2u);
    EXPECT_EQ(Column(*organizer, 1), (std::vector<std::string>{"2 ", "3 "}));
    // The rows still find their rules after the positions moved up.
    EXPECT_EQ(organizer->List().RuleOf(1), 1u);
    organizer->SelectProfile(0);
    // Row 1 held position 2 before the deletion and holds position 1 now. With the old position
    // the toggle would miss the rule, which is now the last of two.
    organizer->ToggleCheck(1);
    EXPECT_EQ(rules_->Profiles[1], 1u);
    EXPECT_EQ(rules_->Profiles[0], 0u);
}

TEST_F(RuleOrganizerTest, OkSavesTheTableAndAsksTheEngineToRefresh) {
    auto organizer = Open();
    organizer->SelectAction(EntryOf(u"Hide"));
    views_.criteria.push_back(CriteriaOk({u"", u"", u"555", u"AND", u""}));
    organizer->CreateRule();
    organizer->ToggleCheck(0);
    EXPECT_EQ(quilltest::ReadSettingsFile(u"Rules.dat"), "");  // nothing before OK
    quilltest::FakeEngine engine;
    ASSERT_TRUE(engine.Running());
    // Saving has two steps: Ok prepares the save, and Write stores the file and sends the engine
    // its command.
    organizer->Ok().Write();
    // A line has 17 fields parted by 16 "|". The last is the profile mask in decimal, here 1
    // because the rule was checked in profile 0.
    EXPECT_EQ(quilltest::ReadSettingsFile(u"Rules.dat"), "Hide|||555|AND||||||||||||1\n");
    EXPECT_EQ(engine.Commands(), std::vector<std::u16string>{u"CACHE_REFRESH"});
}

// As the profile organizer's: a field that would not read back (one made
// outside the editors) is mended in the table before its writing starts.
TEST_F(RuleOrganizerTest, OksWritingLeavesTheTableToTheWindowsThread) {
    rules_->AddRule({u"Hide", u"", u"", u"555", u"AND", u"a|b"});
    auto organizer = Open();
    quilltest::FakeEngine engine;
    ASSERT_TRUE(engine.Running());
    const OrganizerSave save = organizer->Ok();
    // The set collects the different values read during the write. A single mended value shows
    // that Ok had already changed the table and that Write left it alone; "a|b" among them would
    // mean the mending came too late.
    const std::set<std::string> seen =
        quilltest::ReadWhileWriting([&] { save.Write(); }, [&] { return Field(0, FIELD_CONTENT); });
    EXPECT_EQ(seen, std::set<std::string>{ToUtf8(MendRuleField(u"a|b"))});
    EXPECT_EQ(quilltest::ReadSettingsFile(u"Rules.dat"), "Hide|||555|AND|" + ToUtf8(MendRuleField(u"a|b")) + "|||||||||||0\n");
    EXPECT_EQ(engine.Commands(), std::vector<std::u16string>{u"CACHE_REFRESH"});
}

// A hand-edited line one "|" short: the reader runs on into the next line
// and the two rules read as one.
TEST_F(RuleOrganizerTest, AnUnreadableRuleFileIsNamedOnOpeningAndKeptBeforeOk) {
    const std::string file = "Hide|||111|AND|||||||||||1\nHide|||222|AND||||||||||||1\n";
    quilltest::WriteSettingsFile(u"Rules.dat", file);
    // The table is built anew so that it reads the file just written.
    rules_ = std::make_unique<xRule>();
    ASSERT_EQ(rules_->Count, 1u);
    quilltest::FakeEngine engine;
    auto organizer = Open();
    const std::string notice = ToUtf8(organizer->UnreadableNotice());
    EXPECT_NE(notice.find("line 1: 15 \"|\" on the line where 16 are expected"), std::string::npos) << notice;
    EXPECT_NE(notice.find("Rules.dat.bak"), std::string::npos) << notice;
    organizer->Ok().Write();
    // The backup must equal the original byte for byte, since the rewritten Rules.dat holds only
    // the one merged rule.
    EXPECT_EQ(quilltest::ReadSettingsFile(u"Rules.dat.bak"), file);
    EXPECT_NE(quilltest::ReadSettingsFile(u"Rules.dat"), file);
    EXPECT_NE(opstest::ReadHostFile(platform::HostPath(OutputDir() + u"\\Quillmoor.log")).find("Rules.dat.bak"),
              std::string::npos);

    // The saved file reads cleanly: nothing more is said or kept.
    quilltest::WriteSettingsFile(u"Rules.dat.bak", "older");
    auto reopened = Open();
    EXPECT_EQ(ToUtf8(reopened->UnreadableNotice()), "");
    reopened->Ok().Write();
    // "older" serves as a marker: a second backup would have replaced it.
    EXPECT_EQ(quilltest::ReadSettingsFile(u"Rules.dat.bak"), "older");
}

}  // namespace
