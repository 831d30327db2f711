// The tree builder over a real message store: which stores each operation
// shows, labels and counts, the messages that OK handles, the failure
// reports, and creating a folder in place.
#include "organizer/xTreeSelect.h"

#include <gtest/gtest.h>

#include <ostream>

#include "operations/Moves.h"
#include "organizer/CountSuffix.h"
#include "organizer/NewFolderEdit.h"
#include "platform/base/FailureInjection.h"
#include "platform/base/Utf.h"
#include "testsupport/CaseName.h"
#include "testsupport/operations/OperationsFixture.h"

namespace {

using opstest::AddMessage;
using opstest::Bytes;
using opstest::MessagesOf;
using opstest::SampleMessage;
using platform::FromUtf8;
using platform::ToUtf8;

opstest::SampleRecipient Recipient(std::u16string email, std::u16string name) {
    opstest::SampleRecipient recipient;
    recipient.email = std::move(email);
    recipient.name = std::move(name);
    return recipient;
}

// Fields not named here keep the defaults of SampleMessage. An empty sender name or address
// matters to the tests, because it decides what the label falls back to.
SampleMessage Sms(std::u16string subject, std::u16string senderName, std::u16string senderEmail = u"",
                  std::vector<opstest::SampleRecipient> recipients = {}) {
    SampleMessage message;
    message.subject = std::move(subject);
    message.senderName = std::move(senderName);
    message.senderEmail = std::move(senderEmail);
    message.recipients = std::move(recipients);
    return message;
}

class xTreeSelectTest : public opstest::OperationsTest {
protected:
    // The labels of the children of `parent`, in order.
    std::vector<std::string> Labels(TreeItem parent) const {
        std::vector<std::string> labels;
        for (TreeItem child : tree_.Children(parent)) labels.push_back(ToUtf8(tree_.GetItemLabel(child)));
        return labels;
    }

    // The child of `parent` whose label begins with `name`.
    TreeItem Child(TreeItem parent, const std::string& name) const {
        for (TreeItem child : tree_.Children(parent)) {
            // Matching the beginning lets a path leave out the count, so "Inbox" finds "Inbox
            // (3)". The first match in shown order wins, so names that share a beginning must be
            // written out further, as in "Anna [two]".
            if (ToUtf8(tree_.GetItemLabel(child)).starts_with(name)) return child;
        }
        // Reports without leaving the test, since the function returns a value. Item would then go
        // on from the top level, so later failures may follow from this one.
        ADD_FAILURE() << "no item " << name;
        return NO_TREE_ITEM;
    }

    // Goes down one label at a time from the top level; an empty path gives NO_TREE_ITEM.
    TreeItem Item(const std::vector<std::string>& path) const {
        TreeItem item = NO_TREE_ITEM;
        for (const std::string& name : path) item = Child(item, name);
        return item;
    }

    // Asks the store and not the tree, so it shows what an operation really moved. Messages in
    // subfolders are not counted, unlike in the tree's labels.
    std::size_t CountIn(std::u16string_view path) {
        ComPtr<IMAPIFolder> folder = ComPtr<IMAPIFolder>::Adopt(ProgramStore().OpenFolder(Session(), path));
        return MessagesOf(folder.Get()).size();
    }

    // Mode 1 shows messages and counts, mode 0 folders alone. The tree is not cleared here, so a
    // second Build in one test needs a new tree_ first.
    void Build(DWORD mode, std::u16string_view operation) {
        select_ = std::make_unique<xTreeSelect>(tree_, mode, operation);
        select_->GetStores();
    }

    SelectionTree tree_;
    // Declared after tree_ and so destroyed before it, since the builder was given that tree to
    // work on.
    std::unique_ptr<xTreeSelect> select_;
};

// stores lists the expected top-level labels without counts, in the tree's sorted order.
struct StoreCase {
    const char* name;
    DWORD mode;
    const char16_t* operation;
    std::vector<std::string> stores;
};

void PrintTo(const StoreCase& storeCase, std::ostream* out) { *out << storeCase.name; }

class StoresShownTest : public xTreeSelectTest, public ::testing::WithParamInterface<StoreCase> {};

TEST_P(StoresShownTest, ByOperation) {
    // The two messages bring the Hided and Other stores into being; SMS is there without them.
    AddMessage(Session(), u"Hided/SMS/Inbox", Sms(u"hidden", u"Anna", u"", {}));
    AddMessage(Session(), u"Other/Notes", Sms(u"note", u"Bela", u"", {}));
    Build(GetParam().mode, GetParam().operation);
    std::vector<std::string> stores;
    // Labels carry a count in mode 1 and none in mode 0; with the suffix cut, one expected list
    // fits both.
    for (const std::string& label : Labels(NO_TREE_ITEM)) stores.push_back(ToUtf8(StripCountSuffix(FromUtf8(label))));
    EXPECT_EQ(stores, GetParam().stores);
}

// Hide leaves out the Hided store and Unhide shows nothing else. Backup and Export show all three,
// while EXPORT_MESSAGES leaves out Hided although Export does not.
INSTANTIATE_TEST_SUITE_P(
    Operations, StoresShownTest,
    ::testing::Values(StoreCase{"FolderPicker", 0, u"", {"Hided", "Other", "SMS"}},
                      StoreCase{"Hide", 1, u"Hide", {"Other", "SMS"}},
                      StoreCase{"Unhide", 1, u"Unhide", {"Hided"}},
                      StoreCase{"Backup", 1, u"Backup", {"Hided", "Other", "SMS"}},
                      StoreCase{"Export", 1, u"Export", {"Hided", "Other", "SMS"}},
                      StoreCase{"ExportMessages", 0, EXPORT_MESSAGES, {"Other", "SMS"}}),
    quilltest::CaseName());

// Each message covers one way to form a label: sender name with subject, sender address when the
// name is empty, no brackets when the subject is empty, and recipients joined by a comma when
// there is no sender at all.
TEST_F(xTreeSelectTest, MessageSelectionCountsAndLabels) {
    AddMessage(Session(), u"SMS/Inbox", Sms(u"hello", u"Anna", u"+361", {}));
    AddMessage(Session(), u"SMS/Inbox", Sms(u"by number", u"", u"+362", {}));
    AddMessage(Session(), u"SMS/Inbox/Family", Sms(u"", u"Mum", u"", {}));
    AddMessage(Session(), u"SMS/Sent Items",
               Sms(u"sent", u"", u"", {Recipient(u"+363", u"Bela"), Recipient(u"+364", u"Cili")}));
    AddMessage(Session(), u"SMS/Drafts", Sms(u"draft", u"", u"", {Recipient(u"+365", u""), Recipient(u"+366", u"Dora")}));
    Build(1, u"Backup");

    // A count takes in all levels below: Inbox has 2 messages of its own and 1 in Family, which
    // gives 3, and with 1 in Drafts and 1 in Sent Items the store has 5.
    EXPECT_EQ(Labels(NO_TREE_ITEM), (std::vector<std::string>{"SMS (5)"}));
    TreeItem sms = Item({"SMS"});
    EXPECT_EQ(Labels(sms), (std::vector<std::string>{"Deleted Items (0)", "Drafts (1)", "Inbox (3)", "Outbox (0)",
                                                     "Sent Items (1)"}));
    // Subfolders first, then the folder's messages in the order they came.
    EXPECT_EQ(Labels(Item({"SMS", "Inbox"})),
              (std::vector<std::string>{"Family (1)", "Anna [hello]", "+362 [by number]"}));
    EXPECT_EQ(Labels(Item({"SMS", "Inbox", "Family"})), (std::vector<std::string>{"Mum"}));
    EXPECT_EQ(Labels(Item({"SMS", "Sent Items"})), (std::vector<std::string>{"Bela, Cili [sent]"}));
    // A recipient without a name is shown by its number.
    EXPECT_EQ(Labels(Item({"SMS", "Drafts"})), (std::vector<std::string>{"+365, Dora [draft]"}));

    ASSERT_EQ(select_->Messages().size(), 5u);
    // The table lists the messages in the order the walk met them: a
    // folder's subfolders before its own messages, folders in store order.
    std::vector<std::string> paths;
    for (const SelectionEntry& entry : select_->Messages()) paths.push_back(ToUtf8(entry.folderPath));
    // Drafts comes last here though it stands above Inbox in the tree: the tree sorts its labels,
    // the table does not.
    EXPECT_EQ(paths, (std::vector<std::string>{"SMS/Inbox/Family", "SMS/Inbox", "SMS/Inbox", "SMS/Sent Items",
                                               "SMS/Drafts"}));
    for (const SelectionEntry& entry : select_->Messages()) {
        EXPECT_TRUE(tree_.IsMessage(entry.item));
        // Compares addresses, so EntryOf has to give the table's own entry and not an equal copy.
        EXPECT_EQ(select_->EntryOf(entry.item), &entry);
    }
}

TEST_F(xTreeSelectTest, FolderPickerHasNoMessagesNorCounts) {
    // Without a message in Family the checks below would pass even if the picker did list
    // messages.
    AddMessage(Session(), u"SMS/Inbox/Family", Sms(u"", u"Mum", u"", {}));
    Build(0, u"");
    EXPECT_EQ(Labels(NO_TREE_ITEM), (std::vector<std::string>{"SMS"}));
    EXPECT_EQ(Labels(Item({"SMS", "Inbox"})), (std::vector<std::string>{"Family"}));
    EXPECT_TRUE(tree_.Children(Item({"SMS", "Inbox", "Family"})).empty());
    EXPECT_TRUE(select_->Messages().empty());
    EXPECT_EQ(ToUtf8(tree_.BuildTreePath(Item({"SMS", "Inbox", "Family"}), u"/")), "SMS/Inbox/Family");
}

TEST_F(xTreeSelectTest, HidingACheckedFolderMovesExactlyItsMessages) {
    AddMessage(Session(), u"SMS/Inbox", Sms(u"one", u"Anna", u"", {}));
    AddMessage(Session(), u"SMS/Inbox", Sms(u"two", u"Anna", u"", {}));
    AddMessage(Session(), u"SMS/Inbox/Family", Sms(u"three", u"Mum", u"", {}));
    AddMessage(Session(), u"SMS/Sent Items", Sms(u"four", u"Me", u"", {}));
    Build(1, u"Hide");
    tree_.TapCheckBox(Item({"SMS", "Inbox", "Family"}));
    // The whole label is needed, because "Anna" alone would find "Anna [one]".
    tree_.TapCheckBox(Item({"SMS", "Inbox", "Anna [two]"}));
    ASSERT_EQ(tree_.GetCheckState(Item({"SMS", "Inbox"})), CHECK_PARTLY);
    // Messages are counted and folders are not: Family is checked as well, but the two are Mum's
    // message and "two".
    EXPECT_EQ(select_->CheckedCount(), 2u);

    std::vector<std::pair<DWORD, DWORD>> progress;
    EXPECT_EQ(select_->ApplySelection([&](DWORD done, DWORD of) { progress.emplace_back(done, of); }), 2u);
    // Progress is reported once before the first message is handled, with 0 done, and ends with
    // all done.
    EXPECT_EQ(progress.front(), std::make_pair(DWORD{0}, DWORD{2}));
    EXPECT_EQ(progress.back(), std::make_pair(DWORD{2}, DWORD{2}));
    EXPECT_EQ(CountIn(u"SMS/Inbox"), 1u);
    EXPECT_EQ(CountIn(u"SMS/Inbox/Family"), 0u);
    EXPECT_EQ(CountIn(u"SMS/Sent Items"), 1u);
    // The path is kept below the Hided store, so SMS/Inbox becomes Hided/SMS/Inbox. That is what
    // lets Unhide find the way back.
    EXPECT_EQ(CountIn(u"Hided/SMS/Inbox"), 1u);
    EXPECT_EQ(CountIn(u"Hided/SMS/Inbox/Family"), 1u);
}

TEST_F(xTreeSelectTest, UnhidingTheHidedStoreBringsMessagesBack) {
    AddMessage(Session(), u"Hided/SMS/Inbox", Sms(u"one", u"Anna", u"", {}));
    AddMessage(Session(), u"Hided/SMS/Inbox", Sms(u"two", u"Anna", u"", {}));
    Build(1, u"Unhide");
    // Tapping the store checks the messages two folders down, and each returns to its path without
    // the leading Hided.
    tree_.TapCheckBox(Item({"Hided"}));
    EXPECT_EQ(select_->ApplySelection(), 2u);
    EXPECT_EQ(CountIn(u"SMS/Inbox"), 2u);
    EXPECT_EQ(CountIn(u"Hided/SMS/Inbox"), 0u);
}

TEST_F(xTreeSelectTest, NothingCheckedHandlesNothing) {
    AddMessage(Session(), u"SMS/Inbox", Sms(u"one", u"Anna", u"", {}));
    Build(1, u"Hide");
    // Called without a progress function, which is optional.
    EXPECT_EQ(select_->ApplySelection(), 0u);
    EXPECT_EQ(CountIn(u"SMS/Inbox"), 1u);
}

TEST_F(xTreeSelectTest, AnUnreadableRecipientTableGivesNoNames) {
    AddMessage(Session(), u"SMS/Inbox", Sms(u"one", u"", u"", {Recipient(u"+1", u"Bela")}));
    // Fails every call and not just the first, so the result does not depend on how often the
    // builder asks for the table.
    platform::FailCall("IMessage::GetRecipientTable", 0, platform::kForever);
    Build(1, u"Backup");
    // The failure does not end the program. The message has no sender either, so the name part is
    // empty and the space before the bracket remains.
    EXPECT_EQ(Labels(Item({"SMS", "Inbox"})), (std::vector<std::string>{" [one]"}));
}

// text and place are the message and the routine that the fatal error must name.
struct FailureCase {
    const char* name;
    const char* call;
    // How many calls succeed before the failing one. SetColumns with 3 lets the store table, SMS's
    // hierarchy and Inbox's hierarchy pass and fails at Inbox's contents.
    std::uint32_t skip;
    const char* text;
    const char* place;
};

void PrintTo(const FailureCase& failureCase, std::ostream* out) { *out << failureCase.name; }

class TreeFailureTest : public xTreeSelectTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(TreeFailureTest, EndsTheProgramAtTheRoutine) {
    AddMessage(Session(), u"SMS/Inbox", Sms(u"one", u"Anna", u"", {}));
    // A walk first, so that every folder opens from the store's cache and
    // the calls counted are the tree builder's own.
    Build(1, u"Backup");
    // Starts the second walk from an empty tree, because Build would otherwise add to the items
    // already there.
    tree_ = SelectionTree();
    platform::ClearFailures();
    // Set after the first walk, so the calls made while adding the message and filling the cache
    // are not the ones that fail.
    platform::FailCall(GetParam().call, GetParam().skip);
    EXPECT_FATAL_ERROR(Build(1, u"Backup"), GetParam().text, GetParam().place);
}

// The calls in order: the store table and its columns; SMS's hierarchy;
// Inbox's hierarchy, then its contents; each message opened for its
// recipients. The cached folder opens (SMS, Inbox twice) come first.
INSTANTIATE_TEST_SUITE_P(
    Calls, TreeFailureTest,
    ::testing::Values(
        FailureCase{"Logon", "MAPILogonEx", 0, "MAPILogonEx failed.", "xTreeSelect::GetStores"},
        FailureCase{"StoreTable", "IMAPISession::GetMsgStoresTable", 0, "GetMsgStoresTable failed.",
                    "xTreeSelect::GetStores"},
        FailureCase{"StoreColumns", "IMAPITable::SetColumns", 0, "SetColumns failed.", "xTreeSelect::GetStores"},
        FailureCase{"Logoff", "IMAPISession::Logoff", 0, "Logoff failed.", "xTreeSelect::GetStores"},
        FailureCase{"Hierarchy", "IMAPIFolder::GetHierarchyTable", 0, "GetHierarchyTable failed.",
                    "xTreeSelect::GetFolders"},
        FailureCase{"HierarchyColumns", "IMAPITable::SetColumns", 1, "SetColumns failed.",
                    "xTreeSelect::GetFolders"},
        FailureCase{"Contents", "IMAPIFolder::GetContentsTable", 0, "GetContentTable failed.",
                    "xTreeSelect::GetMessages"},
        FailureCase{"ContentsColumns", "IMAPITable::SetColumns", 3, "SetColumns failed.",
                    "xTreeSelect::GetMessages"},
        FailureCase{"Recipient", "IMAPISession::OpenEntry", 3, "OpenEntry failed.", "xTreeSelect::GetRecipient"}),
    quilltest::CaseName());

// ---- Creating a folder in place ----

struct NewFolderCase {
    const char* name;
    // As in Build; mode 1 also means that labels carry counts, which NewFolderEdit is told
    // separately.
    DWORD mode;
    std::vector<std::string> selected;  // empty: nothing selected
    // No value stands for a cancelled edit, which is not the same input as an empty name.
    std::optional<std::u16string> typed;
    const char* createdPath;            // "" when nothing is made
};

void PrintTo(const NewFolderCase& newFolderCase, std::ostream* out) { *out << newFolderCase.name; }

class NewFolderTest : public xTreeSelectTest, public ::testing::WithParamInterface<NewFolderCase> {
protected:
    // Builds a second tree from the store, so a folder that was merely added to tree_ does not
    // count as made. Mode 0 gives labels without counts, which can be compared with the path's
    // parts as they are.
    bool FolderExists(std::u16string_view path) {
        std::vector<std::u16string> parts = SplitFolderPath(path);
        TreeItem item = NO_TREE_ITEM;
        SelectionTree fresh;
        xTreeSelect walk(fresh, 0, u"");
        walk.GetStores();
        for (const std::u16string& part : parts) {
            TreeItem found = NO_TREE_ITEM;
            for (TreeItem child : fresh.Children(item)) {
                if (fresh.GetItemLabel(child) == part) found = child;
            }
            // A missing part ends the search; going on from NO_TREE_ITEM would look for the next
            // part among the stores.
            if (found == NO_TREE_ITEM) return false;
            item = found;
        }
        return true;
    }
};

// Follows one edit from start to end: CreateFolder adds a placeholder item, BeginLabelEdit opens
// its label and EndLabelEdit either makes the folder in the store or takes the item back out of
// the tree.
TEST_P(NewFolderTest, CreatesOrTakesBack) {
    const NewFolderCase& test = GetParam();
    // Makes the folder with a bracket in its own name. In mode 1 its label is "Work (old) (1)", in
    // mode 0 "Work (old)".
    AddMessage(Session(), u"SMS/Work (old)", Sms(u"one", u"Anna", u"", {}));
    Build(test.mode, test.mode == 1 ? u"Backup" : u"");
    NewFolderEdit edit(tree_, test.mode == 1);
    TreeItem selected = test.selected.empty() ? NO_TREE_ITEM : Item(test.selected);
    TreeItem added = edit.CreateFolder(selected);
    EXPECT_EQ(ToUtf8(tree_.GetItemLabel(added)), "New Folder");
    EXPECT_TRUE(edit.NewFolderPending());
    // While a new folder is pending, other items refuse editing, and the refusal must not leave an
    // edit active.
    EXPECT_FALSE(edit.BeginLabelEdit(Item({"SMS"})));
    EXPECT_FALSE(edit.LabelEditActive());
    EXPECT_TRUE(edit.BeginLabelEdit(added));
    EXPECT_TRUE(edit.LabelEditActive());

    NewFolderEdit::Outcome outcome = edit.EndLabelEdit(test.typed);
    // The pending state ends with the edit whatever the outcome, so a refused name leaves nothing
    // to finish later.
    EXPECT_FALSE(edit.NewFolderPending());
    EXPECT_FALSE(edit.LabelEditActive());
    std::string createdPath = test.createdPath;
    // Cancelling, an empty name, the default label and a sibling's name all end the same way: the
    // item is deleted and nothing is made.
    if (createdPath.empty()) {
        EXPECT_EQ(outcome, NewFolderEdit::Outcome::Deleted);
        EXPECT_TRUE(tree_.IsDeleted(added));
        return;
    }
    EXPECT_EQ(outcome, NewFolderEdit::Outcome::Created);
    EXPECT_EQ(ToUtf8(edit.CreatedPath()), createdPath);
    // The typed name gets " (0)" where labels carry counts, since the folder starts out empty,
    // while CreatedPath leaves the counts out.
    EXPECT_EQ(ToUtf8(tree_.GetItemLabel(added)), ToUtf8(*test.typed) + (test.mode == 1 ? " (0)" : ""));
    EXPECT_TRUE(FolderExists(FromUtf8(createdPath)));
}

// Names are compared ignoring case and without the count: "inbox" clashes with the label "Inbox
// (0)" just as "INBOX" does with "Inbox". "new folder" is refused because it equals the default
// label. With nothing selected the new folder goes to the top level, so "Archive" becomes a store.
INSTANTIATE_TEST_SUITE_P(
    Names, NewFolderTest,
    ::testing::Values(
        NewFolderCase{"UnderAFolder", 0, {"SMS", "Inbox"}, u"Friends", "SMS/Inbox/Friends"},
        NewFolderCase{"CountsLeftOutOfThePath", 1, {"SMS", "Inbox"}, u"Friends", "SMS/Inbox/Friends"},
        NewFolderCase{"BracketedNameLosesItsPart", 1, {"SMS", "Work (old)"}, u"Sub", "SMS/Work/Sub"},
        NewFolderCase{"BracketedNameKeptInThePicker", 0, {"SMS", "Work (old)"}, u"Sub", "SMS/Work (old)/Sub"},
        NewFolderCase{"TopLevelMakesAStore", 0, {}, u"Archive", "Archive"},
        NewFolderCase{"DefaultLabelInAnyCase", 1, {"SMS"}, u"new folder", ""},
        NewFolderCase{"SiblingIgnoringCase", 0, {"SMS"}, u"INBOX", ""},
        NewFolderCase{"SiblingIgnoringItsCount", 1, {"SMS"}, u"inbox", ""},
        NewFolderCase{"EmptyName", 0, {"SMS"}, u"", ""},
        NewFolderCase{"Cancelled", 1, {"SMS"}, std::nullopt, ""}),
    quilltest::CaseName());

TEST_F(xTreeSelectTest, EndingAnEditWithoutANewFolderDoesNothing) {
    Build(0, u"");
    NewFolderEdit edit(tree_, false);
    std::size_t before = tree_.Children(Item({"SMS"})).size();
    // The name itself would be acceptable, so the result comes from the missing CreateFolder call
    // alone.
    EXPECT_EQ(edit.EndLabelEdit(u"Friends"), NewFolderEdit::Outcome::NotPending);
    // The child count shows that the tree was left as it was.
    EXPECT_EQ(tree_.Children(Item({"SMS"})).size(), before);
}

}  // namespace
