// The store watch: "Move after read" and "Move after send", the id stack's
// off state, and the engine's own moves.
//
// A change that must have no effect is checked with a probe: a later change
// that does move a message. Events reach the engine in commit order, so once
// the probe has moved, the change before it has been handled.
#include <gtest/gtest.h>

#include "tests/EngineFixture.h"

namespace quilltest {
namespace {

const TestRule kProbeRule{{u"Store", u"", u"", u"999", u"AND", u"", u"SMS/Probe", u"Move after read"}, 1};

SPropValue Flags(ULONG flags) {
    SPropValue value;
    value.ulPropTag = PR_MESSAGE_FLAGS;
    value.Value.ul = flags;
    return value;
}

SPropValue Subject(const char16_t* text) {
    SPropValue value;
    value.ulPropTag = PR_SUBJECT;
    value.Value.lpszW = const_cast<char16_t*>(text);
    return value;
}

class StoreWatchTest : public EngineTest {
protected:
    bool Lies(std::u16string_view path, std::u16string_view subject) {
        SubjectList subjects = SubjectsIn(path);
        return std::find(subjects.begin(), subjects.end(), subject) != subjects.end();
    }
    bool WaitLies(std::u16string_view path, std::u16string_view subject) {
        return WaitUntil([&] { return Lies(path, subject); }, kWatchTimeout);
    }
    // Reads a probe message and waits until the watch has moved it.
    void Probe() {
        std::u16string subject = u"probe" + std::u16string(1, static_cast<char16_t>(u'a' + probes_++));
        std::vector<BYTE> id = AddMessage(u"SMS/Inbox", {u"999", subject});
        SetMessageProps(id, {Flags(MSGFLAG_READ)});
        ASSERT_TRUE(WaitLies(u"SMS/Probe", subject));
    }
    int probes_ = 0;
};

TEST_F(StoreWatchTest, MoveAfterReadOnlyForAFlagsOnlyChange) {
    WriteRules({{{u"Store", u"", u"", u"111", u"AND", u"", u"SMS/Read", u"Move after read"}, 1}, kProbeRule});
    StartEngineProcess();
    std::vector<BYTE> read = AddMessage(u"SMS/Inbox", {u"111", u"read"});
    std::vector<BYTE> edited = AddMessage(u"SMS/Inbox", {u"111", u"edited"});
    std::vector<BYTE> stranger = AddMessage(u"SMS/Inbox", {u"222", u"stranger"});
    std::vector<BYTE> unread = AddMessage(u"SMS/Inbox", {u"111", u"unread"});

    SetMessageProps(read, {Flags(MSGFLAG_READ)});
    EXPECT_TRUE(WaitLies(u"SMS/Read", u"read"));

    // Flags that change without leaving the message read (a submit, a mark
    // as unread) are no read.
    SetMessageProps(unread, {Flags(MSGFLAG_UNSENT | MSGFLAG_FROMME)});
    SetMessageProps(edited, {Flags(MSGFLAG_READ), Subject(u"edited")});
    SetMessageProps(stranger, {Flags(MSGFLAG_READ)});
    Probe();
    EXPECT_TRUE(Lies(u"SMS/Inbox", u"edited"));
    EXPECT_TRUE(Lies(u"SMS/Inbox", u"stranger"));
    EXPECT_TRUE(Lies(u"SMS/Inbox", u"unread"));
    EXPECT_EQ(SubjectsIn(u"SMS/Read"), SubjectList{u"read"});
}

TEST_F(StoreWatchTest, MoveAfterSendOnlyFromTheSmsSentItems) {
    WriteRules({{{u"Store", u"", u"", u"333", u"AND", u"", u"SMS/Archive", u"Move after send"}, 1}, kProbeRule});
    StartEngineProcess();
    std::vector<BYTE> sent = AddMessage(u"SMS/Outbox", {u"", u"sent", 0, {u"+333"}});
    std::vector<BYTE> draft = AddMessage(u"SMS/Outbox", {u"", u"draft", 0, {u"+333"}});
    std::vector<BYTE> other = AddMessage(u"Other/Outbox", {u"", u"other", 0, {u"+333"}});
    std::vector<BYTE> unruled = AddMessage(u"SMS/Outbox", {u"", u"unruled", 0, {u"+444"}});

    MoveMessage(sent, u"SMS/Outbox", u"SMS/Sent Items");
    EXPECT_TRUE(WaitLies(u"SMS/Archive", u"sent"));

    MoveMessage(draft, u"SMS/Outbox", u"SMS/Drafts");
    MoveMessage(other, u"Other/Outbox", u"Other/Sent Items");
    MoveMessage(unruled, u"SMS/Outbox", u"SMS/Sent Items");
    Probe();
    EXPECT_TRUE(Lies(u"SMS/Drafts", u"draft"));
    EXPECT_TRUE(Lies(u"Other/Sent Items", u"other"));
    EXPECT_TRUE(Lies(u"SMS/Sent Items", u"unruled"));
    EXPECT_EQ(SubjectsIn(u"SMS/Archive"), SubjectList{u"sent"});
}

TEST_F(StoreWatchTest, NothingActsWhileTheStackIsOff) {
    WriteRules({{{u"Store", u"", u"", u"111", u"AND", u"", u"SMS/Read", u"Move after read"}, 1}, kProbeRule});
    StartEngineProcess();
    std::vector<BYTE> first = AddMessage(u"SMS/Inbox", {u"111", u"first"});
    Probe();
    Control(u"STACK_TURN_OFF");
    SetMessageProps(first, {Flags(MSGFLAG_READ)});
    Control(u"STACK_TURN_ON");
    Probe();
    EXPECT_TRUE(Lies(u"SMS/Inbox", u"first"));
    EXPECT_TRUE(SubjectsIn(u"SMS/Read").empty());
}

// The watch's own move into the sent-items folder would look like a sent
// message for the "Move after send" rule; the id stack keeps it ignored.
TEST_F(StoreWatchTest, TheEnginesOwnMoveIsIgnored) {
    WriteRules({{{u"Store", u"", u"", u"111", u"AND", u"", u"SMS/Sent Items", u"Move after read"}, 1},
                {{u"Store", u"", u"", u"111", u"AND", u"", u"SMS/Archive", u"Move after send"}, 1},
                kProbeRule});
    StartEngineProcess();
    std::vector<BYTE> message = AddMessage(u"SMS/Inbox", {u"111", u"mine"});
    SetMessageProps(message, {Flags(MSGFLAG_READ)});
    ASSERT_TRUE(WaitLies(u"SMS/Sent Items", u"mine"));
    Probe();
    EXPECT_TRUE(Lies(u"SMS/Sent Items", u"mine"));
    EXPECT_TRUE(SubjectsIn(u"SMS/Archive").empty());
}

}  // namespace
}  // namespace quilltest
