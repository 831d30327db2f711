// The engine's pending work on its own, by a test clock: when tones play, when
// their repetitions end, and where the schedule's failures end the engine.
#include "engine/xPending.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "engine/WaveLength.h"
#include "platform/base/Clock.h"
#include "platform/base/FailureInjection.h"
#include "platform/device/FileSystem.h"
#include "foundation/Settings.h"
#include "platform/device/ScheduleDatabase.h"
#include "platform/base/Utf.h"
#include "platform/messaging/MapiFolder.h"
#include "platform/messaging/MapiTable.h"
#include "store/Session.h"
#include "platform/device/ShellJournal.h"
#include "store/xStore.h"
#include "testsupport/TestDevice.h"

namespace {

// Base of the test clock in milliseconds. At() adds its argument to it, so a job due at kStart +
// 1000 falls due at At(1000).
constexpr std::int64_t kStart = 1'800'000'000'000;

class PendingTest : public quilltest::DeviceTest {
protected:
    // clock_ has to be set before At(0), which writes the file there, and the file is written
    // before the variable names it, so a reader of the variable finds a time.
    void SetUp() override {
        clock_ = device_.Root() / "clock";
        At(0);
        ::setenv(platform::TEST_CLOCK_VARIABLE, clock_.c_str(), 1);
        CreateDirectoryW(u"\\Windows", nullptr);
    }
    // The variable belongs to the whole process; left set, it would point a later test at this
    // test's clock file.
    void TearDown() override { ::unsetenv(platform::TEST_CLOCK_VARIABLE); }

    void At(std::int64_t ms) { ASSERT_TRUE(platform::WriteTestClock(clock_, kStart + ms)); }
    // A running total of the journal's lines, not the plays since the last call, so the tests
    // compare it with 1, then 2.
    static std::size_t Plays() { return platform::ReadJournalLines("sounds.jsonl").size(); }

    // What the schedule holds, the earliest due first.
    static std::vector<platform::ScheduledJob> Jobs() {
        // Opens the schedule by itself instead of asking an xPending, so the tests see what was
        // stored. A failed read comes back as an empty list.
        platform::ScheduleDatabase schedule;
        EXPECT_TRUE(schedule.Open());
        return schedule.ReadJobs().value_or(std::vector<platform::ScheduledJob>{});
    }

    // The texts and flags of the messages in the Outbox, in order.
    std::vector<std::pair<std::u16string, ULONG>> Outbox() {
        IMAPISession* session = SessionLogon();
        std::vector<std::pair<std::u16string, ULONG>> messages;
        {
            // The inner scope releases the folder and the table before SessionLogoff ends the
            // session they were opened in.
            ComPtr<IMAPIFolder> outbox = ComPtr<IMAPIFolder>::Adopt(store_.OpenFolder(session, u"SMS/Outbox"));
            ComPtr<IMAPITable> table;
            EXPECT_TRUE(SUCCEEDED(outbox->GetContentsTable(0, table.Put())));
            const ULONG tags[] = {PR_SUBJECT, PR_MESSAGE_FLAGS};
            // The order of the tags fixes the order of each row's properties: props[0] is the
            // subject, props[1] the flags.
            SPropTagArray columns{2, tags};
            SRowSet* raw = nullptr;
            // The rows are queried only if the columns were set. When either call fails, raw may
            // still be null, which the loop condition allows for. The huge row count asks for the
            // whole table at once.
            EXPECT_TRUE(SUCCEEDED(table->SetColumns(&columns, 0)) && SUCCEEDED(table->QueryRows(1 << 30, 0, &raw)));
            for (ULONG i = 0; raw != nullptr && i < raw->cRows; ++i) {
                const SPropValue* props = raw->aRow[i].lpProps;
                // MAPI puts an error tag in place of a property that a message lacks, so the tag
                // is compared before the value is read; a missing subject becomes an empty text.
                std::u16string subject = props[0].ulPropTag == PR_SUBJECT ? props[0].Value.lpszW : u"";
                messages.emplace_back(subject, props[1].ulPropTag == PR_MESSAGE_FLAGS ? props[1].Value.ul : 0);
            }
            // Frees the strings inside the rows too. The subjects were copied into std::u16string
            // above, so the result stays valid.
            FreeProws(raw);
        }
        SessionLogoff(session);
        return messages;
    }

    // How many submitted messages in the Outbox hold `text`.
    std::size_t Submitted(std::u16string_view text) {
        std::size_t count = 0;
        // Adds 1 when the whole subject equals `text` and the submit flag is set, so a message
        // that was made but not submitted counts 0.
        for (const auto& [subject, flags] : Outbox()) count += subject == text && (flags & MSGFLAG_SUBMIT) != 0;
        return count;
    }

    std::filesystem::path clock_;
    // Shared by each xPending of a test. A second xPending therefore plays the restarted engine:
    // it finds the same messages and schedule but none of the first one's memory.
    xStore store_;
};

// The directory must exist already, which is why SetUp makes \Windows. The stream closes on
// return, so the bytes are on the host before the caller reads them.
void WriteBytes(std::u16string_view phonePath, const std::string& bytes) {
    std::ofstream out(platform::HostPath(phonePath), std::ios::binary);
    out << bytes;
}

// Lowest byte first, as RIFF wants it: 16000 is 0x3E80 and becomes 80 3E 00 00.
std::string Le32(std::uint32_t v) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
    return bytes;
}

// RIFF WAVE with an odd-sized chunk before "fmt ", a byte rate of `rate` and
// `data` bytes of sound.
std::string Wave(std::uint32_t rate, std::uint32_t data) {
    // The explicit lengths keep the zero bytes, at which a plain literal would end. Four parts of
    // 4 bytes make the 16 that the chunk header below declares.
    std::string fmt =
        std::string("\x01\x00\x01\x00", 4) + Le32(rate / 2) + Le32(rate) + std::string("\x02\x00\x10\x00", 4);
    // The LIST chunk declares 3 bytes but takes 4, since RIFF pads odd chunks to an even length. A
    // reader that skipped just 3 would land on the padding and miss "fmt ".
    std::string body = "WAVE" + std::string("LIST") + Le32(3) + "abc" + '\0' + "fmt " + Le32(16) + fmt + "data" +
                       Le32(data) + std::string(data, '\0');
    // The RIFF size counts what follows the size field, "WAVE" included, but not the first 8
    // bytes.
    return "RIFF" + Le32(static_cast<std::uint32_t>(body.size())) + body;
}

TEST_F(PendingTest, WaveLengthComesFromTheHeader) {
    // Length is data bytes over byte rate: 32000 / 16000 is 2 s, and 4000 / 16000 below is 250 ms.
    WriteBytes(u"\\Windows\\Two.wav", Wave(16000, 32000));
    EXPECT_EQ(WaveLengthMs(u"\\Windows\\Two.wav"), 2000);
    WriteBytes(u"\\Windows\\Short.wav", Wave(16000, 4000));
    EXPECT_EQ(WaveLengthMs(u"\\Windows\\Short.wav"), 250);
    WriteBytes(u"\\Windows\\Text.wav", "not a sound at all");
    EXPECT_EQ(WaveLengthMs(u"\\Windows\\Text.wav"), 0);
    // A byte rate of 0 would be the divisor; the length must come back as 0, the same answer as
    // for a file that is no wave or is missing.
    WriteBytes(u"\\Windows\\Silent.wav", Wave(0, 100));
    EXPECT_EQ(WaveLengthMs(u"\\Windows\\Silent.wav"), 0);
    EXPECT_EQ(WaveLengthMs(u"\\Windows\\Missing.wav"), 0);
}

TEST_F(PendingTest, CountedToneWaitsForEachPlayToEnd) {
    WriteBytes(u"\\Windows\\Two.wav", Wave(16000, 32000));
    xPending pending(store_);
    // The count includes the play that StartTone makes at once, so "2 times" leaves one to come,
    // due when the 2000 ms of sound have passed.
    pending.StartTone({u"\\Windows\\Two.wav", u"Repat 2 times", {1, 2, 3}, kStart});
    EXPECT_EQ(Plays(), 1u);
    At(1999);
    pending.ServeDue();
    EXPECT_EQ(Plays(), 1u);
    At(2000);
    pending.ServeDue();
    EXPECT_EQ(Plays(), 2u);
    // The last play takes the job out of the schedule.
    EXPECT_TRUE(Jobs().empty());
}

TEST_F(PendingTest, AToneWhoseLengthIsUnknownWaitsTheDefault) {
    xPending pending(store_);
    pending.StartTone({u"\\Windows\\Missing.wav", u"Repat 10 times", {1}, kStart});
    // Missing.wav has length 0, so the default wait applies instead; without one the repetitions
    // would follow each other with no pause.
    At(TONE_UNKNOWN_LENGTH_MS - 1);
    pending.ServeDue();
    EXPECT_EQ(Plays(), 1u);
    At(TONE_UNKNOWN_LENGTH_MS);
    pending.ServeDue();
    EXPECT_EQ(Plays(), 2u);
    ASSERT_EQ(Jobs().size(), 1u);
    // The job's count holds the plays still to come: 10, less the one at the start and the one
    // just served.
    EXPECT_EQ(Jobs()[0].count, 8);
}

TEST_F(PendingTest, UntilReadEndsForItsOwnMessageAndSurvivesTheEngine) {
    {
        xPending pending(store_);
        pending.StartTone({u"\\Windows\\Ring.wav", u"Repat until read", {1, 2}, kStart});
        pending.StartTone({u"\\Windows\\Ring.wav", u"Repat until read", {3, 4}, kStart});
        // Same message id as the first tone but a counted repetition, to show that MessageEnded
        // picks by kind as well as by id.
        pending.StartTone({u"\\Windows\\Ring.wav", u"Repat 5 times", {1, 2}, kStart});
        EXPECT_EQ(Plays(), 3u);
    }
    // The first engine is gone by now, so what this one watches can come only from the schedule.
    xPending restarted(store_);
    ASSERT_EQ(Jobs().size(), 3u);
    EXPECT_TRUE(restarted.WatchesUntilRead(std::vector<BYTE>{1, 2}));
    restarted.MessageEnded(std::vector<BYTE>{1, 2});
    EXPECT_FALSE(restarted.WatchesUntilRead(std::vector<BYTE>{1, 2}));
    EXPECT_TRUE(restarted.WatchesUntilRead(std::vector<BYTE>{3, 4}));
    // A counted repetition of the same message goes on.
    EXPECT_EQ(Jobs().size(), 2u);
}

TEST_F(PendingTest, ScheduleFailuresEndTheEngineWithTheirPlace) {
    // An armed failure is spent by the call it hits: the constructor further down opens the
    // schedule without any clearing in between.
    platform::FailCall("ScheduleDatabase::Open");
    EXPECT_FATAL_ERROR(xPending failing(store_), "OpenSchedule failed.", "xPending::xPending");

    xPending pending(store_);
    platform::FailCall("ScheduleDatabase::AddJob");
    EXPECT_FATAL_ERROR(pending.QueueReply({kStart + 1000, u"+3630111", u"later"}), "AddJob failed.",
                       "xPending::QueueReply");
    platform::FailCall("ScheduleDatabase::AddJob");
    EXPECT_FATAL_ERROR(pending.StartTone({u"\\Windows\\Ring.wav", u"Repat until read", {1}, kStart}),
                       "AddJob failed.", "xPending::StartTone");
    // This start succeeds and leaves a job, which the update and removal failures below need in
    // order to be reached.
    pending.StartTone({u"\\Windows\\Ring.wav", u"Repat until read", {1}, kStart});
    // Makes the repetition due, so that ServeDue has a job to update.
    At(TONE_UNTIL_READ_EVERY_MS);
    platform::FailCall("ScheduleDatabase::ReadJobs");
    EXPECT_FATAL_ERROR(pending.ServeDue(), "ReadJobs failed.", "xPending::ServeDue");
    platform::FailCall("ScheduleDatabase::UpdateJob");
    EXPECT_FATAL_ERROR(pending.ServeDue(), "UpdateJob failed.", "xPending::ServeDue");
    platform::FailCall("ScheduleDatabase::ReadJobs");
    EXPECT_FATAL_ERROR(pending.MessageEnded(std::vector<BYTE>{1}), "ReadJobs failed.", "xPending::MessageEnded");
    platform::FailCall("ScheduleDatabase::RemoveJob");
    EXPECT_FATAL_ERROR(pending.MessageEnded(std::vector<BYTE>{1}), "RemoveJob failed.", "xPending::MessageEnded");
    platform::FailCall("ScheduleDatabase::WriteStamp");
    EXPECT_FATAL_ERROR(pending.ServeDue(), "WriteStamp failed.", "xPending::ServeDue");
}

// A reply whose sending ended the engine is sent by the next one, once.
TEST_F(PendingTest, AReplyWhoseSendingEndedTheEngineIsSentByTheNext) {
    {
        xPending pending(store_);
        pending.QueueReply({kStart + 1000, u"+3630111", u"later"});
        // One second too early: the reply must stay in the schedule.
        pending.ServeDue();
        ASSERT_EQ(Jobs().size(), 1u);
        At(1000);
        platform::FailCall("IMessage::SubmitMessage");
        EXPECT_FATAL_ERROR(pending.ServeDue(), "SubmitMessage failed.", "xPending::ServeDue");
        EXPECT_EQ(Submitted(u"later"), 0u);
    }
    xPending restarted(store_);
    // False means that nothing more is due after this call.
    EXPECT_FALSE(restarted.ServeDue());
    EXPECT_TRUE(Jobs().empty());
    // The half-made message of the first engine is gone, the new one submitted.
    EXPECT_EQ(Outbox(), (std::vector<std::pair<std::u16string, ULONG>>{
                            {u"later", MSGFLAG_UNSENT | MSGFLAG_FROMME | MSGFLAG_SUBMIT}}));
}

// The engine ended at every write to the disk of serving a reply, one
// after the other (a failed write ends it as a kill would, leaving what was
// written): the next engine sends each reply exactly once.
TEST_F(PendingTest, AReplyLeavesOnceWhereverTheEngineEnds) {
    At(1000);
    // No end condition: the loop breaks in the first round whose fault number lies beyond the disk
    // operations that serving needs.
    for (std::uint32_t fault = 0;; ++fault) {
        SCOPED_TRACE("disk operation " + std::to_string(fault));
        // Messages of earlier rounds stay in the Outbox, so each round needs a text of its own for
        // Submitted to count.
        std::u16string text = u"reply " + platform::DecimalText(fault);
        {
            // Queued by an engine of its own before the fault is armed, so the fault can't hit the
            // queueing.
            xPending pending(store_);
            pending.QueueReply({kStart, u"+3630111", text});
        }
        bool ended = false;
        {
            xPending pending(store_);
            platform::FailCall("DiskOperation", fault);
            // Place and text of the error differ with the fault, and the last round raises none,
            // so EXPECT_FATAL_ERROR would not do here.
            try {
                pending.ServeDue();
            } catch (const quilltest::FatalErrorRaised&) {
                ended = true;
            }
            // Faults are numbered from 0: fault 3 was met once a fourth operation has run.
            bool metFault = platform::CallCount("DiskOperation") > fault;
            // Disarmed before the checks and the next engine, which write or read the same disk.
            platform::ClearFailures();
            if (!metFault) {
                EXPECT_FALSE(ended);
                EXPECT_EQ(Submitted(text), 1u);
                EXPECT_TRUE(Jobs().empty());
                break;
            }
        }
        xPending restarted(store_);
        restarted.ServeDue();
        EXPECT_EQ(Submitted(text), 1u);
        EXPECT_TRUE(Jobs().empty());
        // Nor is a message the first engine made left behind unsent.
        for (const auto& [subject, flags] : Outbox()) {
            EXPECT_NE(flags & MSGFLAG_SUBMIT, 0u) << platform::ToUtf8(subject);
        }
        // Stops the test if serving never gets through without meeting its fault.
        ASSERT_LT(fault, 200u) << "serving one reply never ran without a fault";
    }
}

// A claimed reply whose message was submitted, or made and then deleted,
// is done; one claimed too often is given up and logged.
TEST_F(PendingTest, AClaimedReplyIsLookedAtBeforeItIsMadeAgain) {
    At(1000);
    {
        xPending pending(store_);
        pending.QueueReply({kStart, u"+3630111", u"kept"});
        // Fails after the message was submitted, leaving a claimed job whose work is already done.
        platform::FailCall("ScheduleDatabase::RemoveJob");
        EXPECT_FATAL_ERROR(pending.ServeDue(), "RemoveJob failed.", "xPending::ServeDue");
    }
    ASSERT_EQ(Jobs().size(), 1u);
    EXPECT_EQ(Jobs()[0].count, 1);
    {
        xPending restarted(store_);
        restarted.ServeDue();
    }
    // Still 1, not 2: the restarted engine found the submitted message and just removed the job.
    EXPECT_EQ(Submitted(u"kept"), 1u);
    EXPECT_TRUE(Jobs().empty());

    {
        platform::ScheduleDatabase schedule;
        ASSERT_TRUE(schedule.Open());
        platform::ScheduledJob tired;
        tired.kind = JOB_REPLY;
        tired.dueMs = kStart;
        // Starts at the limit, so the test needs no run of failed sendings to get there.
        tired.count = REPLY_ATTEMPTS;
        tired.text1 = u"+3630222";
        tired.text2 = u"tired";
        ASSERT_NE(schedule.AddJob(tired), 0);
    }
    xPending pending(store_);
    pending.ServeDue();
    EXPECT_TRUE(Jobs().empty());
    EXPECT_EQ(Submitted(u"tired"), 0u);
    std::ifstream log(platform::HostPath(OutputDir() + u"\\Quillmoor.log"));
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    // The 5 is written out here while the job above takes REPLY_ATTEMPTS; the two have to agree.
    EXPECT_NE(logged.find("Reply to \"+3630222\" not sent: sending it ended the engine 5 times."), std::string::npos)
        << logged;
}

// One call serves one page: the memory of a pass is bounded by the page,
// and the engine serves its other messages between pages.
TEST_F(PendingTest, DueWorkIsServedAPageAtATime) {
    // Two and a half pages: two calls serve a full page and return true, the third serves the
    // rest.
    constexpr std::size_t kDue = DUE_PAGE_JOBS * 2 + DUE_PAGE_JOBS / 2;
    xPending pending(store_);
    for (std::size_t i = 0; i < kDue; ++i) pending.QueueReply({kStart, u"+3630111", u"r"});
    pending.QueueReply({kStart + 60'000, u"+3630111", u"not yet"});
    EXPECT_TRUE(pending.ServeDue());
    EXPECT_EQ(Outbox().size(), DUE_PAGE_JOBS);
    EXPECT_EQ(Jobs().size(), kDue + 1 - DUE_PAGE_JOBS);
    EXPECT_TRUE(pending.ServeDue());
    // False although one job remains, because that job is not due yet.
    EXPECT_FALSE(pending.ServeDue());
    EXPECT_EQ(Outbox().size(), kDue);
    ASSERT_EQ(Jobs().size(), 1u);
    EXPECT_EQ(Jobs()[0].text2, u"not yet");
}

}  // namespace
