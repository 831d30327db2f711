// Matching through the mailbox, and the cache rebuilds: after a rules change
// and a profile change ("CACHE_REFRESH"), and after a contact change (no
// request at all).
#include <gtest/gtest.h>

#include "foundation/Settings.h"
#include "platform/contacts/ContactStore.h"
#include "tests/EngineFixture.h"

namespace quilltest {
namespace {

// Checks which rule rows a running engine answers for a sender and text, and when a change in its
// sources reaches those answers. Each test writes the rules before starting the engine, which
// reads them at start, then queries through MatchRows. Rule file and profile changes show only
// after CACHE_REFRESH, while contact changes arrive on their own, so that test polls.
class EngineMatchTest : public EngineTest {};

const TestRule kReplyRule{{u"Reply", u"", u"", u"+36 (30) 123-4567", u"AND", u"", u"I am driving", u"30"}, 1};
// The NOT condition makes this rule match only texts without "urgent", whatever the case: "see
// you" matches, "URGENT call me" does not.
const TestRule kHideRule{{u"Hide", u"", u"", u"36301234567", u"NOT", u"urgent"}, 1};

TEST_F(EngineMatchTest, MatchAnswersTheRuleRowsInPositionOrder) {
    WriteRules({kReplyRule, kHideRule});
    StartEngineProcess();
    // The rule's "+36 (30) 123-4567" and the sender's "Anna <36301234567>" meet as the same
    // digits, so punctuation and the display name don't count.
    EXPECT_EQ(MatchRows(u"Anna <36301234567>", u"see you"),
              (std::vector<std::u16string>{u"Reply|I am driving|30|||||||||", u"Hide|||||||||||"}));
    EXPECT_EQ(MatchRows(u"36301234567", u"URGENT call me"),
              (std::vector<std::u16string>{u"Reply|I am driving|30|||||||||"}));
    EXPECT_TRUE(MatchRows(u"no digits here", u"see you").empty());
    // The 06 prefix is not treated as equal to 36, so neither rule matches.
    EXPECT_TRUE(MatchRows(u"06301234567", u"see you").empty());
}

TEST_F(EngineMatchTest, CacheRefreshPicksUpNewRulesAndTheCurrentProfile) {
    WriteRules({kReplyRule});
    StartEngineProcess();
    ASSERT_EQ(MatchRows(u"36301234567", u"hi").size(), 1u);

    // The file changes; the engine keeps its table until told.
    WriteRules({kHideRule, {{u"Tone", u"", u"", u"555", u"AND", u"", u"\\ring.wav", u"Play once"}, 2}});
    EXPECT_EQ(MatchRows(u"36301234567", u"hi"), (std::vector<std::u16string>{u"Reply|I am driving|30|||||||||"}));
    Control(u"CACHE_REFRESH");
    EXPECT_EQ(MatchRows(u"36301234567", u"hi"), (std::vector<std::u16string>{u"Hide|||||||||||"}));
    // The refresh has read the Tone rule too, but its profiles value of 2 keeps it out until
    // CurrentProfile is 1.
    EXPECT_TRUE(MatchRows(u"555", u"hi").empty());

    // Profile 1 holds only the Tone rule.
    SetRegistryNum(u"CurrentProfile", 1);
    // Still the Hide row: the new profile number alone does not touch the cache.
    EXPECT_EQ(MatchRows(u"36301234567", u"hi").size(), 1u);
    Control(u"CACHE_REFRESH");
    EXPECT_TRUE(MatchRows(u"36301234567", u"hi").empty());
    EXPECT_EQ(MatchRows(u"555", u"hi"), (std::vector<std::u16string>{u"Tone|\\ring.wav|Play once|||||||||"}));
}

TEST_F(EngineMatchTest, ContactChangesRebuildTheCacheWithoutARequest) {
    WriteRules({{{u"Blacklist", u"", u"Dr Eve Stone", u"", u"AND", u""}, 1}});
    StartEngineProcess();
    // The rule names a contact instead of a number, so nothing can match until that contact
    // exists.
    EXPECT_TRUE(MatchRows(u"4477", u"hi").empty());

    platform::ContactRecord eve;
    eve[platform::ContactProperty::Title] = u"Dr";
    eve[platform::ContactProperty::FirstName] = u"Eve";
    eve[platform::ContactProperty::LastName] = u"Stone";
    eve[platform::ContactProperty::CarTelephoneNumber] = u"44 77";
    CEOID oid = 0;
    ASSERT_EQ(platform::AddContact(eve, &oid), S_OK);
    EXPECT_TRUE(WaitUntil([&] { return MatchRows(u"4477", u"hi").size() == 1; }));

    eve[platform::ContactProperty::CarTelephoneNumber] = u"";
    eve[platform::ContactProperty::PagerNumber] = u"8899";
    ASSERT_EQ(platform::ChangeContact(oid, eve), S_OK);
    EXPECT_TRUE(WaitUntil([&] { return MatchRows(u"8899", u"hi").size() == 1; }));
    // No second wait is needed, because the match on 8899 shows that the rebuild has already
    // replaced the old number.
    EXPECT_TRUE(MatchRows(u"4477", u"hi").empty());

    ASSERT_EQ(platform::RemoveContact(oid), S_OK);
    EXPECT_TRUE(WaitUntil([&] { return MatchRows(u"8899", u"hi").empty(); }));
}

}  // namespace
}  // namespace quilltest
