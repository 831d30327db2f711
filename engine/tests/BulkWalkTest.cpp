#include "engine/BulkCommands.h"

#include <gtest/gtest.h>

#include "platform/FailureInjection.h"
#include "operations/tests/OperationsFixture.h"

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

TEST_F(BulkWalkTest, RuleTextJoinsSubjectAndBody) {
    qMsg message(Session());
    EXPECT_EQ(MessageRuleText(message), u"");
    message.SetSubject(u"Hello");
    EXPECT_EQ(MessageRuleText(message), u"Hello");
    Bytes body = Utf16Bytes(u"world");
    message.SetBody(body);
    EXPECT_EQ(MessageRuleText(message), u"Hello world");
    qMsg bodyOnly(Session());
    bodyOnly.SetBody(body);
    EXPECT_EQ(MessageRuleText(bodyOnly), u"world");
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        platform::ClearFailures();
        platform::FailCall(c.call, c.skip);
        EXPECT_FATAL_ERROR(Walk(u"NoSuchOperation"), c.text, c.place);
    }
    platform::ClearFailures();
}

}  // namespace
}  // namespace opstest
