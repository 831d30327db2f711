/*
 * Checks which rules a message's sender and text match, from the two helpers up to the whole
 * cache. PhoneKey reduces an address to a number and ContainsText searches without regard to
 * letter case; both are tested on their own first. The other tests build an xCache from the rule
 * table and the contact store, which turns rules into entries of number, text condition and rule
 * position, and then ask it with Match or FindRule. The cache is a snapshot: later changes to
 * contacts or to the current profile count only after Refresh.
 */
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "engine/ContainsText.h"
#include "engine/tests/CacheFixture.h"
#include "engine/xCache.h"
#include "foundation/Settings.h"
#include "testsupport/ContactReadFailures.h"

namespace {

using platform::ContactProperty;
using Positions = std::vector<DWORD>;

// The key is the number that the ASCII digits spell, so leading zeros vanish and an address
// without digits gives 0. Mode 1 looks only between the angle brackets when the address ends with
// one, as 7 in x 7 <2> is dropped and the key is 2. Nineteen digits are the most that fit a 64-bit
// key whatever their values, which is why further digits are ignored.
TEST(PhoneKey, KeepsDigitsOnly) {
    struct Case {
        std::u16string_view address;
        int mode;
        std::uint64_t key;
    } cases[] = {
        {u"+36 (30) 123-45-67", 0, 36301234567ull},
        {u"36301234567", 1, 36301234567ull},
        {u"Feri <+36 30 123 4567>", 1, 36301234567ull},
        {u"Feri 2 <+36 30 123 4567>", 0, 236301234567ull},  // mode 0 keeps the name's digits
        {u"Feri 2 <+36 30 123 4567>", 1, 36301234567ull},
        {u"a <1> b <2> c", 1, 12},                          // does not end with ">"
        {u"x 7 <2>", 1, 2},
        {u"7 2>", 1, 72},                                   // no "<": the whole address
        {u"06 30 123 4567", 0, 6301234567ull},              // a leading 0 is no country code
        {u"Bank", 1, 0},
        {u"", 0, 0},
        {u"0000", 0, 0},
        {u"1234567890123456789", 0, 1234567890123456789ull},
        {u"00012345678901234567899999", 0, 1234567890123456789ull},  // first nineteen significant digits
        {u"\uFF11\uFF12", 0, 0},                            // only ASCII digits count
    };
    for (const Case& c : cases) {
        EXPECT_EQ(xCache::PhoneKey(c.address, c.mode), c.key) << std::string(c.address.begin(), c.address.end());
    }
}

// Covers case folding over several scripts and the edges of the search: an empty pattern, a
// pattern longer than the text, and a match that needs a restart after a partial one, as aab in
// aaab.
TEST(ContainsText, IgnoresLetterCaseOfAccentedLettersToo) {
    // U+1F600 is stored as the units D83D DE00. The second unit alone must not be found inside the
    // pair.
    const std::u16string lowHalf(1, static_cast<char16_t>(0xDE00));  // the second half of U+1F600
    struct Case {
        std::u16string_view text;
        std::u16string_view pattern;
        bool result;
    } cases[] = {
        {u"say HELLO", u"hello", true},
        {u"hello", u"HELLO", true},
        {u"hell", u"hello", false},
        {u"az ÁRVÍZTŰRŐ tükör", u"árvíztűrő", true},
        {u"ÖÜÓŐÚÉÁŰÍ", u"öüóőúéáűí", true},
        {u"arvizturo", u"árvíztűrő", false},
        {u"ПРИВЕТ", u"привет", true},
        {u"ΚΑΛΗΜΕΡΑ", u"καλημερα", true},
        {u"ŁÓDŹ", u"łódź", true},
        {u"Homework", u"work", true},
        {u"abc", u"", false},  // an empty pattern is in no text but the empty one
        {u"", u"", true},
        {u"", u"a", false},
        {u"aaab", u"aab", true},
        {u"a\u00D7b", u"a\u00F7b", false},  // × and ÷ are no letter pair
        // Every script the C library gives case to.
        {u"\u0130STANBUL", u"istanbul", true},        // U+0130 folds to i
        {u"ΆΈΉΊΌΎΏ", u"άέήίόύώ", true},              // accented Greek capitals
        {u"ΪΫ", u"ϊϋ", true},
        {u"ԱՐԵՎ", u"արեվ", true},                      // Armenian
        {u"ႠႡ", u"ⴀⴁ", true},                          // Georgian
        {u"GROẞ", u"groß", true},                      // capital sharp s
        {u"x\U00010400y", u"\U00010428", true},        // Deseret, outside the basic plane
        {u"\U00010400", u"\U00010401", false},
        {u"\U0001F600", lowHalf, false},                // no match inside a surrogate pair
        {u"Ǆ", u"ǆ", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ContainsText(c.text, c.pattern), c.result)
            << std::string(c.text.begin(), c.text.end()) << " / " << std::string(c.pattern.begin(), c.pattern.end());
    }
    // Both strings list the same letters in the same order, so the index of a capital in the first
    // one picks its small letter from the second.
    for (char16_t upper : std::u16string_view(u"ÁÉÍÓÖŐÚÜŰ")) {
        EXPECT_EQ(LowerChar(upper), std::u16string_view(u"áéíóöőúüű")[std::u16string_view(u"ÁÉÍÓÖŐÚÜŰ").find(upper)]);
    }
}

// Gives the tests sixteen rules and four contacts. The tests name rules by position, so a new rule
// belongs at the end of the table; inserting one earlier would shift the expected numbers.
class MatchTest : public quilltest::CacheTest {
protected:
    void SetUp() override {
        // This creates the empty rule table, which the AddRule calls below write to.
        CacheTest::SetUp();
        // The fields are action, category, contact name, phone, operator, text and then the
        // options of the action. The spelling of the phone differs between rules 0, 1 and 2, but
        // the digits give one key, 36301234567.
        AddRule({u"Hide", u"", u"", u"+36 (30) 123-45-67", u"AND"});                                  // 0
        AddRule({u"Reply", u"", u"", u"+36 30 1234567", u"AND", u"hello", u"Hi", u"30"});             // 1
        // With NOT the rule holds when the text lacks the word, so it is the counterpart of rule 1
        // for the same sender.
        AddRule({u"Store", u"", u"", u"36301234567", u"NOT", u"Hello", u"SMS/Inbox/x", u"Move after read"});  // 2
        AddRule({u"Tone", u"", u"Anna Kovács", u"", u"AND", u"", u"\\Windows\\a.wav", u"Play once"});   // 3
        // A category criterion is searched for within the contact's categories, ignoring case:
        // work fits both Work and Homework.
        AddRule({u"Export", u"work", u"", u"", u"AND"});                                              // 4
        AddRule({u"Backup", u"All Category", u"", u"", u"AND"});                                      // 5
        AddRule({u"Forward", u"", u"All Contact", u"", u"AND", u"", u"+3611", u"Custom text", u"fyi"});  // 6
        // The last argument is a bit set, so 2 stands for profile 1, while the default 1 stands
        // for profile 0.
        AddRule({u"Hide", u"", u"", u"+36 30 1234567", u"AND"}, 2);                                   // 7: profile 1 only
        AddRule({u"Tone", u"", u"Anna Kovács", u"", u"AND", u"", u"\\Windows\\b.wav", u"Play once"});   // 8: as 3, to another file
        // The key is 6301234567, which differs from 36301234567, so this rule and rule 0 never
        // match the same sender.
        AddRule({u"Whitelist", u"", u"", u"06 30 123 4567", u"AND"});                                 // 9
        AddRule({u"Encrypt", u"", u"dr. Árpád Ő", u"", u"AND", u"", u"Reverse words"});                // 10
        AddRule({u"Reply", u"", u"", u"555", u"AND", u"ÁRVÍZTŰRŐ", u"ok", u"0"});                      // 11
        AddRule({u"Blacklist", u"", u"", u"+36 30 111 1111", u"AND"});                                // 12
        // Without category, name or phone there is no number to make an entry from, so this rule
        // is in none of the expected results.
        AddRule({u"Hide"});                                                                           // 13: no criterion
        AddRule({u"Hide", u"", u"", u"+36 30 999", u"AND"}, 0);                                       // 14: no profile
        AddRule({u"Hide", u"", u"", u"777", u"NOT", u"x"}, 2);                                        // 15: profile 1 only

        AddContact(u"", u"Anna", u"Kovács", u"Family, Work",
                   {{ContactProperty::MobileTelephoneNumber, u"+36 30 111 1111"},
                    {ContactProperty::HomeTelephoneNumber, u"06 1 222 2222"},
                    {ContactProperty::RadioTelephoneNumber, u"+36 30 555 5555"}});
        AddContact(u"", u"Béla", u"", u"Homework", {{ContactProperty::Business2TelephoneNumber, u"+36 30 333 3333"}});
        // Having no category, this contact is left out even by All Category and is reached by All
        // Contact alone.
        AddContact(u"", u"Csaba", u"", u"", {{ContactProperty::CarTelephoneNumber, u"+36-30-444-4444"}});
        // A rule's contact name is compared with title, first and last name together, here dr.
        // Árpád Ő, as rule 10 spells it.
        AddContact(u"dr.", u"Árpád", u"Ő", u"", {{ContactProperty::PagerNumber, u"+36 20 777 7777"}});
    }
};

// One cache serves the whole table of cases, so a flag that Match left standing from an earlier
// case would show up as an extra position in a later one.
TEST_F(MatchTest, TableOfSendersAndTexts) {
    xCache cache(*rules_);
    struct Case {
        std::u16string_view sender;
        std::u16string_view text;
        Positions matched;
    } cases[] = {
        {u"+36301234567", u"hi there", {0, 2}},               // NOT hello holds
        {u"Feri <+36 30 123 4567>", u"HELLO world", {0, 1}},  // AND hello in any case
        {u"36301234567", u"say HeLLo", {0, 1}},
        {u"06301234567", u"x", {9}},                          // a leading 0 is not +36
        {u"+36 30 111 1111", u"x", {3, 4, 5, 6, 8, 12}},     // contact, category, All Category, All Contact, phone
        {u"0612222222", u"", {3, 4, 5, 6, 8}},                // another of the contact's numbers
        {u"Anna <36305555555>", u"x", {3, 4, 5, 6, 8}},
        {u"+36303333333", u"x", {4, 5, 6}},                   // Homework contains work
        {u"+36304444444", u"x", {6}},                         // no category: only All Contact
        {u"+36207777777", u"x", {6, 10}},                     // name from title, first and last name
        {u"555", u"az árvíztűrő tükör", {11}},
        {u"555", u"arvizturo", {}},
        {u"Bank", u"hello", {}},
        {u"+3630999", u"x", {}},                              // rule in no profile
        {u"+36301234560", u"x", {}},
        {u"", u"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Matched(cache, c.sender, c.text), c.matched) << std::string(c.sender.begin(), c.sender.end());
    }
    // A missing sender or text matches nothing. That differs from an empty text, which the table
    // above shows to match rules without a text condition; rule 0 has none and still stays
    // unflagged in the second check.
    EXPECT_EQ(Matched(cache, std::nullopt, u"x"), Positions{});
    EXPECT_EQ(Matched(cache, u"+36301234567", std::nullopt), Positions{});
}

// Walks the entries themselves instead of matching. A number may occur under several rules, but a
// pair of number and rule may occur once.
TEST_F(MatchTest, EveryRuleHasItsOwnEntriesAndOneEntryPerNumber) {
    xCache cache(*rules_);
    std::set<std::pair<std::uint64_t, DWORD>> numberAndRule;
    DWORD toneEntries[2] = {0, 0};
    for (DWORD entry = 0; entry < cache.Count(); ++entry) {
        EXPECT_TRUE(numberAndRule.emplace(cache.Number(entry), cache.Rule(entry)).second) << "entry " << entry;
        if (cache.Action(entry) != u"Tone") continue;
        // Rules 3 and 8 are the Tone rules of the current profile. They name the same contact and
        // differ in the sound file, so their entries must not be merged.
        ASSERT_TRUE(cache.Rule(entry) == 3u || cache.Rule(entry) == 8u);
        ++toneEntries[cache.Rule(entry) == 3u ? 0 : 1];
    }
    EXPECT_EQ(toneEntries[0], 3u);  // Anna's three numbers, once each, for each Tone rule
    EXPECT_EQ(toneEntries[1], 3u);
    // Phone entries come first, then contact entries in pass order.
    EXPECT_EQ(cache.Rule(0), 0u);
    EXPECT_EQ(cache.Number(0), 36301234567ull);
    // The phone rules come in position order, so entries 0, 1 and 2 belong to rules 0, 1 and 2,
    // and entry 2 carries the NOT and the method of the Store rule.
    EXPECT_EQ(cache.Mode(2), MODE_NOT);
    EXPECT_EQ(cache.Method(2), u"Move after read");
    // Rule 1 is a Reply rule whose second option is 30; that option does not become the method of
    // its entry.
    EXPECT_EQ(cache.Method(1), u"");
}

TEST_F(MatchTest, RulesOfOneActionAllMatch) {
    // The table is replaced before a cache is built on it, so no cache refers to the old one. The
    // contacts of SetUp stay in the store.
    rules_ = std::make_unique<xRule>();  // a table of its own
    AddRule({u"Forward", u"", u"", u"100", u"AND", u"", u"+3611", u"Original message"});               // 0
    AddRule({u"Forward", u"", u"", u"+1 00", u"AND", u"", u"+3622", u"Original message"});             // 1
    AddRule({u"Store", u"", u"", u"100", u"AND", u"", u"SMS/A", u"Immediately after receive"});        // 2
    AddRule({u"Store", u"", u"", u"100", u"AND", u"", u"SMS/A", u"Immediately after receive"});        // 3: the same
    AddRule({u"Reply", u"", u"", u"36301111111", u"AND", u"", u"Hi", u"0"});                          // 4: by phone
    AddRule({u"Reply", u"Family", u"Anna Kovács", u"", u"AND", u"", u"Hi", u"0"});                     // 5: two passes
    xCache cache(*rules_);
    // Rules 2 and 3 are equal in every field, yet both are flagged, because the rule position is
    // part of what tells entries apart.
    EXPECT_EQ(Matched(cache, u"100", u"x"), (Positions{0, 1, 2, 3}));
    // The number is rule 4's phone and also Anna's mobile number, so rule 5 matches through the
    // contact.
    EXPECT_EQ(Matched(cache, u"+36 30 111 1111", u"x"), (Positions{4, 5}));
    EXPECT_EQ(Matched(cache, u"0612222222", u"x"), Positions{5});
    DWORD entriesOfRule5 = 0;
    for (DWORD entry = 0; entry < cache.Count(); ++entry) entriesOfRule5 += cache.Rule(entry) == 5u ? 1 : 0;
    EXPECT_EQ(entriesOfRule5, 3u);  // reached by name and by category, one entry per number
}

TEST_F(MatchTest, AnotherProfileTakesEffectOnRefresh) {
    xCache cache(*rules_);
    EXPECT_EQ(Matched(cache, u"+36301234567", u"x"), (Positions{0, 2}));
    // Changing the setting alone leaves the built entries as they are; the next check relies on
    // that.
    SetRegistryNum(u"CurrentProfile", 1);
    EXPECT_EQ(Matched(cache, u"+36301234567", u"x"), (Positions{0, 2}));  // until the rebuild
    cache.Refresh();
    EXPECT_EQ(Matched(cache, u"+36301234567", u"x"), Positions{7});
    EXPECT_EQ(Matched(cache, u"777", u"y"), Positions{15});
    // The rules that reach Anna's number belong to profile 0 only, so nothing is left for it here.
    EXPECT_EQ(Matched(cache, u"+36 30 111 1111", u"x"), Positions{});
    // The profiles of a rule are a 32-bit set, which has no place for profile 40, so the rebuild
    // must leave the cache empty.
    SetRegistryNum(u"CurrentProfile", 40);  // no rule has such a bit
    cache.Refresh();
    EXPECT_EQ(cache.Count(), 0u);
}

TEST_F(MatchTest, ContactChangesTakeEffectOnRefresh) {
    xCache cache(*rules_);
    CEOID oid = AddContact(u"", u"Dóra", u"", u"WORK", {{ContactProperty::HomeFaxNumber, u"+36 1 888"}});
    EXPECT_EQ(Matched(cache, u"+361888", u"x"), Positions{});
    cache.Refresh();
    // The new contact has the category WORK, which fits rule 4 despite the case, then All Category
    // and All Contact.
    EXPECT_EQ(Matched(cache, u"+361888", u"x"), (Positions{4, 5, 6}));
    ASSERT_EQ(platform::RemoveContact(oid), S_OK);
    cache.Refresh();
    EXPECT_EQ(Matched(cache, u"+361888", u"x"), Positions{});
}

TEST_F(MatchTest, FindRuleGivesTheFirstEntryOfAnActionAndMethod) {
    rules_ = std::make_unique<xRule>();  // a table of its own
    AddRule({u"Store", u"", u"", u"100", u"AND", u"", u"SMS/A", u"Move after read"});  // 0
    AddRule({u"Store", u"", u"", u"100", u"NOT", u"spam", u"SMS/B", u"Move after send"});  // 1
    AddRule({u"Hide", u"", u"", u"100", u"AND", u"secret"});                            // 2
    AddRule({u"Store", u"", u"Csaba", u"", u"AND", u"", u"SMS/C", u"Immediately after receive"});  // 3
    xCache cache(*rules_);
    // An empty method accepts an entry of whatever method: the first case finds rule 0 although
    // its method is Move after read. A method that is given must agree, so the second case passes
    // over rule 0 and finds rule 1.
    struct Case {
        std::u16string_view sender, text, action, method;
        DWORD rule;
    } cases[] = {
        {u"100", u"hi", u"Store", u"", 0},
        {u"x <100>", u"hi", u"Store", u"Move after send", 1},
        {u"100", u"more SPAM", u"Store", u"Move after send", NO_RULE},  // its text condition fails
        {u"100", u"a secret", u"Hide", u"", 2},
        {u"100", u"x", u"Hide", u"", NO_RULE},
        {u"100", u"hi", u"store", u"", NO_RULE},                       // actions compare exactly
        {u"+36304444444", u"", u"Store", u"Immediately after receive", 3},
        {u"Bank", u"hi", u"Store", u"", NO_RULE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cache.FindRule(c.sender, c.text, c.action, c.method), c.rule)
            << std::string(c.action.begin(), c.action.end()) << " " << std::string(c.text.begin(), c.text.end());
    }
    EXPECT_EQ(cache.FindRule(std::nullopt, u"hi", u"Store", u""), NO_RULE);
    // A missing method is not the same as an empty one: it finds nothing, while the empty one
    // finds rule 0 for this sender and text.
    EXPECT_EQ(cache.FindRule(u"100", u"hi", u"Store", std::nullopt), NO_RULE);
}

TEST_F(MatchTest, ContactReadFailuresEndTheEngine) {
    xCache cache(*rules_);
    // The cache is complete before the helper gets the callback, so the failures strike a rebuild
    // and not the constructor.
    quilltest::ExpectEveryContactReadFailureEnds([&] { cache.Refresh(); }, "xCache::LoadContacts");
}

}  // namespace
