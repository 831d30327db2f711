// A device with an empty rule table and the default profiles, the rule
// editors shown by a script instead of dialogs, and helpers for contacts.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/DataFiles.h"
#include "foundation/Settings.h"
#include "organizer/ActionEditor.h"
#include "organizer/CriteriaEditor.h"
#include "organizer/OrganizerState.h"
#include "organizer/RuleEditing.h"
#include "platform/contacts/ContactStore.h"
#include "platform/base/Utf.h"
#include "rules/xProfile.h"
#include "rules/xRule.h"
#include "testsupport/TestDevice.h"

namespace quilltest {

// Runs the editors as the user would answer them: each Run takes the first
// answer of its kind left; without one, the dialog is cancelled.
class ScriptedViews : public RuleEditorViews {
public:
    using CriteriaAnswer = std::function<void(CriteriaEditor&)>;
    using ActionAnswer = std::function<void(ActionEditor&)>;

    std::deque<CriteriaAnswer> criteria;
    std::deque<ActionAnswer> actions;
    int criteriaShown = 0;
    int actionsShown = 0;

    void RunCriteria(CriteriaEditor& editor) override {
        ++criteriaShown;
        if (criteria.empty()) return;
        CriteriaAnswer answer = std::move(criteria.front());
        criteria.pop_front();
        answer(editor);
    }
    void RunAction(ActionEditor& editor) override {
        ++actionsShown;
        if (actions.empty()) return editor.Cancel();
        ActionAnswer answer = std::move(actions.front());
        actions.pop_front();
        answer(editor);
    }
};

// An answer that presses OK with `input` and expects it to be taken.
inline ScriptedViews::CriteriaAnswer CriteriaOk(CriteriaInput input) {
    return [input](CriteriaEditor& editor) mutable { EXPECT_EQ(platform::ToUtf8(editor.Ok(input)), ""); };
}

// An answer that presses OK with `values` and expects them to be taken.
inline ScriptedViews::ActionAnswer ActionOk(std::vector<std::u16string> values) {
    return [values](ActionEditor& editor) mutable { EXPECT_EQ(platform::ToUtf8(editor.Ok(values)), ""); };
}

// Runs `write` on a thread of its own, as the organizer's dialogs write an
// OK's files behind the busy indicator, and meanwhile `read` on this thread,
// as a repaint of the window would, at least once and until the writing has
// ended. Returns every text `read` gave. A table that both touch is a data
// race, which ThreadSanitizer reports.
inline std::set<std::string> ReadWhileWriting(const std::function<void()>& write,
                                              const std::function<std::string()>& read) {
    std::atomic<bool> written{false};
    std::thread writer([&] {
        write();
        written = true;
    });
    std::set<std::string> seen;
    do {
        seen.insert(read());
    } while (!written);
    writer.join();
    return seen;
}

class RuleEditorTest : public DeviceTest {
protected:
    void SetUp() override {
        // Both files present, so neither loader waits for a missing file.
        MyCreateDir(OutputDir(), u"Settings", u"");
        for (const char16_t* name : {u"Rules.dat", u"Profiles.dat"}) {
            OwnedFile file = MyCreateFile(OutputDir(), u"Settings", u"", name, u"w");
            ASSERT_TRUE(file);
            if (std::u16string_view(name) == u"Profiles.dat") {
                std::fputs("General\nHome\nMeeting\nOutdoor\nSleep\n", file.get());
            }
        }
        rules_ = std::make_unique<xRule>();
        profiles_ = std::make_unique<xProfile>();
        EditedRuleIndex = NO_RULE;
        RuleIsNew = false;
        InitialRuleFilter = u"All Rules";
    }

    static CEOID AddContact(std::u16string first, std::u16string last, std::u16string categories,
                            std::u16string mobile = u"") {
        platform::ContactRecord record;
        record[platform::ContactProperty::FirstName] = std::move(first);
        record[platform::ContactProperty::LastName] = std::move(last);
        record[platform::ContactProperty::Categories] = std::move(categories);
        record[platform::ContactProperty::MobileTelephoneNumber] = std::move(mobile);
        CEOID oid = 0;
        EXPECT_EQ(platform::AddContact(record, &oid), S_OK);
        return oid;
    }

    std::string Field(DWORD position, std::size_t field) const {
        return platform::ToUtf8(rules_->Field(position, field));
    }

    std::unique_ptr<xRule> rules_;
    std::unique_ptr<xProfile> profiles_;
};

}  // namespace quilltest
