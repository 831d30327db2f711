// The bulk commands on a prepared store: answers, effects, the store filter
// by the store name "Hided", and the messages of a store's top folder, which
// no command touches.
#include <gtest/gtest.h>

#include <regex>

#include "platform/base/Utf.h"
#include "tests/EngineFixture.h"

namespace quilltest {
namespace {

class BulkCommandTest : public EngineTest {
protected:
    // SMS (top folder): top. SMS/Inbox: a1 (from 111, unread), b2 (from 222,
    // read). SMS/Inbox/Sub: a3 (from 111, unread). SMS/Sent Items: s4 (to 333,
    // no sender, unread).
    void PrepareStore() {
        AddMessage(u"SMS", {u"111", u"top"});
        AddMessage(u"SMS/Inbox", {u"111", u"a1"});
        b2_ = AddMessage(u"SMS/Inbox", {u"222", u"b2", MSGFLAG_READ});
        AddMessage(u"SMS/Inbox/Sub", {u"111", u"a3"});
        AddMessage(u"SMS/Sent Items", {u"", u"s4", 0, {u"+333"}});
    }
    std::vector<BYTE> b2_;
};

TEST_F(BulkCommandTest, HideAllAndUnhideWalkOnlyTheirStores) {
    PrepareStore();
    StartEngineProcess();
    EXPECT_EQ(Command(u"HIDE_ALL"), u"4 messages hided successfully.");
    EXPECT_EQ(SubjectsIn(u"SMS"), SubjectList{u"top"});
    EXPECT_TRUE(SubjectsIn(u"SMS/Inbox").empty());
    EXPECT_EQ(SubjectsIn(u"Hided/SMS/Inbox"), (SubjectList{u"a1", u"b2"}));
    EXPECT_EQ(SubjectsIn(u"Hided/SMS/Inbox/Sub"), SubjectList{u"a3"});
    EXPECT_EQ(SubjectsIn(u"Hided/SMS/Sent Items"), SubjectList{u"s4"});

    // Everything is hidden now, and the "Hided" store is not walked.
    EXPECT_EQ(Command(u"HIDE_ALL"), u"0 messages hided successfully.");
    EXPECT_EQ(Command(u"HIDE_BYPROFILE"), u"0 messages hided successfully.");

    EXPECT_EQ(Command(u"UNHIDE_NEW"), u"3 messages unhided successfully.");
    EXPECT_EQ(SubjectsIn(u"Hided/SMS/Inbox"), SubjectList{u"b2"});
    EXPECT_EQ(SubjectsIn(u"SMS/Inbox/Sub"), SubjectList{u"a3"});
    EXPECT_EQ(Command(u"UNHIDE_ALL"), u"1 messages unhided successfully.");
    EXPECT_EQ(SubjectsIn(u"SMS/Inbox"), (SubjectList{u"a1", u"b2"}));
    EXPECT_EQ(SubjectsIn(u"SMS/Sent Items"), SubjectList{u"s4"});
    EXPECT_EQ(SubjectsIn(u"SMS"), SubjectList{u"top"});
    EXPECT_EQ(Command(u"UNHIDE_ALL"), u"0 messages unhided successfully.");
}

TEST_F(BulkCommandTest, ByProfileCommandsFollowTheCurrentProfilesRules) {
    PrepareStore();
    WriteRules({{{u"Hide", u"", u"", u"111", u"AND", u""}, 1},
                // Not in the current profile: never acts.
                {{u"Hide", u"", u"", u"222", u"AND", u""}, 2},
                // Matches the sent message through its recipient.
                {{u"Store", u"", u"", u"333", u"AND", u"", u"SMS/Archive", u"Move after send"}, 1},
                {{u"Store", u"", u"", u"222", u"AND", u"", u"SMS/Inbox", u"Immediately after receive"}, 1}});
    StartEngineProcess();
    EXPECT_EQ(Command(u"EXPORT_BYPROFILE"), u"0 messages exported successfully.");
    EXPECT_EQ(Command(u"HIDE_BYPROFILE"), u"2 messages hided successfully.");
    EXPECT_EQ(SubjectsIn(u"Hided/SMS/Inbox"), SubjectList{u"a1"});
    EXPECT_EQ(SubjectsIn(u"Hided/SMS/Inbox/Sub"), SubjectList{u"a3"});
    EXPECT_EQ(SubjectsIn(u"SMS/Inbox"), SubjectList{u"b2"});
    EXPECT_EQ(SubjectsIn(u"SMS"), SubjectList{u"top"});

    // b2 already lies in its rule's folder; s4 is moved for its recipient.
    EXPECT_EQ(Command(u"STORE_BYPROFILE"), u"1 messages stored successfully.");
    EXPECT_EQ(SubjectsIn(u"SMS/Archive"), SubjectList{u"s4"});
    EXPECT_TRUE(SubjectsIn(u"SMS/Sent Items").empty());
    EXPECT_EQ(Command(u"STORE_BYPROFILE"), u"0 messages stored successfully.");
}

TEST_F(BulkCommandTest, BackupExportAndRestore) {
    PrepareStore();
    WriteRules({{{u"Backup", u"", u"", u"222", u"AND", u""}, 1}, {{u"Hide", u"", u"", u"111", u"AND", u""}, 1}});
    StartEngineProcess();
    // Hidden messages are backed up like all others.
    EXPECT_EQ(Command(u"HIDE_BYPROFILE"), u"2 messages hided successfully.");
    EXPECT_EQ(Command(u"BACKUP_ALL"), u"Message backup was successfull. (4 messages)");
    EXPECT_EQ(Command(u"BACKUP_ALL"), u"Message backup was successfull. (0 messages)");
    EXPECT_EQ(Command(u"BACKUP_BYPROFILE"), u"Message backup was successfull. (0 messages)");
    EXPECT_EQ(Command(u"EXPORT_ALL"), u"4 messages exported successfully.");
    EXPECT_EQ(Command(u"EXPORT_ALL"), u"0 messages exported successfully.");

    // A message deleted after the backup comes back.
    ComPtr<IMAPIFolder> inbox = ComPtr<IMAPIFolder>::Adopt(store_->OpenFolder(session_, u"SMS/Inbox"));
    SBinary entry{static_cast<ULONG>(b2_.size()), b2_.data()};
    ENTRYLIST list{1, &entry};
    ASSERT_EQ(inbox->DeleteMessages(&list, 0, nullptr, 0), S_OK);
    ASSERT_TRUE(SubjectsIn(u"SMS/Inbox").empty());
    EXPECT_EQ(Command(u"RESTORE_NORMAL"), u"Message restore was successfull. (1 messages)");
    EXPECT_EQ(SubjectsIn(u"SMS/Inbox"), SubjectList{u"b2"});
    std::string extra = platform::ToUtf8(Command(u"RESTORE_EXTRA"));
    EXPECT_TRUE(std::regex_match(extra, std::regex(R"(Message restore was successfull\. \(-?\d+ messages\))")))
        << extra;
}

}  // namespace
}  // namespace quilltest
