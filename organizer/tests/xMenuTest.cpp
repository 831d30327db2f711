/*
 * Checks a menu made of pages, where activating an entry either names another page to show or
 * gives a command to run. SetUp fills the menu with its standard entries, and the helpers read it
 * by caption from page 0, so the tests name taps instead of entry numbers. Activating a rule entry
 * also writes its caption to the global InitialRuleFilter. That value outlives a test, so the test
 * that changes it sets it back at the end.
 */
#include "organizer/xMenu.h"

#include <gtest/gtest.h>

#include "organizer/CommandIds.h"
#include "organizer/OrganizerState.h"
#include "platform/base/Utf.h"
#include "testsupport/TestDevice.h"

namespace {

using quilltest::DeviceTest;

class xMenuTest : public DeviceTest {
protected:
    void SetUp() override { menu_.AddStandardEntries(); }

    // The captions of a page, top to bottom.
    std::vector<std::string> Captions(DWORD page) const {
        std::vector<std::string> captions;
        for (DWORD entry : menu_.EntriesOfPage(page)) captions.push_back(platform::ToUtf8(menu_.Caption(entry)));
        return captions;
    }

    // Follows the captions from the start page and returns the page shown;
    // a caption that the page does not show fails the test.
    DWORD Walk(const std::vector<std::string>& taps) const {
        DWORD page = 0;
        for (const std::string& caption : taps) {
            bool found = false;
            for (DWORD entry : menu_.EntriesOfPage(page)) {
                if (platform::ToUtf8(menu_.Caption(entry)) != caption) continue;
                xMenu::Activation activation = menu_.Activate(entry);
                // EXPECT and not ASSERT, because an ASSERT cannot be used in a function that
                // returns a value.
                EXPECT_TRUE(activation.showsPage) << caption;
                page = activation.page;
                found = true;
                // The loop runs over the entries of the page just left, so it has to stop once a
                // match has changed the page.
                break;
            }
            // After a miss the page stays as it was and the walk goes on, so one wrong caption can
            // bring further failures.
            EXPECT_TRUE(found) << "no entry \"" << caption << "\" on page " << page;
        }
        return page;
    }

    xMenu menu_;
};

TEST_F(xMenuTest, PagesShowTheirEntriesInReverseOrder) {
    EXPECT_EQ(menu_.Count(), 47u);
    using Captions_ = std::vector<std::string>;
    EXPECT_EQ(Captions(0), (Captions_{"Message Commands", "Rules", "Profiles", "Setting", "About", "Minimize", "Exit"}));
    EXPECT_EQ(Captions(Walk({"Rules"})),
              (Captions_{"All Rules", "Backup", "Blacklist", "Encrypt", "Export", "Forward", "Hide", "Reply", "Store",
                         "Tone", "Whitelist", "Back"}));
    EXPECT_EQ(Captions(Walk({"Message Commands"})),
              (Captions_{"Store", "Hide", "Unhide", "Backup", "Restore", "Export", "Back"}));
    EXPECT_EQ(Captions(Walk({"Message Commands", "Hide"})),
              (Captions_{"Hide All", "Hide by Selection", "Hide by Profile", "Back"}));
    EXPECT_EQ(Captions(Walk({"Message Commands", "Restore"})), (Captions_{"Restore Normal", "Restore Extra", "Back"}));
}

TEST_F(xMenuTest, BackReturnsOneLevelAtATime) {
    // Compares page numbers: Back from Hide must land on the page it was opened from, not on the
    // start page.
    EXPECT_EQ(Walk({"Message Commands", "Hide", "Back"}), Walk({"Message Commands"}));
    EXPECT_EQ(Walk({"Message Commands", "Hide", "Back", "Back"}), 0u);
    EXPECT_EQ(Walk({"Rules", "Back"}), 0u);
}

TEST_F(xMenuTest, EveryPictureSlotNamedIsInRange) {
    // Without this an empty menu would pass, since the loop below would check nothing.
    ASSERT_GT(menu_.Count(), 0u);
    for (DWORD entry = 0; entry < menu_.Count(); ++entry) EXPECT_LT(menu_.Icon(entry), MENU_PICTURES) << entry;
}

TEST_F(xMenuTest, RuleItemsSetTheRuleFilterAndOtherCommandsLeaveIt) {
    InitialRuleFilter = u"All Rules";
    DWORD rules = Walk({"Rules"});
    std::size_t ruleItems = 0;
    for (DWORD entry : menu_.EntriesOfPage(rules)) {
        // Skips Back, which sits on the same page with another command: 12 captions less Back
        // leaves the 11 counted below.
        if (menu_.Command(entry) != IDM_ORGANIZE_RULES) continue;
        ++ruleItems;
        xMenu::Activation activation = menu_.Activate(entry);
        EXPECT_FALSE(activation.showsPage);
        EXPECT_EQ(activation.command, IDM_ORGANIZE_RULES);
        EXPECT_EQ(InitialRuleFilter, menu_.Caption(entry));
    }
    EXPECT_EQ(ruleItems, 11u);  // "All Rules" and one per action
    // A value that differs from both the start value and the caption of the entry activated next,
    // so an unwanted write would show.
    InitialRuleFilter = u"Tone";
    std::vector<DWORD> hideEntries = menu_.EntriesOfPage(Walk({"Message Commands", "Hide"}));
    ASSERT_FALSE(hideEntries.empty());
    DWORD hideAll = hideEntries[0];
    EXPECT_EQ(menu_.Activate(hideAll).command, IDM_HIDE_ALL);
    EXPECT_EQ(InitialRuleFilter, u"Tone");
    InitialRuleFilter = u"All Rules";
}

TEST_F(xMenuTest, TheHundredAndFirstEntryEndsTheProgram) {
    // A menu without the standard entries, so that the loop can fill exactly MAX_MENU places.
    xMenu full;
    for (DWORD i = 0; i < MAX_MENU; ++i) full.AddMenu(0, u"c", u"d", 0, IDM_EXIT);
    EXPECT_EQ(full.Count(), MAX_MENU);
    EXPECT_FATAL_ERROR(full.AddMenu(0, u"c", u"d", 0, IDM_EXIT), "MAX_MENU exeed!", "xMenu::AddMenu");
    // The refused entry must not be counted: the limit is checked before the menu grows.
    EXPECT_EQ(full.Count(), MAX_MENU);
}

}  // namespace
