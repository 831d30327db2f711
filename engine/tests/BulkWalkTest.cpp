#include "engine/BulkCommands.h"

#include <gtest/gtest.h>

#include "engine/MoveGroup.h"
#include "platform/base/FailureInjection.h"
#include "store/xStore.h"
#include "testsupport/operations/OperationsFixture.h"

namespace opstest {
namespace {

class BulkWalkTest : public OperationsTest {
protected:
    BulkWalkTest() {
        CreateDirectoryW(u"\\Out\\Settings", nullptr);
        WriteHostFile(Host(u"\\Out\\Settings\\Rules.dat"), "");
        rules_ = std::make_unique<xRule>();
        cache_ = std::make_unique<xCache>(*rules_);
    }
    DWORD Walk(std::u16string_view operation) {
        BulkContext context{*rules_, *cache_, nullptr};
        return MakeRules(context, operation);
    }
    std::unique_ptr<xRule> rules_;
    std::unique_ptr<xCache> cache_;
};

TEST(WalksStoreTest, HiddenStoreFilter) {
    EXPECT_TRUE(WalksStore(u"HideAll", u"SMS"));
    EXPECT_FALSE(WalksStore(u"HideAll", u"Hided"));
    EXPECT_FALSE(WalksStore(u"Hide", u"Hided"));
    EXPECT_TRUE(WalksStore(u"Hide", u"Hided2"));
    EXPECT_TRUE(WalksStore(u"UnhideNew", u"Hided"));
    EXPECT_FALSE(WalksStore(u"UnhideAll", u"SMS"));
    EXPECT_FALSE(WalksStore(u"UnhideAll", u"hided"));
    for (const char16_t* operation : {u"BackupAll", u"ExportAll", u"Store", u"Backup", u"Export"}) {
        EXPECT_TRUE(WalksStore(operation, u"Hided"));
        EXPECT_TRUE(WalksStore(operation, u"SMS"));
    }
}

TEST_F(BulkWalkTest, MatchTextJoinsSubjectAndBody) {
    qMsg message(Session());
    EXPECT_EQ(MessageMatchText(message), u"");
    message.SetSubject(u"Hello");
    EXPECT_EQ(MessageMatchText(message), u"Hello");
    Bytes body = Utf16Bytes(u"world");
    message.SetBody(body);
    EXPECT_EQ(MessageMatchText(message), u"Hello world");
    qMsg bodyOnly(Session());
    bodyOnly.SetBody(body);
    EXPECT_EQ(MessageMatchText(bodyOnly), u"world");
}

// Each failing messaging call of the walk ends it with its text and place.
TEST_F(BulkWalkTest, FailingCallsOfTheWalk) {
    SampleMessage sample;
    sample.subject.assign(7, u'x');
    AddMessage(Session(), u"SMS/Inbox", sample);
    ASSERT_EQ(Walk(u"NoSuchOperation"), 0u);
    struct Case {
        const char* call;
        std::uint32_t skip;
        const char* text;
        const char* place;
    };
    const Case cases[] = {
        {"IMAPISession::GetMsgStoresTable", 0, "GetMsgStoresTable failed.", "MakeRules"},
        {"IMAPITable::SetColumns", 0, "SetColumns failed.", "MakeRules"},
        {"IMAPISession::OpenMsgStore", 0, "OpenMsgStore failed.", "MakeRules"},
        {"IMsgStore::GetProps", 0, "GetProps failed.", "MakeRules"},
        {"IMsgStore::OpenEntry", 0, "OpenEntry failed.", "MakeRules"},
        {"IMAPIFolder::GetHierarchyTable", 0, "GetHierarchyTable failed.", "MakeRulesRec"},
        {"IMAPITable::SetColumns", 1, "SetColumns failed.", "MakeRulesRec"},
        {"IMAPISession::OpenEntry", 0, "OpenEntry failed.", "MakeRulesRec"},
        {"IMAPIFolder::GetContentsTable", 0, "GetContentsTable failed.", "MakeRulesRec"},
        {"IMAPITable::SetColumns", 2, "SetColumns failed.", "MakeRulesRec"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        platform::ClearFailures();
        platform::FailCall(c.call, c.skip);
        EXPECT_FATAL_ERROR(Walk(u"NoSuchOperation"), c.text, c.place);
    }
    platform::ClearFailures();
}

// The moves of a hiding walk are committed in groups. A walk that ends
// inside a group keeps every group committed before and nothing of the one
// under way: each message is whole, in its folder or in the hidden one,
// never in both or lost.
TEST_F(BulkWalkTest, AWalkEndingInsideAGroupKeepsTheGroupsBefore) {
    constexpr DWORD kMessages = MoveGroup::kMovesPerGroup + 10;
    SampleMessage sample;
    sample.subject = u"hello";
    sample.senderEmail = u"555";
    for (DWORD i = 0; i < kMessages; ++i) AddMessage(Session(), u"SMS/Inbox", sample);
    auto count = [&](std::u16string_view path) {
        ComPtr<IMAPIFolder> folder = ComPtr<IMAPIFolder>::Adopt(ProgramStore().OpenFolder(Session(), path));
        return MessagesOf(folder.Get()).size();
    };
    struct Case {
        const char* call;
        std::uint32_t skip;
        const char* text;
        const char* place;
        std::size_t fewestHidden, mostHidden;
    };
    // A move fails after more than a group's worth: the group under way
    // holds fewer than kMovesPerGroup of the moves before it (a group may
    // also have ended on time), every earlier one stays. The first commit
    // fails: nothing is hidden.
    constexpr DWORD kMovesBefore = MoveGroup::kMovesPerGroup + 5;
    const Case cases[] = {
        {"IMAPIFolder::CopyMessages", kMovesBefore, "CopyMessages failed.", "HideMessage",
         kMovesBefore - (MoveGroup::kMovesPerGroup - 1), kMovesBefore},
        {"MessageWriteBatch::Commit", 0, "Commit failed.", "MakeRulesRec", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        platform::FailCall(c.call, c.skip);
        EXPECT_FATAL_ERROR(Walk(u"HideAll"), c.text, c.place);
        platform::ClearFailures();
        std::size_t hidden = count(u"Hided/SMS/Inbox");
        EXPECT_GE(hidden, c.fewestHidden);
        EXPECT_LE(hidden, c.mostHidden);
        EXPECT_EQ(hidden + count(u"SMS/Inbox"), kMessages);
        // The rest is walked again; every message comes through whole.
        EXPECT_EQ(Walk(u"UnhideAll"), hidden);
        EXPECT_EQ(count(u"SMS/Inbox"), kMessages);
    }
    EXPECT_EQ(Walk(u"HideAll"), kMessages);
    std::vector<Bytes> ids;
    {
        ComPtr<IMAPIFolder> folder =
            ComPtr<IMAPIFolder>::Adopt(ProgramStore().OpenFolder(Session(), u"Hided/SMS/Inbox"));
        ids = MessagesOf(folder.Get());
    }
    ASSERT_EQ(ids.size(), kMessages);
    EXPECT_EQ(ReadMessage(Session(), ids.back(), u"Hided/SMS/Inbox")->Subject(), std::optional<std::u16string>(u"hello"));
}

}  // namespace
}  // namespace opstest
