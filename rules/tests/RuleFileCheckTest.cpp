// What a hand-written rule file can get wrong: the reader's problems with a
// record, and the reasons a rule that reads well can never act.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "foundation/OwnedFile.h"
#include "foundation/Settings.h"
#include "platform/device/FileSystem.h"
#include "platform/base/Utf.h"
#include "rules/RuleCheck.h"
#include "rules/RuleFileReader.h"
#include "rules/xRule.h"
#include "testsupport/SettingsFiles.h"
#include "testsupport/TestDevice.h"

namespace {

// Runs RuleFileReader without the table for the tests of single records, so that the line and
// problem of each record can be compared before xRule::Load turns them into log lines.
class RuleFileCheckTest : public quilltest::DeviceTest {
protected:
    void SetUp() override { quilltest::CreateSettingsDirectory(); }

    // Gives the records in file order. The file is opened in binary mode, so carriage returns
    // reach the reader as they were written.
    static std::vector<RuleFileRecord> Records(std::string_view bytes) {
        quilltest::WriteSettingsFile(u"Rules.dat", bytes);
        OwnedFile file(std::fopen(quilltest::SettingsFilePath(u"Rules.dat").c_str(), "rb"));
        std::vector<RuleFileRecord> records;
        if (!file) {
            ADD_FAILURE() << "Rules.dat cannot be opened";
            return records;
        }
        RuleFileReader reader(file.get());
        while (!reader.AtEnd()) {
            records.push_back(reader.Read());
            // An incomplete record is kept as the last element so that its problem can be checked;
            // xRule::Load stops at the same point but drops the record.
            if (!records.back().complete) break;
        }
        return records;
    }

    // A log file that does not exist reads as an empty string, so a missing entry shows up as a
    // failed comparison.
    static std::string LogContents() {
        std::ifstream in(platform::HostPath(OutputDir() + u"\\Quillmoor.log"));
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

// Sixteen "|", one after each text field (3 up to the phone, 1 after it, 12 after "AND"), then the
// profile number. The damaged records below are this line with one thing changed.
constexpr std::string_view kGood = "Hide|||555|AND||||||||||||1\n";

TEST_F(RuleFileCheckTest, EachDamagedRecordIsToldWithItsLine) {
    struct Case {
        const char* name;
        std::string bytes;
        DWORD line;           // of the record with the problem
        std::u16string problem;
    } cases[] = {
        {"one too many", std::string(kGood) + "Hide|||555|AND|||||||||||||1\n", 2,
         u"17 \"|\" where 16 are expected"},
        {"one too few", std::string(kGood) + "Hide|||555|AND|||||||||||1\n" + std::string(kGood), 2,
         u"15 \"|\" on the line where 16 are expected"},
        {"profile not a number", std::string(kGood) + std::string(kGood) + "Hide|||555|AND||||||||||||one\n", 3,
         u"the profile field \"one\" is not a number"},
        {"no profile field", "Hide|||555|AND||||||||||||\n", 1, u"the profile field \"\" is not a number"},
        {"cut short", std::string(kGood) + "Reply|||555|AND||line one\nline two|0|||||||||1\nHide|||5", 4,
         u"the file ends after 3 \"|\" of 16"},
    };
    for (const Case& c : cases) {
        std::vector<RuleFileRecord> records = Records(c.bytes);
        std::size_t flagged = 0;
        for (const RuleFileRecord& record : records) {
            if (record.problem.empty()) continue;
            ++flagged;
            EXPECT_EQ(record.line, c.line) << c.name;
            EXPECT_EQ(record.problem, c.problem) << c.name;
        }
        // Exactly one record may be flagged. This also shows that the damage stays inside its
        // record: in "one too few" the good line after the damaged one must read without a
        // problem.
        EXPECT_EQ(flagged, 1u) << c.name;
    }
}

// The carriage return stands between the profile number and the line feed; the number must still
// read as 3, with no problem reported.
TEST_F(RuleFileCheckTest, CleanRecordsKeepTheirLinesAcrossMultiLineTextsAndCarriageReturns) {
    std::vector<RuleFileRecord> records =
        Records("\xEF\xBB\xBFReply|||555|AND||line one\nline two|0|||||||||3\r\nHide|||556|AND||||||||||||1\n");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].texts[FIELD_ACTION], u"Reply");  // the byte-order mark is not part of it
    EXPECT_EQ(records[0].profiles, 3u);
    EXPECT_EQ(records[1].line, 3u);
    for (const RuleFileRecord& record : records) {
        EXPECT_TRUE(record.complete);
        EXPECT_EQ(record.problem, u"");
    }
}

TEST_F(RuleFileCheckTest, LoaderSkipsTheByteOrderMarkAndLogsWhatItCannotRead) {
    quilltest::WriteSettingsFile(u"Rules.dat", "\xEF\xBB\xBF" + std::string(kGood) + "Hide|||555|AND|||||||||||||1\n");
    xRule rules;
    // A record with a problem still becomes a rule as long as it is complete. Its sixteen texts
    // end at the sixteenth "|", which leaves "|1" as the profile text, and that gives 0.
    ASSERT_EQ(rules.Count, 2u);
    EXPECT_EQ(rules.Action[0], u"Hide");
    EXPECT_EQ(rules.Profiles[0], 1u);
    EXPECT_EQ(rules.Profiles[1], 0u);  // read as ever, but no longer silently
    EXPECT_EQ(LogContents(), "Rules.dat line 2: 17 \"|\" where 16 are expected\n");
}

// RuleFaults works on texts, a profile set and a profile count alone, so these cases need no
// device or file. With five profiles the usable bits are 0 to 4: the set 16 is bit 4 and passes,
// while 1u << 5 is the first bit outside. Texts left out of the braces are empty.
TEST(RuleFaults, RulesThatCanNeverAct) {
    struct Case {
        RuleFields texts;
        DWORD profiles;
        std::vector<std::u16string> faults;
    } cases[] = {
        {{u"Hide", u"", u"", u"555", u"AND"}, 1, {}},
        {{u"Tone", u"", u"Anna", u"", u"AND", u"", u"a.wav", u"Repat 5 times"}, 16, {}},
        {{u"Whitelist", u"Family", u"", u"", u"NOT"}, 1, {}},
        {{u"Hid", u"", u"", u"555", u"AND"}, 1, {u"unknown action \"Hid\""}},
        {{u"\uFEFFHide", u"", u"", u"555", u"AND"}, 1, {u"unknown action \"\uFEFFHide\""}},
        {{u"Tone", u"", u"", u"555", u"AND", u"", u"a.wav", u"Repeat 5 times"}, 1,
         {u"unknown method \"Repeat 5 times\" for Tone"}},
        {{u"Store", u"", u"", u"555", u"AND", u"", u"SMS/A", u""}, 1, {u"unknown method \"\" for Store"}},
        {{u"Forward", u"", u"", u"555", u"AND", u"", u"+361", u"Original"}, 1,
         {u"unknown method \"Original\" for Forward"}},
        {{u"Encrypt", u"", u"", u"555", u"AND", u"", u"Rot13"}, 1, {u"unknown method \"Rot13\" for Encrypt"}},
        {{u"Reply", u"", u"", u"", u"AND", u"", u"Hi", u"0"}, 1, {u"no criterion"}},
        {{u"Hide", u"Family", u"Anna", u"", u"AND"}, 1, {u"more than one criterion"}},
        {{u"Hide", u"", u"", u"555", u"AND"}, 0, {u"in no profile"}},
        {{u"Hide", u"", u"", u"555", u"AND"}, 1u << 5, {u"in no profile"}},  // only five profiles
        {{u"Hid"}, 0, {u"unknown action \"Hid\"", u"no criterion", u"in no profile"}},
    };
    // The faults are compared as a whole list, so their order counts as well: action or method,
    // then criterion, then profile. An unknown action is reported without a fault for its method.
    for (const Case& c : cases) {
        EXPECT_EQ(RuleFaults(c.texts, c.profiles, 5), c.faults) << platform::ToUtf8(c.texts[FIELD_ACTION]);
    }
}

}  // namespace
