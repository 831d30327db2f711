// SMS that arrive while the engine is busy with a bulk command: more of
// them wait for the engine than the mailbox has slots, and yet every one is
// processed by its rules and alerted with its own text.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Mailbox.h"
#include "foundation/MailboxSlots.h"
#include "foundation/Settings.h"
#include "platform/device/FileSystem.h"
#include "platform/device/NamedLock.h"
#include "platform/device/ShellJournal.h"
#include "tests/PhoneFixture.h"

namespace quilltest {
namespace {

class ReceivesDuringBulkCommandTest : public PhoneTest {};

std::size_t HeldSlots() {
    std::size_t held = 0;
    for (DWORD slot = 0; slot < MAILBOX_SLOTS; ++slot) held += mailbox::TryHoldSlot(slot) == nullptr ? 1 : 0;
    return held;
}

std::string TextOf(int i) { return "sms-" + std::to_string(1000 + i) + "-end"; }

TEST_F(ReceivesDuringBulkCommandTest, EverySmsIsProcessedAndAlertedWithItsOwnText) {
    WriteRules({{{u"Store", u"", u"", u"+3630111", u"AND", u"", u"SMS/Family", u"Immediately after receive"}, 1}});
    Control(u"CACHE_REFRESH");
    AddMessages(u"SMS/Inbox", 400, [](int i) { return TestMessage(u"+3620999", u"old " + std::u16string(i % 7, u'x')); });
    std::vector<pid_t> engines = DeviceProcesses(device_.Root(), "quillrun");
    ASSERT_EQ(engines.size(), 1u);
    pid_t engine = engines[0];

    // The engine is stopped in the middle of the bulk command (as soon as its
    // export index grows), so that it stays busy for as long as the senders
    // need to come.
    std::filesystem::path index = platform::HostPath(OutputDir() + u"\\smsExport\\Messages.ndx");
    auto indexSize = [&] {
        std::error_code missing;
        std::uintmax_t size = std::filesystem::file_size(index, missing);
        return missing ? 0 : size;
    };
    ChildProcess bulk(ProgramDir() / "quillctl", {"command", "EXPORT_ALL"});
    ASSERT_TRUE(WaitUntil([&] { return indexSize() > 0; }, std::chrono::seconds(10), std::chrono::milliseconds(0)));
    ASSERT_EQ(::kill(engine, SIGSTOP), 0);
    std::uintmax_t stoppedAt = indexSize();

    constexpr int kSms = 100;
    std::vector<std::unique_ptr<ChildProcess>> receivers;
    for (int i = 0; i < kSms; ++i) {
        receivers.push_back(std::make_unique<ChildProcess>(
            ProgramDir() / "quillphone", std::vector<std::string>{"receive", "--from", "+3630111", "--text", TextOf(i)}));
    }
    auto waiting = [&] {
        std::size_t alive = 0;
        for (auto& receiver : receivers) alive += receiver->WaitExit(std::chrono::milliseconds(0)) ? 0 : 1;
        return alive;
    };
    // The race: every slot that requests may take is held by one that waits
    // for the engine, and more requests wait than the mailbox has slots.
    EXPECT_TRUE(WaitUntil([] { return HeldSlots() == MAILBOX_SLOTS - mailbox::REPLY_ROW_RESERVE; },
                          std::chrono::seconds(30), std::chrono::milliseconds(20)))
        << HeldSlots() << " slots held";
    EXPECT_GT(waiting(), std::size_t{MAILBOX_SLOTS});
    ASSERT_EQ(::kill(engine, SIGCONT), 0);

    EXPECT_EQ(bulk.WaitExit(std::chrono::seconds(60)), 0);
    EXPECT_LT(stoppedAt, indexSize()) << "the engine was stopped inside the bulk command";
    for (int i = 0; i < kSms; ++i) EXPECT_EQ(receivers[i]->WaitExit(std::chrono::seconds(60)), 0) << TextOf(i);

    std::map<std::string, int> stored;
    for (const std::string& text : TextsIn("SMS/Family")) ++stored[text];
    std::map<std::string, int> alerted;
    for (const std::string& line : platform::ReadJournalLines("notifications.jsonl")) {
        for (int i = 0; i < kSms; ++i) {
            if (line.find(TextOf(i)) != std::string::npos) ++alerted[TextOf(i)];
        }
    }
    for (int i = 0; i < kSms; ++i) {
        EXPECT_EQ(stored[TextOf(i)], 1) << TextOf(i) << " stored by its rule";
        EXPECT_EQ(alerted[TextOf(i)], 1) << TextOf(i) << " alerted";
    }
    EXPECT_EQ(platform::ReadJournalLines("notifications.jsonl").size(), std::size_t{kSms});
    EXPECT_EQ(TextsIn("SMS/Inbox").size(), 400u) << "only the messages of before stay in the inbox";
}

}  // namespace
}  // namespace quilltest
