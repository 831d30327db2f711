// The folders chosen for "Export Messages...": taps on the check boxes of a
// tree of stores and folders, the states they leave, and the folder paths
// the export is then given.
#include "organizer/ExportFolderChoice.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>

#include "platform/base/Utf.h"
#include "testsupport/CaseName.h"

namespace {

using platform::ToUtf8;

// SMS
//   Drafts
//   Inbox
//     Work
//       Old
//   Sent Items
// Other
//   Notes
class ExportFolderChoiceTest : public ::testing::Test {
protected:
    ExportFolderChoiceTest() {
        Add("SMS", "");
        Add("Drafts", "SMS");
        Add("Inbox", "SMS");
        Add("Work", "Inbox");
        Add("Old", "Work");
        Add("Sent Items", "SMS");
        Add("Other", "");
        Add("Notes", "Other");
    }

    void Add(const std::string& name, const std::string& parent) {
        items_[name] = tree_.InsertTreeItem(platform::FromUtf8(name), 0, parent.empty() ? NO_TREE_ITEM : items_[parent],
                                            false);
    }

    // Every item's state as one letter: u(nchecked), c(hecked), p(artly).
    std::string States() {
        std::string text;
        for (const char* name : {"SMS", "Drafts", "Inbox", "Work", "Old", "Sent Items", "Other", "Notes"}) {
            DWORD state = tree_.GetCheckState(items_[name]);
            text += state == CHECK_UNCHECKED ? 'u' : state == CHECK_CHECKED ? 'c' : state == CHECK_PARTLY ? 'p' : '?';
        }
        return text;
    }

    std::vector<std::string> Folders() {
        std::vector<std::string> folders;
        for (const std::u16string& folder : choice_.FoldersToExport()) folders.push_back(ToUtf8(folder));
        return folders;
    }

    SelectionTree tree_;
    ExportFolderChoice choice_{tree_};
    std::map<std::string, TreeItem> items_;
};

struct ChoiceCase {
    const char* name;
    std::vector<const char*> taps;
    // SMS Drafts Inbox Work Old Sent Other Notes
    const char* states;
    std::vector<std::string> folders;
    bool anyChosen = true;
};

void PrintTo(const ChoiceCase& choiceCase, std::ostream* out) { *out << choiceCase.name; }

class ExportTapTest : public ExportFolderChoiceTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(ExportTapTest, ChoosesExactlyTheCheckedFolders) {
    for (const char* tap : GetParam().taps) choice_.Tap(items_[tap]);
    EXPECT_EQ(States(), GetParam().states);
    EXPECT_EQ(Folders(), GetParam().folders);
    EXPECT_EQ(choice_.AnyChosen(), GetParam().anyChosen);
}

INSTANTIATE_TEST_SUITE_P(
    Taps, ExportTapTest,
    ::testing::Values(
        ChoiceCase{"NothingTapped", {}, "uuuuuuuu", {}, false},
        // A subfolder alone leaves the folders above it out: the only child
        // checked does not check its parent.
        ChoiceCase{"ASubfolderAlone", {"Old"}, "puppcuuu", {"SMS/Inbox/Work/Old"}},
        ChoiceCase{"TwoFoldersOfTwoStoresInTheTreesOrder", {"Sent Items", "Notes"}, "puuuuccc",
                   {"Other/Notes", "SMS/Sent Items"}},
        ChoiceCase{"AFolderTakesItsSubfolders", {"Inbox"}, "pucccuuu",
                   {"SMS/Inbox", "SMS/Inbox/Work", "SMS/Inbox/Work/Old"}},
        // Its own messages stay chosen when a subfolder is taken out.
        ChoiceCase{"AFolderWithoutItsSubfolder", {"Inbox", "Work"}, "pucuuuuu", {"SMS/Inbox"}},
        ChoiceCase{"APartlyCheckedFolderTappedUnchecksAllBelow", {"Old", "Inbox"}, "uuuuuuuu", {}, false},
        ChoiceCase{"ACheckedFolderTappedUnchecksAllBelow", {"Inbox", "Inbox"}, "uuuuuuuu", {}, false},
        ChoiceCase{"AStoreTakesEveryFolderInIt", {"SMS"}, "ccccccuu",
                   {"SMS/Drafts", "SMS/Inbox", "SMS/Inbox/Work", "SMS/Inbox/Work/Old", "SMS/Sent Items"}},
        ChoiceCase{"AStoreWithAFolderTakenOut", {"SMS", "Drafts"}, "puccccuu",
                   {"SMS/Inbox", "SMS/Inbox/Work", "SMS/Inbox/Work/Old", "SMS/Sent Items"}},
        ChoiceCase{"AStoresLastFolderTakenOutUnchecksIt", {"Other", "Notes"}, "uuuuuuuu", {}, false},
        // Every store is the whole: the export then takes every store as it
        // is when it runs, as without --folder.
        ChoiceCase{"EveryStoreIsTheWhole", {"SMS", "Other"}, "cccccccc", {}},
        ChoiceCase{"EveryFolderOneByOneIsTheWhole", {"Drafts", "Inbox", "Sent Items", "Notes"}, "cccccccc", {}}),
    quilltest::CaseName());

}  // namespace
