// The selection tree without a window: check-box taps and their propagation,
// the order of items, paths, and the count suffixes.
#include "organizer/SelectionTree.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>

#include "organizer/CountSuffix.h"
#include "platform/base/Utf.h"
#include "testsupport/CaseName.h"

namespace {

using platform::FromUtf8;
using platform::ToUtf8;

// SMS
//   Inbox
//     Family
//       m3
//     m1
//     m2
//   Sent Items
//     m4
// Other
class CheckTree : public ::testing::Test {
protected:
    // Parents go in before their children, because items_[...] on a name not yet stored would add
    // a default-constructed handle and pass it on as the parent. The last argument is true for the
    // messages. Insertion order differs from shown order on purpose of the sort: m1 goes in before
    // Family and SMS before Other, yet Family and Other come first among their siblings.
    CheckTree() {
        items_["SMS"] = tree_.InsertTreeItem(u"SMS", 0, NO_TREE_ITEM, false);
        items_["Inbox"] = tree_.InsertTreeItem(u"Inbox", 0, items_["SMS"], false);
        items_["m1"] = tree_.InsertTreeItem(u"m1", 0, items_["Inbox"], true);
        items_["Family"] = tree_.InsertTreeItem(u"Family", 0, items_["Inbox"], false);
        items_["m3"] = tree_.InsertTreeItem(u"m3", 0, items_["Family"], true);
        items_["m2"] = tree_.InsertTreeItem(u"m2", 0, items_["Inbox"], true);
        items_["Sent Items"] = tree_.InsertTreeItem(u"Sent Items", 0, items_["SMS"], false);
        items_["m4"] = tree_.InsertTreeItem(u"m4", 0, items_["Sent Items"], true);
        items_["Other"] = tree_.InsertTreeItem(u"Other", 0, NO_TREE_ITEM, false);
    }

    // Every item's state as one letter: u(nchecked), c(hecked), p(artly).
    std::string States() {
        // The position of a letter names its item, so this list and the column comment in TapCase
        // must keep the same order. In "ppccuuuuu" the third letter is Family. Other stands last
        // here although the tree sorts it ahead of SMS.
        std::string text;
        for (const char* name : {"SMS", "Inbox", "Family", "m3", "m1", "m2", "Sent Items", "m4", "Other"}) {
            // A value outside the three known states shows as '?', which matches no expected
            // string and so fails the case.
            DWORD state = tree_.GetCheckState(items_[name]);
            text += state == CHECK_UNCHECKED ? 'u' : state == CHECK_CHECKED ? 'c' : state == CHECK_PARTLY ? 'p' : '?';
        }
        return text;
    }

    SelectionTree tree_;
    // Keyed by label and read with operator[], so a misspelt name gives a default handle instead
    // of an error. The handles are still used after a deletion, to ask IsDeleted.
    std::map<std::string, TreeItem> items_;
};

// The taps are applied in order to a freshly built tree, and states holds the nine letters that
// States() must then give.
struct TapCase {
    const char* name;
    std::vector<const char*> taps;
    // SMS Inbox Family m3 m1 m2 Sent m4 Other
    const char* states;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of a dump of the
// struct's bytes.
void PrintTo(const TapCase& tapCase, std::ostream* out) { *out << tapCase.name; }

// CheckTree is already a Test, so the parameter comes in through WithParamInterface; TestWithParam
// would bring in a second Test base.
class TapCheckBoxTest : public CheckTree, public ::testing::WithParamInterface<TapCase> {};

TEST_P(TapCheckBoxTest, PropagatesDownAndUp) {
    // Each tap acts on the state left by the one before, so the order of taps matters: Inbox then
    // m1 clears one message, while m1 then Inbox would start from a partly checked folder.
    for (const char* tap : GetParam().taps) tree_.TapCheckBox(items_[tap]);
    EXPECT_EQ(States(), GetParam().states);
}

// Tapping Inbox gives "pcccccuuu"; tapping m1 after it clears that message and turns Inbox partly,
// hence "ppccucuuu". A tap on a partly checked item clears all below it: m3 makes Inbox partly,
// and the tap on Inbox then gives nine u. With Inbox and m4 tapped, both children of SMS are
// checked, so SMS becomes checked too, while the separate root Other stays unchecked.
INSTANTIATE_TEST_SUITE_P(
    Taps, TapCheckBoxTest,
    ::testing::Values(TapCase{"NothingTapped", {}, "uuuuuuuuu"},
                      TapCase{"FolderChecksAllBelow", {"Inbox"}, "pcccccuuu"},
                      TapCase{"StoreChecksAllBelow", {"SMS"}, "ccccccccu"},
                      TapCase{"OneMessageMakesAncestorsPartly", {"m3"}, "ppccuuuuu"},
                      TapCase{"UncheckingOneUnderACheckedFolder", {"Inbox", "m1"}, "ppccucuuu"},
                      TapCase{"AllChildrenCheckedChecksTheParent", {"m3", "m1", "m2"}, "pcccccuuu"},
                      TapCase{"TappingACheckedItemUnchecks", {"Inbox", "Inbox"}, "uuuuuuuuu"},
                      TapCase{"TappingAPartlyCheckedItemUnchecksIt", {"m3", "Inbox"}, "uuuuuuuuu"},
                      TapCase{"TappingAPartlyCheckedStoreUnchecksIt", {"m4", "SMS"}, "uuuuuuuuu"},
                      TapCase{"EverythingBelowCheckedOneByOne", {"Inbox", "m4"}, "ccccccccu"}),
    quilltest::CaseName());

// All direct children of Inbox are checked at the end, and the one unchecked item, New, lies two
// levels below. A recount that looked at the children alone would give checked instead of partly.
TEST_F(CheckTree, AncestorsCountEveryItemBelowNotOnlyChildren) {
    // A folder left checked while a new folder below it is not: the folder
    // above sees both, not only its checked child.
    tree_.TapCheckBox(items_["Family"]);
    TreeItem added = tree_.InsertTreeItem(u"New", 0, items_["Family"], false);
    // SetCheckState changes this one item and does not pass the state down as a tap does;
    // otherwise New would end up checked and the last expectation would fail. Starting Inbox as
    // checked also means that the partly found later has to come from the recount.
    tree_.SetCheckState(items_["Inbox"], CHECK_CHECKED);
    tree_.SetCheckState(items_["m1"], CHECK_CHECKED);
    tree_.SetCheckState(items_["m2"], CHECK_CHECKED);
    tree_.UpdateAncestorChecks(items_["m2"]);
    EXPECT_EQ(tree_.GetCheckState(items_["Inbox"]), CHECK_PARTLY);
    EXPECT_EQ(tree_.GetCheckState(added), CHECK_UNCHECKED);
}

TEST_F(CheckTree, FoldersSortedAheadOfMessagesAndMessagesInOrder) {
    TreeItem inbox = items_["Inbox"];
    tree_.InsertTreeItem(u"archive", 0, inbox, false);
    tree_.InsertTreeItem(u"Zoo", 0, inbox, false);
    std::vector<std::string> labels;
    for (TreeItem child : tree_.Children(inbox)) labels.push_back(ToUtf8(tree_.GetItemLabel(child)));
    // The sort ignores case: by character code "Zoo" and "Family" would both come ahead of
    // "archive". Messages follow the folders.
    EXPECT_EQ(labels, (std::vector<std::string>{"archive", "Family", "Zoo", "m1", "m2"}));
    for (std::size_t row = 0; row < tree_.Children(inbox).size(); ++row) {
        // Row is the item's index among its siblings, so it has to agree with Children after every
        // insertion that shifts them.
        EXPECT_EQ(tree_.Row(tree_.Children(inbox)[row]), row);
    }
    std::vector<std::string> top;
    // NO_TREE_ITEM as the parent stands for the top level, which is sorted like any folder.
    for (TreeItem child : tree_.Children(NO_TREE_ITEM)) top.push_back(ToUtf8(tree_.GetItemLabel(child)));
    EXPECT_EQ(top, (std::vector<std::string>{"Other", "SMS"}));
}

// Deleting Family takes m3 with it, and both handles can still be asked about. The rows close up:
// m1 moves from 1 to 0 and m2 from 2 to 1.
TEST_F(CheckTree, DeletingUnlinksTheItemAndKeepsRows) {
    tree_.DeleteItem(items_["Family"]);
    EXPECT_TRUE(tree_.IsDeleted(items_["Family"]));
    EXPECT_TRUE(tree_.IsDeleted(items_["m3"]));
    ASSERT_EQ(tree_.Children(items_["Inbox"]).size(), 2u);
    EXPECT_EQ(tree_.Row(items_["m1"]), 0u);
    EXPECT_EQ(tree_.Row(items_["m2"]), 1u);
}

// The separator goes between labels, with none before the first or after the last, so a top-level
// item gives its bare label.
TEST_F(CheckTree, BuildTreePathJoinsLabelsFromTheTop) {
    EXPECT_EQ(ToUtf8(tree_.BuildTreePath(items_["Family"], u"/")), "SMS/Inbox/Family");
    EXPECT_EQ(ToUtf8(tree_.BuildTreePath(items_["SMS"], u"/")), "SMS");
    EXPECT_EQ(ToUtf8(tree_.BuildTreePath(items_["m3"], u"\\")), "SMS\\Inbox\\Family\\m3");
}

struct SuffixCase {
    const char* input;
    const char* stripped;
};

// The quotes keep an empty input or a leading space visible in the failure text.
void PrintTo(const SuffixCase& suffixCase, std::ostream* out) { *out << '"' << suffixCase.input << '"'; }

// The input as the test name: "Inbox (12)" is Inbox_12.
std::string InputName(const ::testing::TestParamInfo<SuffixCase>& info) {
    // GoogleTest takes letters, digits and underscores in a parameter name and wants each name
    // unique within its suite, so the raw label cannot serve.
    return quilltest::TestNameOf(info.param.input);
}

class StripCountSuffixTest : public ::testing::TestWithParam<SuffixCase> {};

TEST_P(StripCountSuffixTest, CutsTheCount) {
    EXPECT_EQ(ToUtf8(StripCountSuffix(FromUtf8(GetParam().input))), GetParam().stripped);
}

// One trailing bracket goes, whatever it holds: "Work (old) (3)" loses its count, but "Work (old)"
// loses "(old)". A bracket with no space before it stays, as in "a b(c)", and so does one with no
// name before it, as in " (1)".
INSTANTIATE_TEST_SUITE_P(Labels, StripCountSuffixTest,
                         ::testing::Values(SuffixCase{"Inbox (12)", "Inbox"}, SuffixCase{"Inbox", "Inbox"},
                                           SuffixCase{"Sent Items (0)", "Sent Items"},
                                           SuffixCase{"Work (old) (3)", "Work (old)"},
                                           SuffixCase{"Work (old)", "Work"}, SuffixCase{"New Folder", "New Folder"},
                                           SuffixCase{"a b(c)", "a b(c)"}, SuffixCase{" (1)", " (1)"},
                                           SuffixCase{"", ""}),
                         InputName);

class StripCountSuffixesTest : public ::testing::TestWithParam<SuffixCase> {};

TEST_P(StripCountSuffixesTest, CutsEveryCount) {
    EXPECT_EQ(ToUtf8(StripCountSuffixes(FromUtf8(GetParam().input))), GetParam().stripped);
}

// Each step of the path is cut on its own, and here a step can lose more than one bracket: "Work
// (old) (2)" becomes "Work", where StripCountSuffix would stop at "Work (old)". An unclosed
// bracket is left alone.
INSTANTIATE_TEST_SUITE_P(Paths, StripCountSuffixesTest,
                         ::testing::Values(SuffixCase{"SMS (3)/Inbox (2)/New (0)", "SMS/Inbox/New"},
                                           SuffixCase{"SMS/Inbox", "SMS/Inbox"},
                                           SuffixCase{"SMS (3)/Work (old) (2)/New (0)", "SMS/Work/New"},
                                           SuffixCase{"SMS (3)/Odd (", "SMS/Odd ("}, SuffixCase{"", ""}),
                         InputName);

}  // namespace
