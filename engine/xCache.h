// The contacts cache: which rules of the current profile an incoming message
// matches, decided without touching the contacts at match time.
//
// The cache is a flat table of entries (phone key, text condition, action,
// Store method, rule position), computed in advance from the rules of the
// current profile and every contact: a rule with a Phone yields one entry for
// that number; a rule naming a contact, a category, "All Contact" or
// "All Category" yields one entry for each telephone number of each contact
// it selects. No two entries agree in key, text, mode, action, method and
// rule: a rule reached for one number through several passes or contacts has
// one entry for it, while two rules of one action each have their own, so
// each of them acts. Matching compares keys, and texts only where the keys
// are equal.
//
// The entries are parallel arrays of MAX_CACHE_NUM places allocated once, so
// matching allocates nothing. A hash index beside the arrays finds a duplicate
// in constant time while the cache is built; the entries, their order and
// their owners are exactly those of a plain scan over all entries.
//
// One cache in the engine, used from the engine window's thread only. It
// reads the rule table it was given; after the table is replaced the cache
// must be rebuilt with Refresh(newTable).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/contacts/ContactStore.h"
#include "platform/base/WinTypes.h"
#include "rules/xRule.h"

// Places in the cache; the engine ends when the 10,000th entry is added.
inline constexpr DWORD MAX_CACHE_NUM = 10000;

// Entry modes.
inline constexpr DWORD MODE_AND = 1;  // the message must contain the text
inline constexpr DWORD MODE_NOT = 2;  // the message must not contain it

class xCache {
public:
    // How AddItem looks for an existing equal entry. Both give the same cache;
    // LinearScan is the plain scan of every entry, kept as the reference.
    enum class DuplicateSearch { Index, LinearScan };

    // Empties the cache, then builds it from `rules` (which must outlive the
    // cache or be replaced through Refresh) and the contacts. Contact failures
    // end the program as LoadContacts says.
    explicit xCache(const xRule& rules, DuplicateSearch search = DuplicateSearch::Index);
    ~xCache();
    xCache(const xCache&) = delete;
    xCache& operator=(const xCache&) = delete;

    // Clear, then build again from the rule table, CurrentProfile and the
    // contacts. Returns 0.
    int Refresh();
    // Refresh from a new rule table (after the old one was replaced).
    int Refresh(const xRule& rules);

    // Sets the match flag of every rule with an entry for the sender's phone
    // key (PhoneKey mode 1) whose text condition holds for `text`; clears all
    // others. A missing argument, or a sender without digits, flags nothing.
    // Returns 0.
    int Match(std::optional<std::u16string_view> sender, std::optional<std::u16string_view> text);

    // The rule position of the first entry (in entry order) for the sender's
    // key with exactly `action`, and `method` unless that is empty, whose text
    // condition holds; NO_RULE when none does or an argument is missing.
    DWORD FindRule(std::optional<std::u16string_view> sender, std::optional<std::u16string_view> text,
                   std::optional<std::u16string_view> action,
                   std::optional<std::u16string_view> method) const;

    // Empties every entry and every match flag. Returns 0.
    int Clear();

    // Adds the entry (PhoneKey(number, 0), text, MODE_AND when `op` is exactly
    // "AND" else MODE_NOT, action, method, rule) unless the number is empty or
    // an equal entry exists (exact comparison, the rule included). The
    // 10,000th entry ends the program with "MAX_CACHE_NUM exeed!" at
    // "xCache::AddItem". Returns 0.
    int AddItem(std::u16string_view number, std::u16string_view text, std::u16string_view op,
                std::u16string_view action, std::u16string_view method, DWORD rule);

    // Adds the entries that the contacts yield for the current profile's rules,
    // reading every contact through the contacts object model. Failures end
    // the program at "xCache::LoadContacts" with "CoCreateInstance failed.",
    // "Logon failed.", "GetDefaultFolder failed.", "get_Items failed.",
    // "get_Count failed.", "pItemCol failed." (a contact's Item) or
    // "GetProps failed." (a contact's properties). Returns 0.
    int LoadContacts();

    // The phone key of an address (foundation/PhoneKey.h).
    static std::uint64_t PhoneKey(std::u16string_view address, int mode);

    // The entries, 0 to Count() - 1, in the order they were added.
    DWORD Count() const { return count_; }
    std::uint64_t Number(DWORD entry) const;
    const std::u16string& Text(DWORD entry) const;
    DWORD Mode(DWORD entry) const;
    const std::u16string& Action(DWORD entry) const;
    const std::u16string& Method(DWORD entry) const;
    DWORD Rule(DWORD entry) const;

    // 1 when the last Match selected the rule at `position`, else 0.
    DWORD MatchFlag(DWORD position) const;

    const xRule& Rules() const { return *rules_; }

private:
    struct Block;

    void Build();
    int LoadContacts(DWORD profile);
    // Whether the rule at `position` belongs to profile `profile`.
    bool TakesPart(DWORD position, DWORD profile) const;
    // The entry method of the rule at `position`: Details2 for a Store rule.
    std::u16string_view RuleMethod(DWORD position) const;
    struct ContactRules;
    struct ContactNumbers;
    // The taking-part rules of each contact pass, in position order.
    ContactRules SelectContactRules(DWORD profile) const;
    // The three passes for one contact; `name` is a buffer for its name.
    void AddContactEntries(const platform::ContactRecord& contact, const ContactRules& passes,
                           std::u16string& name);
    void AddContactNumbers(ContactNumbers& numbers, const ContactRules& passes, DWORD rule);
    // AddItem after the phone key, mode and condition hash are known.
    void AddEntry(std::uint64_t key, std::u16string_view text, DWORD mode, std::u16string_view action,
                  std::u16string_view method, std::uint64_t conditionHash, DWORD rule);
    bool TextConditionHolds(DWORD entry, std::u16string_view text) const;
    // The existing entry equal to the given one, or MAX_CACHE_NUM.
    DWORD FindEntry(std::uint64_t key, std::u16string_view text, DWORD mode, std::u16string_view action,
                    std::u16string_view method, DWORD rule, std::uint64_t hash) const;

    const xRule* rules_;
    DuplicateSearch search_;
    DWORD count_ = 0;
    std::unique_ptr<Block> block_;
};
