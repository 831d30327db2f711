// The duplicate index of AddItem against the plain scan of every entry, on
// random sequences of additions that hit duplicates often.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <tuple>

#include "engine/tests/CacheFixture.h"

namespace {

class DuplicateIndexTest : public quilltest::CacheTest {};

// Feeds the same additions to two caches that differ only in how they look for duplicates. The set
// of distinct items is a third count, so a mistake that both searches share shows up as well.
TEST_F(DuplicateIndexTest, IndexGivesTheSameEntriesAsTheLinearScan) {
    // Several spellings share one key: 123, +1 23, 0123 and Bob <123> come to 123 under PhoneKey
    // mode 0. The last number has 21 digits, of which the key keeps the first nineteen.
    const std::u16string_view numbers[] = {u"", u"123", u"+1 23", u"0123", u"1234", u"Bob <123>", u"9", u"99",
                                           u"123456789012345678901"};
    const std::u16string_view texts[] = {u"", u"a", u"A", u"ab", u"b", u"árvíz"};
    // Only the exact AND gives MODE_AND here; NOT, and and the empty operator are expected to be
    // stored alike as MODE_NOT, so they can be duplicates of one another.
    const std::u16string_view operators[] = {u"AND", u"NOT", u"and", u""};
    const std::u16string_view actions[] = {u"Hide", u"Store", u"Tone"};
    const std::u16string_view methods[] = {u"", u"Move after read", u"Move after send"};

    xCache indexed(*rules_, xCache::DuplicateSearch::Index);
    xCache scanned(*rules_, xCache::DuplicateSearch::LinearScan);
    std::mt19937 random(20261218);
    auto pick = [&random](const auto& options) {
        return options[std::uniform_int_distribution<std::size_t>(0, std::size(options) - 1)(random)];
    };
    for (int round = 0; round < 20; ++round) {
        // The caches live through the rounds, so Clear must also drop what the index remembers. A
        // key left over would swallow a new entry of the next round.
        indexed.Clear();
        scanned.Clear();
        std::set<std::tuple<std::uint64_t, std::u16string, DWORD, std::u16string, std::u16string, DWORD>> distinct;
        int additions = std::uniform_int_distribution<int>(1, 3000)(random);
        for (int i = 0; i < additions; ++i) {
            std::u16string number(pick(numbers));
            // The extra digit can turn one choice into another, as 9 followed by 9 gives 99, or
            // make an empty number a real one.
            if (random() % 4 == 0) number += std::u16string(1, static_cast<char16_t>(u'0' + random() % 10));
            std::u16string_view text = pick(texts), op = pick(operators), action = pick(actions),
                                method = pick(methods);
            DWORD rule = static_cast<DWORD>(random() % 3);  // few rules, so duplicates stay frequent
            indexed.AddItem(number, text, op, action, method, rule);
            scanned.AddItem(number, text, op, action, method, rule);
            // An empty number is expected to add no entry, so it stays out of the set.
            if (!number.empty()) {
                distinct.emplace(xCache::PhoneKey(number, 0), text, op == u"AND" ? MODE_AND : MODE_NOT, action, method,
                                 rule);
            }
        }
        ASSERT_EQ(indexed.Count(), scanned.Count());
        ASSERT_EQ(indexed.Count(), distinct.size());
        // Comparing by position requires the same order of entries, not just the same contents.
        for (DWORD entry = 0; entry < indexed.Count(); ++entry) {
            ASSERT_EQ(indexed.Number(entry), scanned.Number(entry));
            ASSERT_EQ(indexed.Text(entry), scanned.Text(entry));
            ASSERT_EQ(indexed.Mode(entry), scanned.Mode(entry));
            ASSERT_EQ(indexed.Action(entry), scanned.Action(entry));
            ASSERT_EQ(indexed.Method(entry), scanned.Method(entry));
            ASSERT_EQ(indexed.Rule(entry), scanned.Rule(entry));
        }
    }
}

TEST_F(DuplicateIndexTest, TheTenThousandthEntryEndsTheEngine) {
    xCache cache(*rules_);
    for (DWORD i = 1; i < MAX_CACHE_NUM; ++i) {
        std::string digits = std::to_string(i);
        cache.AddItem(std::u16string(digits.begin(), digits.end()), u"", u"AND", u"Hide", u"", 0);
    }
    EXPECT_EQ(cache.Count(), MAX_CACHE_NUM - 1);
    cache.AddItem(u"1", u"", u"AND", u"Hide", u"", 0);  // a duplicate adds nothing
    EXPECT_EQ(cache.Count(), MAX_CACHE_NUM - 1);
    EXPECT_FATAL_ERROR(cache.AddItem(u"10000", u"", u"AND", u"Hide", u"", 0), "MAX_CACHE_NUM exeed!",
                       "xCache::AddItem");
    // Number 1 was in the table before Clear, so the count of 1 below shows that it is no longer
    // taken for a duplicate.
    cache.Clear();
    EXPECT_EQ(cache.Count(), 0u);
    cache.AddItem(u"1", u"", u"AND", u"Hide", u"", 0);
    EXPECT_EQ(cache.Count(), 1u);
}

}  // namespace
