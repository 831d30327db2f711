/*
 * Turns the rules that take part in the current profile into a flat list of entries, each a phone
 * key with a text condition, action, method and rule position, and looks senders up in it. Build
 * adds the rules' own numbers first, then those of the contacts the rules pick; both go through
 * AddEntry, which skips duplicates and guards the limit. Match and FindRule scan the entries in
 * that order. The cache points to the caller's rules, which must outlive its use of them, and a
 * changed rule or profile takes effect at the next Refresh.
 */
#include "engine/xCache.h"

#include <array>

#include "engine/ContainsText.h"
#include "foundation/FatalError.h"
#include "foundation/PhoneKey.h"
#include "foundation/RuleVocabulary.h"
#include "foundation/Settings.h"
#include "platform/contacts/PocketOutlook.h"
#include "rules/ContactName.h"
#include "rules/ContactWalk.h"

namespace {

// Slots of the duplicate index: a power of two with room to spare for
// MAX_CACHE_NUM entries, so probe runs stay short.
constexpr std::uint32_t kIndexSlots = 16384;
// Can't be mistaken for an entry number, since those stay below MAX_CACHE_NUM.
constexpr std::uint32_t kEmptySlot = 0xFFFFFFFF;
// Keeps the index less than two thirds full. The probe loops in FindEntry and AddEntry stop at a
// free slot, so one must exist.
static_assert(kIndexSlots > MAX_CACHE_NUM * 3 / 2);

// The 64-bit FNV-1a constants.
constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

// FNV-1a taken per UTF-16 unit instead of per byte. The separator 0x10000 is one above the largest
// char16_t, so no character can pass for it.
std::uint64_t HashUnits(std::uint64_t hash, std::u16string_view text) {
    for (char16_t c : text) {
        hash ^= c;
        hash *= kFnvPrime;
    }
    // A separator keeps ("ab", "c") and ("a", "bc") apart.
    hash ^= 0x10000;
    return hash * kFnvPrime;
}

// The hash of an entry's rule, texts and mode: the same for every number that
// one rule adds, so the rule's share is worked out once.
std::uint64_t ConditionHash(std::u16string_view text, DWORD mode, std::u16string_view action,
                            std::u16string_view method, DWORD rule) {
    std::uint64_t hash = (kFnvOffset ^ mode) * kFnvPrime;
    hash = (hash ^ rule) * kFnvPrime;
    hash = HashUnits(hash, text);
    hash = HashUnits(hash, action);
    return HashUnits(hash, method);
}

std::uint64_t EntryHash(std::uint64_t key, std::uint64_t conditionHash) {
    std::uint64_t hash = (conditionHash ^ key) * kFnvPrime;
    // Multiplying carries bits upward only, so the key's high half is folded down here; otherwise
    // it would have no part in the low bits.
    hash ^= key >> 32;
    hash *= kFnvPrime;
    // The slot is taken from the low 14 bits, so the well-mixed high bits are brought down once
    // more.
    return hash ^ (hash >> 29);
}

// Anything but an exact "AND", an empty operator included, gives MODE_NOT.
DWORD ModeOf(std::u16string_view op) { return op == u"AND" ? MODE_AND : MODE_NOT; }

}  // namespace

// The fixed block of the cache: the entry arrays, the match flags and the
// duplicate index, allocated once with the cache.
struct xCache::Block {
    // Place i of number, text, mode, action, method and rule together makes entry i. Keeping the
    // keys in an array of their own lets Match scan them without touching the texts.
    std::array<std::uint64_t, MAX_CACHE_NUM> number{};
    std::array<std::u16string, MAX_CACHE_NUM> text;
    std::array<DWORD, MAX_CACHE_NUM> mode{};
    std::array<std::u16string, MAX_CACHE_NUM> action;
    std::array<std::u16string, MAX_CACHE_NUM> method;
    std::array<DWORD, MAX_CACHE_NUM> rule{};
    // Indexed by rule position, not by entry.
    std::array<DWORD, MAX_RULE> flags{};
    // Entry numbers by hash, kEmptySlot where free (open addressing).
    std::array<std::uint32_t, kIndexSlots> index;
};

// The rules that the three contact passes consider, worked out once per build
// so that each contact costs only the comparisons that can succeed.
struct xCache::ContactRules {
    struct List {
        std::array<DWORD, MAX_RULE> positions{};
        DWORD count = 0;
        // No bound check: a rule is added at most once to a list, so rules.Count must not exceed
        // MAX_RULE.
        void Add(DWORD position) { positions[count++] = position; }
    };
    List byName;      // a Contact to compare with the contact's name
    List byCategory;  // a Category to look for in the contact's categories
    List everyone;    // "All Contact", or "All Category" (contacts with a category)
    std::array<bool, MAX_RULE> allContact{};
    // What each rule gives every entry it adds.
    std::array<DWORD, MAX_RULE> mode{};
    // Views into the rules' own texts, valid while the rules stay unchanged; the selection lives
    // for one LoadContacts call.
    std::array<std::u16string_view, MAX_RULE> method;
    std::array<std::uint64_t, MAX_RULE> conditionHash{};
    // Hashes of the Contact texts of byName, so most names fail on an integer.
    std::array<std::uint64_t, MAX_RULE> contactHash{};
};

// A contact's telephone numbers with their phone keys, worked out the first
// time a rule adds them.
struct xCache::ContactNumbers {
    explicit ContactNumbers(const platform::ContactRecord& record) : contact(record) {}

    void Prepare() {
        if (prepared) return;
        prepared = true;
        // Relies on the telephone properties lying next to each other in the record's values.
        const std::size_t first = static_cast<std::size_t>(platform::FIRST_TELEPHONE_NUMBER);
        for (std::size_t i = 0; i < platform::TELEPHONE_NUMBERS; ++i) {
            const std::u16string& number = contact.values[first + i];
            present[i] = !number.empty();
            key[i] = present[i] ? PhoneKey(number, 0) : 0;
        }
    }

    const platform::ContactRecord& contact;
    bool prepared = false;
    std::array<bool, platform::TELEPHONE_NUMBERS> present{};
    std::array<std::uint64_t, platform::TELEPHONE_NUMBERS> key{};
};

xCache::xCache(const xRule& rules, DuplicateSearch search)
    : rules_(&rules), search_(search), block_(std::make_unique<Block>()) {
    // Must come before Build: a zeroed index would read as entry 0 in every slot and leave no free
    // one to end a probe.
    block_->index.fill(kEmptySlot);
    Build();
}

xCache::~xCache() { Clear(); }

int xCache::Refresh() {
    // AddEntry appends at count_, so without clearing first the entries of the former rules would
    // remain.
    Clear();
    Build();
    return 0;
}

int xCache::Refresh(const xRule& rules) {
    rules_ = &rules;
    return Refresh();
}

int xCache::Clear() {
    Block& block = *block_;
    // Emptying the used places is enough, and needed: AddEntry doesn't write empty texts, so a
    // text left here would show up in a later entry.
    for (DWORD entry = 0; entry < count_; ++entry) {
        block.number[entry] = 0;
        block.text[entry] = std::u16string();
        block.mode[entry] = 0;
        block.action[entry] = std::u16string();
        block.method[entry] = std::u16string();
        block.rule[entry] = 0;
    }
    block.flags.fill(0);
    // Has to go together with count_, or slots would still lead to entries that no longer exist.
    block.index.fill(kEmptySlot);
    count_ = 0;
    return 0;
}

// These getters don't check the range, so the entry must be below the count; MatchFlag alone
// answers 0 for a position out of range.
std::uint64_t xCache::Number(DWORD entry) const { return block_->number[entry]; }
const std::u16string& xCache::Text(DWORD entry) const { return block_->text[entry]; }
DWORD xCache::Mode(DWORD entry) const { return block_->mode[entry]; }
const std::u16string& xCache::Action(DWORD entry) const { return block_->action[entry]; }
const std::u16string& xCache::Method(DWORD entry) const { return block_->method[entry]; }
DWORD xCache::Rule(DWORD entry) const { return block_->rule[entry]; }
DWORD xCache::MatchFlag(DWORD position) const { return position < MAX_RULE ? block_->flags[position] : 0; }

// The leading :: picks the free function; without it the method would call itself.
std::uint64_t xCache::PhoneKey(std::u16string_view address, int mode) { return ::PhoneKey(address, mode); }

// Returns the entry number, or MAX_CACHE_NUM if there is none. The linear scan ignores the hash.
DWORD xCache::FindEntry(std::uint64_t key, std::u16string_view text, DWORD mode, std::u16string_view action,
                        std::u16string_view method, DWORD rule, std::uint64_t hash) const {
    const Block& block = *block_;
    auto equal = [&](DWORD entry) {
        return block.number[entry] == key && block.rule[entry] == rule && block.mode[entry] == mode &&
               block.text[entry] == text &&
               block.action[entry] == action && block.method[entry] == method;
    };
    if (search_ == DuplicateSearch::LinearScan) {
        for (DWORD entry = 0; entry < count_; ++entry) {
            if (equal(entry)) return entry;
        }
        return MAX_CACHE_NUM;
    }
    // Probes from the hash's slot and wraps from 16383 to 0. A free slot proves absence because
    // entries are never removed one by one, only all together in Clear.
    for (std::uint32_t slot = hash & (kIndexSlots - 1);; slot = (slot + 1) & (kIndexSlots - 1)) {
        std::uint32_t entry = block.index[slot];
        if (entry == kEmptySlot) return MAX_CACHE_NUM;
        if (equal(entry)) return entry;
    }
}

int xCache::AddItem(std::u16string_view number, std::u16string_view text, std::u16string_view op,
                    std::u16string_view action, std::u16string_view method, DWORD rule) {
    // A rule without a number of its own adds nothing here; it can still get entries through its
    // contacts.
    if (number.empty()) return 0;
    DWORD mode = ModeOf(op);
    AddEntry(PhoneKey(number, 0), text, mode, action, method, ConditionHash(text, mode, action, method, rule),
             rule);
    return 0;
}

void xCache::AddEntry(std::uint64_t key, std::u16string_view text, DWORD mode, std::u16string_view action,
                      std::u16string_view method, std::uint64_t conditionHash, DWORD rule) {
    // Only reached after a FatalError handler that returned: never write past the block.
    if (count_ >= MAX_CACHE_NUM) FatalError(u"MAX_CACHE_NUM exeed!", u"xCache::AddItem");
    std::uint64_t hash = search_ == DuplicateSearch::Index ? EntryHash(key, conditionHash) : 0;
    // A contact picked by one rule both by name and by category arrives here twice with the same
    // values and gets one entry.
    if (FindEntry(key, text, mode, action, method, rule, hash) != MAX_CACHE_NUM) return;

    Block& block = *block_;
    DWORD entry = count_;
    // Places past count hold empty texts, so only texts that are set are copied.
    block.number[entry] = key;
    if (!text.empty()) block.text[entry].assign(text.data(), text.size());
    block.mode[entry] = mode;
    if (!action.empty()) block.action[entry].assign(action.data(), action.size());
    if (!method.empty()) block.method[entry].assign(method.data(), method.size());
    block.rule[entry] = rule;
    if (search_ == DuplicateSearch::Index) {
        // Same first slot and same step as in FindEntry, or the entry would not be found again.
        std::uint32_t slot = hash & (kIndexSlots - 1);
        while (block.index[slot] != kEmptySlot) slot = (slot + 1) & (kIndexSlots - 1);
        block.index[slot] = entry;
    }
    ++count_;
    // Filling the last place already counts as overflow, so a cache that works normally holds at
    // most MAX_CACHE_NUM - 1 entries.
    if (count_ == MAX_CACHE_NUM) FatalError(u"MAX_CACHE_NUM exeed!", u"xCache::AddItem");
}

// One bit for each profile: a mask of 5 takes part in profiles 0 and 2. A profile of 32 or more
// has no bit, and testing that first keeps the shift in range.
bool xCache::TakesPart(DWORD position, DWORD profile) const {
    return profile < 32 && ((rules_->Profiles[position] >> profile) & 1) != 0;
}

// Only storing rules carry a method. The others get an empty one, so FindRule passes them over
// when asked for a particular method.
std::u16string_view xCache::RuleMethod(DWORD position) const {
    return rules_->Action[position] == ACTION_STORE ? std::u16string_view(rules_->Details2[position])
                                                : std::u16string_view();
}

void xCache::Build() {
    const xRule& rules = *rules_;
    // One reading of the profile for both steps, so they agree on the rules.
    DWORD profile = CurrentProfile();
    // These entries come before any contact's, and FindRule takes the first that fits: rule 5 with
    // the sender's number wins over rule 0 that reaches the sender through a contact.
    for (DWORD p = 0; p < rules.Count; ++p) {
        if (!TakesPart(p, profile)) continue;
        AddItem(rules.Phone[p], rules.Content[p], rules.Operator[p], rules.Action[p], RuleMethod(p), p);
    }
    LoadContacts(profile);
}

int xCache::LoadContacts() { return LoadContacts(CurrentProfile()); }

int xCache::LoadContacts(DWORD profile) {
    const ContactRules passes = SelectContactRules(profile);
    // Kept outside the walk so that the contacts share one buffer.
    std::u16string name;
    ForEachContact(u"xCache::LoadContacts",
                   [&](const platform::ContactRecord& contact) { AddContactEntries(contact, passes, name); });
    return 0;
}

xCache::ContactRules xCache::SelectContactRules(DWORD profile) const {
    const xRule& rules = *rules_;
    ContactRules passes;
    for (DWORD p = 0; p < rules.Count; ++p) {
        // A rule skipped here enters no list, so its default values in the arrays are never read.
        if (!TakesPart(p, profile)) continue;
        if (!rules.Contact[p].empty()) {
            passes.byName.Add(p);
            // Must be hashed just as AddContactEntries hashes the contact's name, or no name would
            // match.
            passes.contactHash[p] = HashUnits(kFnvOffset, rules.Contact[p]);
        }
        if (!rules.Category[p].empty()) passes.byCategory.Add(p);
        passes.allContact[p] = rules.Contact[p] == u"All Contact";
        // One condition for both words, so a rule that has both is added once.
        if (passes.allContact[p] || rules.Category[p] == u"All Category") passes.everyone.Add(p);
        passes.mode[p] = ModeOf(rules.Operator[p]);
        passes.method[p] = RuleMethod(p);
        passes.conditionHash[p] =
            ConditionHash(rules.Content[p], passes.mode[p], rules.Action[p], passes.method[p], p);
    }
    return passes;
}

// A rule may pick the same contact in more than one pass; the repeated numbers are dropped as
// duplicates in AddEntry.
void xCache::AddContactEntries(const platform::ContactRecord& contact, const ContactRules& passes,
                               std::u16string& name) {
    const xRule& rules = *rules_;
    const std::u16string& categories = contact[platform::ContactProperty::Categories];
    ContactNumbers numbers(contact);
    // Pass 1, by name.
    if (passes.byName.count > 0) {
        BuildContactName(contact, name);
        const std::uint64_t nameHash = HashUnits(kFnvOffset, name);
        for (DWORD i = 0; i < passes.byName.count; ++i) {
            DWORD p = passes.byName.positions[i];
            // Equal hashes don't prove equal names, so the texts are compared as well.
            if (passes.contactHash[p] == nameHash && rules.Contact[p] == name) AddContactNumbers(numbers, passes, p);
        }
    }
    // Pass 2, by category.
    for (DWORD i = 0; i < passes.byCategory.count; ++i) {
        DWORD p = passes.byCategory.positions[i];
        if (ContainsText(categories, rules.Category[p])) AddContactNumbers(numbers, passes, p);
    }
    // Pass 3, every contact (with a category, for "All Category").
    for (DWORD i = 0; i < passes.everyone.count; ++i) {
        DWORD p = passes.everyone.positions[i];
        // "All Contact" takes contacts without a category too; a rule listed just for "All
        // Category" needs one.
        if (passes.allContact[p] || !categories.empty()) AddContactNumbers(numbers, passes, p);
    }
}

void xCache::AddContactNumbers(ContactNumbers& numbers, const ContactRules& passes, DWORD rule) {
    const xRule& rules = *rules_;
    numbers.Prepare();
    for (std::size_t i = 0; i < platform::TELEPHONE_NUMBERS; ++i) {
        if (!numbers.present[i]) continue;
        AddEntry(numbers.key[i], rules.Content[rule], passes.mode[rule], rules.Action[rule], passes.method[rule],
                 passes.conditionHash[rule], rule);
    }
}

// With the text "win", MODE_AND holds for "you win" and MODE_NOT for "hello". An entry without a
// text holds whatever its mode.
bool xCache::TextConditionHolds(DWORD entry, std::u16string_view text) const {
    const Block& block = *block_;
    if (block.text[entry].empty()) return true;
    bool found = ContainsText(text, block.text[entry]);
    return block.mode[entry] == MODE_AND ? found : !found;
}

int xCache::Match(std::optional<std::u16string_view> sender, std::optional<std::u16string_view> text) {
    Block& block = *block_;
    // Cleared before the early returns, so a call without sender or text leaves no flags from the
    // message before.
    block.flags.fill(0);
    if (!sender || !text) return 0;
    std::uint64_t key = PhoneKey(*sender, 1);
    // A stored number may also have given key 0; returning here keeps a sender without a key from
    // matching it.
    if (key == 0) return 0;
    const std::uint64_t* numbers = block.number.data();
    for (DWORD entry = 0; entry < count_; ++entry) {
        if (numbers[entry] != key) continue;
        DWORD rule = block.rule[entry];
        // One fitting entry is enough to flag its rule. The result is read through MatchFlag; the
        // return value is 0 either way.
        if (rule < MAX_RULE && TextConditionHolds(entry, *text)) block.flags[rule] = 1;
    }
    return 0;
}

// Gives the rule of the first fitting entry in the order they were added, which need not be the
// lowest rule position. Leaves the flags of Match untouched.
DWORD xCache::FindRule(std::optional<std::u16string_view> sender, std::optional<std::u16string_view> text,
                       std::optional<std::u16string_view> action,
                       std::optional<std::u16string_view> method) const {
    if (!sender || !text || !action || !method) return NO_RULE;
    std::uint64_t key = PhoneKey(*sender, 1);
    if (key == 0) return NO_RULE;
    const Block& block = *block_;
    for (DWORD entry = 0; entry < count_; ++entry) {
        if (block.number[entry] != key || block.action[entry] != *action) continue;
        // An empty method asks for any method; a missing one has already returned NO_RULE above.
        if (!method->empty() && block.method[entry] != *method) continue;
        if (TextConditionHolds(entry, *text)) return block.rule[entry];
    }
    return NO_RULE;
}
