/*
 * Checks the operations that move a message between folders: hiding and unhiding it, and filing it
 * by a Store rule. A message is placed in a folder of the program's store and read into a copy;
 * the operation works from that copy, and the tests then look up the message's id in the source
 * and target folders. Hidden messages keep their old path below the Hided folder, which is how
 * unhiding knows where to put them back. The filing operations return 1 when they moved the
 * message and 0 when they left it.
 */
#include "operations/Moves.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/base/FailureInjection.h"
#include "platform/base/TestClock.h"
#include "testsupport/operations/OperationsFixture.h"

namespace opstest {
namespace {

class MovesTest : public OperationsTest {
protected:
    // The constructor runs before the test body, so the file is there when StoreRule makes its
    // table.
    MovesTest() {
        // An empty rule file, so that a rule table loads at once.
        CreateDirectoryW(u"\\Out\\Settings", nullptr);
        WriteHostFile(Host(u"\\Out\\Settings\\Rules.dat"), "");
    }

    // A message at `path`, read into a copy whose folder path is `path`.
    std::unique_ptr<qMsg> Message(std::u16string_view path, std::u16string subject = u"hello") {
        SampleMessage sample;
        sample.subject = std::move(subject);
        sample.senderEmail = u"555";
        Bytes id = AddMessage(Session(), path, sample);
        return ReadMessage(Session(), id, path);
    }

    // Ids of the messages in the folder path (opening it creates it).
    std::vector<Bytes> In(std::u16string_view path) {
        // Since the folder comes into being here, an empty result does not tell a missing folder
        // from an empty one.
        ComPtr<IMAPIFolder> folder = ComPtr<IMAPIFolder>::Adopt(ProgramStore().OpenFolder(Session(), path));
        return MessagesOf(folder.Get());
    }

    Bytes Id(const qMsg& message) { return Bytes(message.EntryID().begin(), message.EntryID().end()); }

    // A rule table with one Store rule for the folder path `target`.
    std::unique_ptr<xRule> StoreRule(std::u16string_view target) {
        // The table starts empty, so the rule is at position 0, the position the tests pass on. In
        // calls such as StoreMessage2(*message, *StoreRule(path), 0) the temporary table lives
        // until the whole expression has ended.
        auto rules = std::make_unique<xRule>();
        rules->AddRule({u"Store", u"", u"", u"555", u"AND", u"", target, u"Immediately after receive"});
        return rules;
    }
};

TEST(HiddenPathTest, PrefixAddedAndDropped) {
    EXPECT_EQ(HiddenPath(u"SMS/Inbox"), u"Hided/SMS/Inbox");
    EXPECT_EQ(UnhiddenPath(u"Hided/SMS/Drafts/Old"), u"SMS/Drafts/Old");
    // An empty result means that the path is not a hidden one. The prefix is compared with its
    // letter case, so hided does not count.
    EXPECT_EQ(UnhiddenPath(u"SMS/Inbox"), u"");
    EXPECT_EQ(UnhiddenPath(u"hided/SMS"), u"");
}

TEST_F(MovesTest, HideCreatesTheHiddenChainAndUnhideRecreatesTheFolder) {
    std::unique_ptr<qMsg> message = Message(u"SMS/Inbox/Old");
    EXPECT_EQ(HideMessage(*message), 0);
    EXPECT_EQ(In(u"Hided/SMS/Inbox/Old"), std::vector<Bytes>{Id(*message)});
    EXPECT_TRUE(In(u"SMS/Inbox/Old").empty());

    // The folder it came from is deleted meanwhile; unhiding makes it again.
    ComPtr<IMAPIFolder> inbox = ComPtr<IMAPIFolder>::Adopt(ProgramStore().OpenFolder(Session(), u"SMS/Inbox"));
    ComPtr<IMAPIFolder> old = ComPtr<IMAPIFolder>::Adopt(ProgramStore().OpenFolder(Session(), u"SMS/Inbox/Old"));
    // DeleteFolder needs the entry id of the subfolder, so it is fetched from the open folder
    // first.
    const ULONG tags[] = {PR_ENTRYID};
    SPropTagArray columns{1, tags};
    ULONG count = 0;
    SPropValue* raw = nullptr;
    ASSERT_EQ(old->GetProps(&columns, 0, &count, &raw), S_OK);
    MapiBuffer<SPropValue> values(raw);
    // DEL_FOLDERS covers subfolders but not messages, so the deletion works only because the
    // message has already moved out.
    ASSERT_EQ(inbox->DeleteFolder(values[0].Value.bin.cb, values[0].Value.bin.lpb, 0, nullptr, DEL_FOLDERS), S_OK);

    // UnhideMessage derives the target from the copy's folder path. With a path outside the hidden
    // store it would leave the message where it is.
    message->SetFolderPath(u"Hided/SMS/Inbox/Old");
    EXPECT_EQ(UnhideMessage(*message), 0);
    EXPECT_EQ(In(u"SMS/Inbox/Old"), std::vector<Bytes>{Id(*message)});
    EXPECT_TRUE(In(u"Hided/SMS/Inbox/Old").empty());
}

// A scope offers an already open folder to the moves made while it lives. Find returns it only for
// the same session and the exact path.
TEST_F(MovesTest, SourceScopeNamesTheFolderBeingRead) {
    ComPtr<IMAPIFolder> inbox = ComPtr<IMAPIFolder>::Adopt(ProgramStore().OpenFolder(Session(), u"SMS/Inbox"));
    ComPtr<IMAPIFolder> drafts = ComPtr<IMAPIFolder>::Adopt(ProgramStore().OpenFolder(Session(), u"SMS/Drafts"));
    EXPECT_EQ(MoveSourceScope::Find(Session(), u"SMS/Inbox"), nullptr);
    {
        MoveSourceScope outer(Session(), inbox.Get(), u"SMS/Inbox");
        EXPECT_EQ(MoveSourceScope::Find(Session(), u"SMS/Inbox"), inbox.Get());
        EXPECT_EQ(MoveSourceScope::Find(Session(), u"SMS/inbox"), nullptr);
        EXPECT_EQ(MoveSourceScope::Find(nullptr, u"SMS/Inbox"), nullptr);
        {
            MoveSourceScope inner(Session(), drafts.Get(), u"SMS/Drafts");
            EXPECT_EQ(MoveSourceScope::Find(Session(), u"SMS/Drafts"), drafts.Get());
            // Only the innermost scope is consulted; the outer one is out of reach until the inner
            // one ends, as the check after the block shows.
            EXPECT_EQ(MoveSourceScope::Find(Session(), u"SMS/Inbox"), nullptr);
        }
        EXPECT_EQ(MoveSourceScope::Find(Session(), u"SMS/Inbox"), inbox.Get());
        std::unique_ptr<qMsg> message = Message(u"SMS/Inbox");
        // The source folder is covered by the outer scope here, and the move must come out the
        // same as without one.
        HideMessage(*message);
        EXPECT_EQ(In(u"Hided/SMS/Inbox"), std::vector<Bytes>{Id(*message)});
    }
    EXPECT_EQ(MoveSourceScope::Find(Session(), u"SMS/Inbox"), nullptr);
}

TEST_F(MovesTest, UnhideLeavesAMessageOutsideTheHiddenStore) {
    std::unique_ptr<qMsg> message = Message(u"SMS/Inbox");
    EXPECT_EQ(UnhideMessage(*message), 0);
    EXPECT_EQ(In(u"SMS/Inbox"), std::vector<Bytes>{Id(*message)});
}

TEST_F(MovesTest, StoreMessage2MovesUnlessAlreadyThereExactly) {
    std::unique_ptr<qMsg> message = Message(u"SMS/Work");
    // The target equals the folder the message is in, so nothing moves and the result is 0.
    EXPECT_EQ(StoreMessage2(*message, *StoreRule(u"SMS/Work"), 0), 0);
    EXPECT_EQ(In(u"SMS/Work"), std::vector<Bytes>{Id(*message)});
    // Letter case counts: "SMS/work" is another folder.
    EXPECT_EQ(StoreMessage2(*message, *StoreRule(u"SMS/work"), 0), 1);
    EXPECT_EQ(In(u"SMS/work"), std::vector<Bytes>{Id(*message)});
    EXPECT_TRUE(In(u"SMS/Work").empty());
}

// A rule path naming no folder below a store's top would hide the message
// from every bulk command: it stays where it is.
TEST_F(MovesTest, StoreRulesWithoutAFolderLeaveTheMessage) {
    // With Waits::Pass a wait ends at once but its length is still recorded, so the empty list at
    // the end proves that no wait was begun.
    platform::TestClock clock(platform::TestClock::Waits::Pass);
    for (const std::u16string& path : {std::u16string(), std::u16string(u"SMS"), std::u16string(200, u'x')}) {
        // Messages of earlier rounds remain in the folder, which is why the check below looks at
        // the last one.
        std::unique_ptr<qMsg> message = Message(u"SMS/Inbox");
        EXPECT_EQ(StoreMessage2(*message, *StoreRule(path), 0), 0);
        // These three bytes are no folder's id. The call has to return before it opens the parent,
        // since an unknown id ends the engine with OpenEntry failed.
        EXPECT_EQ(StoreMessage1(*message, *StoreRule(path), 0, Bytes{1, 2, 3}), 0);
        EXPECT_EQ(In(u"SMS/Inbox").back(), Id(*message));
    }
    EXPECT_TRUE(In(u"SMS").empty());
    EXPECT_TRUE(clock.WaitLengths().empty());  // at once
}

TEST_F(MovesTest, StoreMessage1MovesFromTheParentItIsGiven) {
    std::unique_ptr<qMsg> message = Message(u"SMS/Sent Items");
    ComPtr<IMAPIFolder> sent = ComPtr<IMAPIFolder>::Adopt(ProgramStore().OpenFolder(Session(), u"SMS/Sent Items"));
    const ULONG tags[] = {PR_ENTRYID};
    SPropTagArray columns{1, tags};
    ULONG count = 0;
    SPropValue* raw = nullptr;
    ASSERT_EQ(sent->GetProps(&columns, 0, &count, &raw), S_OK);
    MapiBuffer<SPropValue> values(raw);
    // The id is copied into bytes of its own, independent of the MAPI buffer it came from.
    Bytes parent(values[0].Value.bin.lpb, values[0].Value.bin.lpb + values[0].Value.bin.cb);
    // The copy's own folder path plays no part.
    message->SetFolderPath(u"SMS/Elsewhere");
    {
        // The move waits 2 s first, for the messaging application to be done
        // with the message.
        platform::TestClock clock;
        std::unique_ptr<xRule> rules = StoreRule(u"SMS/Archive");
        int moved = -1;
        // StoreMessage1 blocks in its wait, so it runs on a second thread while this one moves the
        // clock.
        std::thread mover([&] { moved = StoreMessage1(*message, *rules, 0, parent); });
        // The clock may be advanced only once the mover is waiting; time that passes earlier would
        // not count towards its 2000 ms.
        ASSERT_TRUE(clock.AwaitWaiting(1));
        // After 1999 ms the mover still waits and the message is in its old folder; the one
        // millisecond that follows releases it.
        clock.Advance(std::chrono::milliseconds(1999));
        EXPECT_EQ(clock.Waiting(), 1u);
        EXPECT_EQ(In(u"SMS/Sent Items"), std::vector<Bytes>{Id(*message)});
        clock.Advance(std::chrono::milliseconds(1));
        // The join must come before moved is read, because the other thread writes it.
        mover.join();
        EXPECT_EQ(moved, 1);
        EXPECT_EQ(clock.WaitLengths(), std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(2000)});
    }
    EXPECT_EQ(In(u"SMS/Archive"), std::vector<Bytes>{Id(*message)});

    platform::TestClock clock(platform::TestClock::Waits::Pass);
    platform::FailCall("IMAPIFolder::CopyMessages");
    EXPECT_FATAL_ERROR(StoreMessage1(*message, *StoreRule(u"SMS/Archive"), 0, parent), "CopyMessages failed.",
                       "StoreMessage1");
    // Without this the injected failure could still be pending in the next call, which is meant to
    // fail in OpenEntry.
    platform::ClearFailures();

    Bytes unknown(16, 0xEE);
    EXPECT_FATAL_ERROR(StoreMessage1(*message, *StoreRule(u"SMS/Archive"), 0, unknown), "OpenEntry failed.",
                       "StoreMessage1");
}

// Each move is run against a failing CopyMessages, and the error must carry the name of the
// operation that was called.
TEST_F(MovesTest, FailingMoveReportsItsPlace) {
    struct Case {
        const char* place;
        std::function<void(qMsg&, const xRule&)> move;
    };
    std::unique_ptr<xRule> rules = StoreRule(u"SMS/Archive");
    const Case cases[] = {
        {"HideMessage", [](qMsg& m, const xRule&) { HideMessage(m); }},
        {"UnhideMessage",
         [](qMsg& m, const xRule&) {
             // The message really lies in SMS/Inbox. The hidden path is needed so that
             // UnhideMessage goes on to the copy instead of returning early.
             m.SetFolderPath(u"Hided/SMS/Inbox");
             UnhideMessage(m);
         }},
        {"StoreMessage2", [](qMsg& m, const xRule& r) { StoreMessage2(m, r, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        std::unique_ptr<qMsg> message = Message(u"SMS/Inbox");
        // The failure is set after the message has been made and cleared before the next round, so
        // it touches only the move.
        platform::FailCall("IMAPIFolder::CopyMessages");
        EXPECT_FATAL_ERROR(c.move(*message, *rules), "CopyMessages failed.", c.place);
        platform::ClearFailures();
    }
}

}  // namespace
}  // namespace opstest
