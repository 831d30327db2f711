// quillphone contacts import of a file imported before, or of one that
// repeats a card, adds no contact twice.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/PhoneFixture.h"

namespace quilltest {
namespace {

TEST_F(PhoneTest, ContactsImportedAgainAreNotAddedTwice) {
    std::filesystem::path cards = device_.Root() / "friends.vcf";
    std::ofstream(cards) << "BEGIN:VCARD\nVERSION:3.0\nN:Smith;Anna\nTEL;TYPE=cell:+3630111\nEND:VCARD\n"
                            "BEGIN:VCARD\nVERSION:3.0\nN:Kovacs;Bela\nTEL;TYPE=cell:+3630222\nEND:VCARD\n"
                            "BEGIN:VCARD\nVERSION:3.0\nN:Smith;Anna\nTEL;TYPE=cell:+3630111\nEND:VCARD\n";
    ToolResult first = RunQuillphone({"contacts", "import", cards.string()});
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.out, "imported 2 contacts, 0 problems, 1 already there\n");
    ToolResult again = RunQuillphone({"contacts", "import", cards.string(), "--json"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NE(again.out.find("\"imported\": []"), std::string::npos) << again.out;
    EXPECT_NE(again.out.find("\"already_there\": 3"), std::string::npos) << again.out;
    // A card that differs (a new number) is another contact.
    std::ofstream(cards, std::ios::app) << "BEGIN:VCARD\nVERSION:3.0\nN:Smith;Anna\nTEL;TYPE=cell:+3630999\nEND:VCARD\n";
    EXPECT_EQ(RunQuillphone({"contacts", "import", cards.string()}).out,
              "imported 1 contacts, 0 problems, 3 already there\n");
    std::vector<JsonObject> contacts = PhoneArray({"contacts", "list"});
    EXPECT_EQ(Field(contacts, "mobile_telephone_number"),
              (std::vector<std::string>{"+3630111", "+3630222", "+3630999"}));
}

}  // namespace
}  // namespace quilltest
