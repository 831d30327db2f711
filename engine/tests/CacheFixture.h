// A test device with an in-memory rule table and contacts in contacts.db, for
// building contacts caches.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/xCache.h"
#include "foundation/DataFiles.h"
#include "foundation/Settings.h"
#include "platform/contacts/ContactStore.h"
#include "rules/xRule.h"
#include "testsupport/TestDevice.h"

namespace quilltest {

class CacheTest : public DeviceTest {
protected:
    void SetUp() override {
        // An empty rule file, so the table loads at once instead of retrying.
        MyCreateDir(OutputDir(), u"Settings", u"");
        ASSERT_TRUE(MyCreateFile(OutputDir(), u"Settings", u"", u"Rules.dat", u"w"));
        rules_ = std::make_unique<xRule>();
    }

    // Adds a rule that belongs to the profiles of `profiles` (bit set).
    DWORD AddRule(const RuleFields& texts, DWORD profiles = 1) {
        DWORD position = rules_->AddRule(texts);
        rules_->Profiles[position] = profiles;
        return position;
    }

    using Numbers = std::initializer_list<std::pair<platform::ContactProperty, std::u16string>>;

    static CEOID AddContact(std::u16string title, std::u16string first, std::u16string last,
                            std::u16string categories, Numbers numbers) {
        platform::ContactRecord record;
        record[platform::ContactProperty::Title] = std::move(title);
        record[platform::ContactProperty::FirstName] = std::move(first);
        record[platform::ContactProperty::LastName] = std::move(last);
        record[platform::ContactProperty::Categories] = std::move(categories);
        for (const auto& [property, number] : numbers) record[property] = number;
        CEOID oid = 0;
        EXPECT_EQ(platform::AddContact(record, &oid), S_OK);
        return oid;
    }

    // The positions that a match of (sender, text) flags, in position order.
    std::vector<DWORD> Matched(xCache& cache, std::optional<std::u16string_view> sender,
                               std::optional<std::u16string_view> text) const {
        cache.Match(sender, text);
        std::vector<DWORD> positions;
        for (DWORD p = 0; p < MAX_RULE; ++p) {
            if (cache.MatchFlag(p) == 1) positions.push_back(p);
        }
        return positions;
    }

    std::unique_ptr<xRule> rules_;
};

}  // namespace quilltest
