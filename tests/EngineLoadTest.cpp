// Ordinary use over a long time: many incoming messages with rules of every
// kind, reads, sends, bulk commands and the organizer's own operations in
// between. The id stack must never fill, so the engine keeps running.
#include <gtest/gtest.h>

#include "platform/base/Utf.h"
#include "tests/EngineFixture.h"

namespace quilltest {
namespace {

class EngineLoadTest : public EngineTest {};

TEST_F(EngineLoadTest, FiveHundredMessagesLeaveTheEngineRunning) {
    WriteRules({{{u"Hide", u"", u"", u"100", u"AND", u"secret"}, 1},
                {{u"Store", u"", u"", u"101", u"AND", u"", u"SMS/Kept", u"Immediately after receive"}, 1},
                {{u"Store", u"", u"", u"102", u"AND", u"", u"SMS/Read", u"Move after read"}, 1},
                {{u"Store", u"", u"", u"103", u"AND", u"", u"SMS/Archive", u"Move after send"}, 1},
                {{u"Backup", u"", u"", u"104", u"AND", u""}, 1},
                {{u"Export", u"", u"", u"105", u"NOT", u"private"}, 1},
                {{u"Tone", u"", u"", u"106", u"AND", u"", u"\\ring.wav", u"Play once"}, 1},
                {{u"Reply", u"", u"", u"107", u"AND", u"", u"Busy", u"0"}, 1},
                {{u"Forward", u"", u"", u"108", u"AND", u"", u"555", u"Original message"}, 1},
                {{u"Blacklist", u"", u"", u"109", u"AND", u""}, 1},
                {{u"Whitelist", u"", u"", u"109", u"AND", u"friend"}, 1},
                {{u"Encrypt", u"", u"", u"110", u"AND", u"", u"Reverse words"}, 1}});
    ChildProcess& engine = StartEngineProcess();
    const char16_t* bulk[] = {u"HIDE_ALL", u"UNHIDE_ALL", u"BACKUP_ALL", u"STORE_BYPROFILE", u"EXPORT_BYPROFILE"};
    for (int i = 0; i < 500; ++i) {
        std::u16string sender = u"+" + std::u16string(u"10") + static_cast<char16_t>(u'0' + i % 11);
        std::u16string subject = u"message " + std::u16string(1, static_cast<char16_t>(u'a' + i % 26));
        // The transport puts the message into the inbox and the rule client
        // asks which rules it matches.
        std::vector<BYTE> id = AddMessage(u"SMS/Inbox", {sender, subject});
        MatchRows(sender, subject);
        if (i % 7 == 0) {
            SPropValue read;
            read.ulPropTag = PR_MESSAGE_FLAGS;
            read.Value.ul = MSGFLAG_READ;
            SetMessageProps(id, {read});
        }
        if (i % 50 == 0) {
            std::vector<BYTE> sent = AddMessage(u"SMS/Outbox", {u"", subject, 0, {u"103"}});
            MoveMessage(sent, u"SMS/Outbox", u"SMS/Sent Items");
        }
        if (i % 17 == 0) {
            // The organizer's own operation on a selection.
            Control(u"STACK_TURN_OFF");
            MoveMessage(id, u"SMS/Inbox", u"SMS/Selected");
            Control(u"STACK_TURN_ON");
        }
        {
            // A draft that the messaging application creates and discards
            // without ever writing to it: its id has no change event to come.
            ComPtr<IMAPIFolder> drafts = ComPtr<IMAPIFolder>::Adopt(store_->OpenFolder(session_, u"SMS/Drafts"));
            ComPtr<IMessage> draft;
            ASSERT_EQ(drafts->CreateMessage(nullptr, 0, draft.Put()), S_OK);
            const ULONG tags[] = {PR_ENTRYID};
            SPropTagArray columns{1, tags};
            ULONG count = 0;
            SPropValue* raw = nullptr;
            ASSERT_EQ(draft->GetProps(&columns, 0, &count, &raw), S_OK);
            MapiBuffer<SPropValue> values(raw);
            ENTRYLIST list{1, &values[0].Value.bin};
            ASSERT_EQ(drafts->DeleteMessages(&list, 0, nullptr, 0), S_OK);
        }
        if (i % 50 == 49) Command(bulk[(i / 50) % 5]);
    }
    EXPECT_FALSE(engine.WaitExit(std::chrono::milliseconds(0)).has_value());
    EXPECT_EQ(MatchRows(u"107", u"x"), std::vector<std::u16string>{u"Reply|Busy|0|||||||||"});
    std::u16string answer = Command(u"UNHIDE_NEW");
    EXPECT_TRUE(answer.ends_with(u" messages unhided successfully.")) << platform::ToUtf8(answer);
    EXPECT_TRUE(EngineWindowExists());
}

}  // namespace
}  // namespace quilltest
