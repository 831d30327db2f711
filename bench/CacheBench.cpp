// The contacts cache: a rebuild from 2,000 contacts with three numbers each
// and 50 rules (about 9,000 entries), beside the same rebuild with the plain
// linear duplicate scan; and one match against that cache, beside its floor,
// one pass over the cache's keys. A rebuild after the rules changed finds the
// contacts unchanged; BM_CacheRebuildAfterContactChange shows the rebuild
// that must read all contacts from the database again.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchDevice.h"
#include "engine/xCache.h"
#include "foundation/DataFiles.h"
#include "foundation/Settings.h"
#include "platform/contacts/ContactStore.h"
#include "rules/xRule.h"

namespace {

constexpr int kContacts = 2000;

std::u16string Text(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::u16string NumberOf(int contact, int which) {
    char text[32];
    std::snprintf(text, sizeof text, "+36 %d %03d %04d", 20 + which * 10, contact / 1000, contact % 1000 * 7);
    return Text(text);
}

// A device in a temporary directory with the contacts and a rule table.
class Scenario {
public:
    Scenario() {
        MyCreateDir(OutputDir(), u"Settings", u"");
        if (!MyCreateFile(OutputDir(), u"Settings", u"", u"Rules.dat", u"w")) quillbench::EndWithFailure("writing Rules.dat");
        rules_ = std::make_unique<xRule>();
        AddRules();
        AddContacts();
    }

    const xRule& Rules() const { return *rules_; }

private:
    void AddRule(const RuleFields& texts) { rules_->Profiles[rules_->AddRule(texts)] = 1; }

    void AddRules() {
        AddRule({u"Forward", u"", u"All Contact", u"", u"AND", u"", u"+3611", u"Original message"});
        AddRule({u"Backup", u"Friends", u"", u"", u"AND"});
        for (int i = 0; i < 8; ++i) {
            AddRule({u"Tone", u"", Text("Contact " + std::to_string(i * 100)), u"", u"AND", u"", u"a.wav",
                     u"Play once"});
        }
        for (int i = 0; rules_->Count < MAX_RULE; ++i) {
            AddRule({u"Hide", u"", u"", Text("+36 1 555 " + std::to_string(1000 + i)), u"NOT", u"urgent"});
        }
    }

    static void AddContacts() {
        for (int i = 0; i < kContacts; ++i) {
            platform::ContactRecord record;
            record[platform::ContactProperty::FirstName] = u"Contact";
            record[platform::ContactProperty::LastName] = Text(std::to_string(i));
            record[platform::ContactProperty::Categories] = i % 2 == 0 ? u"Friends, Work" : u"Work";
            record[platform::ContactProperty::MobileTelephoneNumber] = NumberOf(i, 0);
            record[platform::ContactProperty::HomeTelephoneNumber] = NumberOf(i, 1);
            record[platform::ContactProperty::BusinessTelephoneNumber] = NumberOf(i, 2);
            if (FAILED(platform::AddContact(record, nullptr))) quillbench::EndWithFailure("AddContact");
        }
    }

    // Made first and removed last, after the rules that live on it.
    quillbench::BenchDevice device_;
    std::unique_ptr<xRule> rules_;
};

Scenario& TheScenario() {
    static Scenario scenario;
    return scenario;
}

void Rebuild(benchmark::State& state, xCache::DuplicateSearch search) {
    xCache cache(TheScenario().Rules(), search);
    for (auto _ : state) {
        cache.Refresh();
        benchmark::DoNotOptimize(cache.Count());
    }
    state.counters["entries"] = cache.Count();
}

void BM_CacheRebuild(benchmark::State& state) { Rebuild(state, xCache::DuplicateSearch::Index); }

void BM_CacheRebuildAfterContactChange(benchmark::State& state) {
    xCache cache(TheScenario().Rules());
    std::vector<platform::StoredContact> contacts;
    if (FAILED(platform::ListContacts(contacts))) quillbench::EndWithFailure("ListContacts");
    // A contact that no rule names, so every rebuild gives the same entries.
    const platform::StoredContact& changed = contacts.at(1);
    platform::ContactRecord record = changed.record;
    int change = 0;
    for (auto _ : state) {
        state.PauseTiming();
        record[platform::ContactProperty::Suffix] = Text(std::to_string(++change));
        if (FAILED(platform::ChangeContact(changed.oid, record))) quillbench::EndWithFailure("ChangeContact");
        state.ResumeTiming();
        cache.Refresh();
        benchmark::DoNotOptimize(cache.Count());
    }
    state.counters["entries"] = cache.Count();
}
void BM_CacheRebuildLinearScan(benchmark::State& state) { Rebuild(state, xCache::DuplicateSearch::LinearScan); }

const std::u16string kSender = u"Contact 1234 <" + NumberOf(1234, 1) + u">";

void BM_Match(benchmark::State& state) {
    xCache cache(TheScenario().Rules());
    for (auto _ : state) {
        cache.Match(kSender, u"see you at eight");
        benchmark::DoNotOptimize(cache.MatchFlag(0));
    }
    state.counters["entries"] = cache.Count();
    state.counters["matched"] = cache.MatchFlag(0) + cache.MatchFlag(1);
}

// The least a match must do: one pass over the keys of the same cache.
void BM_FloorKeyScan(benchmark::State& state) {
    xCache cache(TheScenario().Rules());
    std::vector<std::uint64_t> keys;
    for (DWORD entry = 0; entry < cache.Count(); ++entry) keys.push_back(cache.Number(entry));
    const std::uint64_t key = xCache::PhoneKey(kSender, 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(keys.data());
        std::uint32_t equal = 0;
        for (std::uint64_t number : keys) equal += number == key;
        benchmark::DoNotOptimize(equal);
    }
    state.counters["entries"] = static_cast<double>(keys.size());
}

}  // namespace

BENCHMARK(BM_CacheRebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CacheRebuildLinearScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CacheRebuildAfterContactChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Match)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloorKeyScan)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
