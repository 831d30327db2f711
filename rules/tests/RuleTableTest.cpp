/*
 * Tests the rule table on its way from the file, through edits, and back. LoadFrom writes
 * Rules.dat and constructs an xRule, which loads it; the tests then change rules by position and
 * compare the fields, FileText or the saved bytes. Successful saves run with a fake engine that
 * must receive one refresh command, while failing ones must keep the old file and send nothing.
 * Many expected values rest on the difference between a rule's position, which changes when an
 * earlier rule is deleted, and its Id, which stays with it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/base/FailureInjection.h"
#include "platform/base/TestClock.h"
#include "platform/base/Utf.h"
#include "rules/xRule.h"
#include "testsupport/FakeEngine.h"
#include "testsupport/SettingsFiles.h"
#include "testsupport/TestDevice.h"

namespace {

using quilltest::ReadSettingsFile;
using quilltest::WriteSettingsFile;

// The last number is a set of profile bits: 5 is bits 0 and 2, and 65535 is bits 0 to 15, one for
// each possible profile.
constexpr std::string_view kExampleLines =
    "Hide|||555 123 456|AND||||||||||||5\n"
    "Reply|Family|||NOT|urgent|I am driving, will call back.|30|||||||||65535\n";

class RuleTableTest : public quilltest::DeviceTest {
protected:
    void SetUp() override { quilltest::CreateSettingsDirectory(); }

    // A table loaded from a Rules.dat holding `bytes`.
    static std::unique_ptr<xRule> LoadFrom(std::string_view bytes) {
        WriteSettingsFile(u"Rules.dat", bytes);
        return std::make_unique<xRule>();
    }

    // Saves with an engine window present, which must receive one "CACHE_REFRESH".
    static void SaveAndExpectRefresh(xRule& rules) {
        // The engine has to exist before Save runs, since the command is sent during it. A failed
        // ASSERT_TRUE returns from this helper only, and the calling test goes on.
        quilltest::FakeEngine engine;
        ASSERT_TRUE(engine.Running());
        rules.Save();
        EXPECT_EQ(engine.Commands(), std::vector<std::u16string>{u"CACHE_REFRESH"});
    }

    // Adds Hide rules with the phones "5550", "5551" and so on. They belong to no profile, as
    // AddRule sets none.
    static void AddNumberedRules(xRule& rules, DWORD count) {
        for (DWORD i = 0; i < count; ++i) {
            std::u16string phone = u"555" + platform::FromUtf8(std::to_string(i));
            rules.AddRule({u"Hide", u"", u"", phone, u"AND"});
        }
    }
};

TEST_F(RuleTableTest, ExampleLinesLoadAndSaveBackByteForByte) {
    auto rules = LoadFrom(kExampleLines);
    ASSERT_EQ(rules->Count, 2u);
    EXPECT_EQ(rules->Texts(0), (RuleFields{u"Hide", u"", u"", u"555 123 456", u"AND"}));
    EXPECT_EQ(rules->Profiles[0], 5u);
    EXPECT_EQ(rules->Texts(1), (RuleFields{u"Reply", u"Family", u"", u"", u"NOT", u"urgent",
                                           u"I am driving, will call back.", u"30"}));
    EXPECT_EQ(rules->Profiles[1], 65535u);
    EXPECT_EQ(rules->Id[0], 0u);
    EXPECT_EQ(rules->Id[1], 1u);
    EXPECT_EQ(rules->NextId, 2u);

    // With the input file gone, the comparison below can only succeed on bytes that Save wrote
    // itself.
    std::remove(quilltest::SettingsFilePath(u"Rules.dat").c_str());
    SaveAndExpectRefresh(*rules);
    EXPECT_EQ(ReadSettingsFile(u"Rules.dat"), kExampleLines);
    EXPECT_FALSE(quilltest::SettingsFileExists(u"Rules.dat.tmp"));
}

TEST_F(RuleTableTest, EmptyFileGivesEmptyTableAndEmptyTableSavesEmptyFile) {
    auto rules = LoadFrom("");
    EXPECT_EQ(rules->Count, 0u);
    // The old content shows that an empty table really replaces the file instead of skipping the
    // write.
    WriteSettingsFile(u"Rules.dat", "old content\n");
    SaveAndExpectRefresh(*rules);
    EXPECT_EQ(ReadSettingsFile(u"Rules.dat"), "");
}

TEST_F(RuleTableTest, MissingFileGivesEmptyTableWithoutMessage) {
    xRule rules;
    EXPECT_EQ(rules.Count, 0u);
    EXPECT_EQ(rules.NextId, 0u);
}

// What the reader keeps of unusual files; `written` is what Save writes back
// (empty: the input itself).
TEST_F(RuleTableTest, ReaderKeepsWhatUsersTypeAndStaysWithinItsBuffers) {
    // A Hide rule line with the given Content and profile text, Details empty.
    auto line = [](std::string_view content, std::string_view profiles, std::string_view end = "\n") {
        // The eleven "|" close Content and the ten Details fields. With the five before Content
        // that makes the sixteen of a full record.
        return "Hide|||1|AND|" + std::string(content) + std::string(11, '|') + std::string(profiles) +
               std::string(end);
    };
    // One thousand characters more than a field can keep.
    const std::string longText(LEN_TEXT + 1000, 'x');
    const std::string accented = "Kovács Éva őű ŐŰ \xF0\x9F\x98\x80";  // with a surrogate pair
    // The expected values show how the reader settles odd input. A profile text without digits
    // gives 0, and 99999999999 is held at 4294967295, the largest DWORD. A record cut off inside
    // its texts is dropped, so the rule before it is the last one. An invalid byte becomes U+FFFD
    // and is saved as its three UTF-8 bytes. The literal "a\xFF" "b" is split because "b" would
    // otherwise be read as a further hex digit.
    struct Case {
        const char* what;
        std::string file;
        DWORD count;
        std::u16string lastContent;
        DWORD lastProfiles;
        std::string written;
    } cases[] = {
        {"only an action", "Hide||||||||||||||||0\n", 1, u"", 0, ""},
        // Read whole, and written back as read.
        {"line feeds inside a text field", "Reply|||1|AND|a\nb|line 1\nline 2\n|0|||||||||3\n", 1, u"a\nb", 3, ""},
        {"accented letters and a surrogate pair", line(accented, "1"), 1, platform::FromUtf8(accented), 1, ""},
        {"last line without a line feed", line("a", "5") + line("b", "7", ""), 2, u"b", 7,
         line("a", "5") + line("b", "7")},
        {"record cut off inside its texts", line("a", "5") + "Hide|||2|AND", 1, u"a", 5, line("a", "5")},
        {"profile set without digits, and too large", line("a", "x") + line("b", "99999999999"), 2, u"b",
         0xFFFFFFFF, line("a", "0") + line("b", "4294967295")},
        {"field of 16,000 characters", line(std::string(LEN_TEXT, 'y'), "9"), 1, std::u16string(LEN_TEXT, u'y'), 9,
         ""},
        {"field over 16,000 characters", line(longText, "9"), 1, std::u16string(LEN_TEXT, u'x'), 9,
         line(std::string(LEN_TEXT, 'x'), "9")},
        {"malformed UTF-8", line("a\xFF" "b", "1"), 1, u"a\uFFFDb", 1, line("a\xEF\xBF\xBD" "b", "1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto rules = LoadFrom(c.file);
        ASSERT_EQ(rules->Count, c.count);
        // Each case expects at least one rule; a count of 0 would wrap around here and index far
        // outside the table.
        DWORD last = c.count - 1;
        EXPECT_EQ(rules->Content[last], c.lastContent);
        EXPECT_EQ(rules->Profiles[last], c.lastProfiles);
        // FileText is compared instead of a saved file, so the loop needs no engine to receive a
        // refresh.
        EXPECT_EQ(rules->FileText(), c.written.empty() ? c.file : c.written);
    }
    // The over-long field did not shift the fields after it.
    auto rules = LoadFrom("Hide|||1|AND|" + longText + "|d1|d2|||||||||9\n");
    EXPECT_EQ(rules->Details1[0], u"d1");
    EXPECT_EQ(rules->Details2[0], u"d2");
    EXPECT_EQ(rules->Profiles[0], 9u);
}

TEST_F(RuleTableTest, FiftyRulesLoadAndTheFiftyFirstEndsTheProgram) {
    auto full = LoadFrom("");
    // The table is filled through AddRule and its text then loaded, so both ways of adding rules
    // are taken to exactly fifty. The two overflow reports differ only in their place.
    AddNumberedRules(*full, MAX_RULE);
    std::string fifty = full->FileText();
    EXPECT_EQ(LoadFrom(fifty)->Count, MAX_RULE);
    EXPECT_FATAL_ERROR(LoadFrom(fifty + "Hide||||||||||||||||0\n"), "MAX_RULE exeed!", "xRule::Load");
    EXPECT_FATAL_ERROR(full->AddRule({u"Hide"}), "MAX_RULE exeed!", "xRule::AddRule");
}

TEST_F(RuleTableTest, DeleteMovesLaterRulesUpAndIdsAreNeverReused) {
    auto rules = LoadFrom("A|||1|AND||||||||||||1\nB|||2|AND||||||||||||2\nC|||3|AND||||||||||||4\n");
    rules->DeleteRule(0);
    ASSERT_EQ(rules->Count, 2u);
    EXPECT_EQ(rules->Action[0], u"B");
    EXPECT_EQ(rules->Id[0], 1u);
    EXPECT_EQ(rules->Profiles[0], 2u);
    EXPECT_EQ(rules->Action[1], u"C");
    EXPECT_EQ(rules->Id[1], 2u);
    EXPECT_EQ(rules->Profiles[1], 4u);
    EXPECT_TRUE(rules->Action[2].empty());
    // GetRule turns an Id into the current position: C was loaded with Id 2 and now stands at
    // position 1.
    EXPECT_EQ(rules->GetRule(2), 1u);

    DWORD added = rules->AddRule({u"D", u"", u"", u"4", u"AND"});
    EXPECT_EQ(added, 2u);
    // Loading three rules left NextId at 3, and deleting does not lower it. D therefore gets Id 3
    // at position 2, and the Id 0 of the deleted rule finds nothing below.
    EXPECT_EQ(rules->Id[2], 3u);
    EXPECT_EQ(rules->Profiles[2], 0u);
    EXPECT_FATAL_ERROR(rules->GetRule(0), "GetRule failed.", "xRule::GetRule");
}

TEST_F(RuleTableTest, UpdateTakesItsOwnTextsBackAndKeepsProfilesAndId) {
    auto rules = LoadFrom("Reply||Ann||AND|hi|Hello there|30|||||||||6\n");
    RuleFields texts = rules->Texts(0);  // views of the rule's own fields
    texts[FIELD_CONTENT] = u"bye";
    // All texts but Content are still views of the strings that this call replaces, so an update
    // that did not copy them first could read changed text.
    rules->UpdateRule(0, texts);
    EXPECT_EQ(rules->Texts(0), (RuleFields{u"Reply", u"", u"Ann", u"", u"AND", u"bye", u"Hello there", u"30"}));
    EXPECT_EQ(rules->Profiles[0], 6u);
    EXPECT_EQ(rules->Id[0], 0u);
}

TEST_F(RuleTableTest, ProfileBits) {
    auto rules = LoadFrom("Hide|||1|AND||||||||||||5\n");
    // The steps build on each other: each expected value starts from the one before. From 5 (bits
    // 0 and 2), setting bit 1 gives 7, clearing bit 0 gives 6, and setting bit 31 gives
    // 0x80000006. The "all" steps replace the whole set, so 16 gives 65535 and bit 31 is gone
    // again.
    struct Step {
        bool all;
        std::uint8_t number;
        int mode;
        DWORD expected;
    } steps[] = {
        {false, 0, 1, 5},             // already set
        {false, 1, 0, 5},             // already clear
        {false, 1, 1, 7},
        {false, 0, 0, 6},
        {false, 2, 7, 6},             // unknown mode
        {false, 32, 1, 6},            // names no bit
        {false, 31, 1, 0x80000006},
        {true, 16, 1, 65535},         // "All Profiles"
        {true, 40, 1, 0xFFFFFFFF},
        {true, 3, 2, 0xFFFFFFFF},     // unknown mode
        {true, 0, 0, 0},
    };
    for (const Step& step : steps) {
        if (step.all) {
            rules->SetRuleAllProfiles(0, step.number, step.mode);
        } else {
            rules->SetRuleProfile(0, step.number, step.mode);
        }
        EXPECT_EQ(rules->Profiles[0], step.expected) << int(step.number) << " mode " << step.mode;
    }
    rules->SetRuleAllProfiles(0, 16, 1);
    EXPECT_EQ(rules->FileText(), "Hide|||1|AND||||||||||||65535\n");
    rules->SetRuleAllProfiles(0, 16, 0);
    EXPECT_EQ(rules->FileText(), "Hide|||1|AND||||||||||||0\n");
}

// The file has no escape, so a field with "|" would shift every later field:
// Save mends such a field in the table and the file alike. Line breaks are
// the text's own and stay.
TEST_F(RuleTableTest, SaveMendsFieldsThatWouldBreakTheirLineAndLogsIt) {
    auto rules = LoadFrom("");
    rules->AddRule({u"Reply", u"", u"", u"555", u"AND", u"a|b", u"Line 1\r\nLine 2\nend|", u"0"});
    rules->AddRule({u"Hide", u"", u"", u"556", u"AND"});
    rules->SetRuleProfile(1, 2, 1);
    SaveAndExpectRefresh(*rules);
    EXPECT_EQ(ReadSettingsFile(u"Rules.dat"),
              "Reply|||555|AND|a/b|Line 1\r\nLine 2\nend/|0|||||||||0\n"
              "Hide|||556|AND||||||||||||4\n");
    xRule again;
    ASSERT_EQ(again.Count, 2u);
    // The reloaded texts equal those in memory only because Save mended the table too, not just
    // the text it wrote.
    for (DWORD p = 0; p < 2; ++p) {
        EXPECT_EQ(again.Texts(p), rules->Texts(p));
        EXPECT_EQ(again.Profiles[p], rules->Profiles[p]);
    }
    std::ifstream log(platform::HostPath(OutputDir() + u"\\Quillmoor.log"));
    std::string logText((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    // Fields are numbered from 0 in file order: 5 is Content and 6 is Details1.
    EXPECT_NE(logText.find("xRule::Save: rule 0 field 5"), std::string::npos) << logText;
    EXPECT_NE(logText.find("xRule::Save: rule 0 field 6"), std::string::npos) << logText;
}

TEST_F(RuleTableTest, SaveAndLoadKeepPositionsTextsAndProfilesWithNewIds) {
    auto rules = LoadFrom("");
    rules->AddRule({u"Store", u"", u"", u"+36 30 123", u"AND", u"", u"SMS/Inbox/Család", u"Move after read"});
    rules->AddRule({u"Reply", u"Barátok", u"", u"", u"NOT", u"sürgős", u"Most nem érek rá.\nKésőbb.", u"0"});
    // The Reply rule moves to position 0 and keeps Id 1, and the Hide rule added next takes
    // position 1 with Id 2. The profile calls below use these new positions.
    rules->DeleteRule(0);
    rules->AddRule({u"Hide", u"", u"Árpád Ő", u"", u"AND"});
    rules->SetRuleProfile(0, 3, 1);
    rules->SetRuleAllProfiles(1, 16, 1);
    SaveAndExpectRefresh(*rules);

    xRule again;
    ASSERT_EQ(again.Count, 2u);
    for (DWORD p = 0; p < 2; ++p) {
        EXPECT_EQ(again.Texts(p), rules->Texts(p));
        EXPECT_EQ(again.Profiles[p], rules->Profiles[p]);
        EXPECT_EQ(again.Id[p], p);
    }
    // Ids are not stored in the file. The rule at position 0 had Id 1 before and gets 0 when
    // loaded again, so an Id must not be kept across a reload.
    EXPECT_NE(rules->Id[0], again.Id[0]);
}

TEST_F(RuleTableTest, FailedSaveLeavesTheOldFileAndSendsNothing) {
    platform::TestClock clock(platform::TestClock::Waits::Pass);  // MyCreateFile's retries pass at once
    auto rules = LoadFrom(kExampleLines);
    rules->DeleteRule(0);
    quilltest::FakeEngine engine;
    ASSERT_TRUE(engine.Running());

    // This failure comes at the last step, when the new content is already written, so the
    // temporary file has to be removed as well.
    platform::FailCall("ReplaceFileAtomically");
    EXPECT_FATAL_ERROR(rules->Save(), "ReplaceFileAtomically failed.", "xRule::Save");
    EXPECT_EQ(ReadSettingsFile(u"Rules.dat"), kExampleLines);
    EXPECT_FALSE(quilltest::SettingsFileExists(u"Rules.dat.tmp"));

    // The failure is permanent because MyCreateFile tries again; now the save fails before any new
    // content exists.
    platform::FailCall("_wfopen", 0, platform::kForever);
    EXPECT_FATAL_ERROR(rules->Save(), "MyCreateFile failed.", "xRule::Save");
    platform::ClearFailures();
    EXPECT_EQ(ReadSettingsFile(u"Rules.dat"), kExampleLines);
    // The refresh command follows a successful replacement only, so neither failed save may have
    // sent one.
    EXPECT_TRUE(engine.Commands().empty());
}

}  // namespace
