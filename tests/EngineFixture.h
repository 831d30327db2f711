// End-to-end tests with the real engine: a fresh device per test with the
// built programs installed under "\Program Files\Quillmoor", the settings
// prepared (EnginePath), and helpers to prepare message stores and rules,
// send requests through the mailbox and end every engine the test started
// (also those that a request started through EnginePath).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/messaging/MapiSession.h"
#include "rules/xRule.h"
#include "store/qMsg.h"
#include "store/xStore.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/DeviceProcesses.h"
#include "testsupport/TestDevice.h"

namespace quilltest {

// One rule line of Settings\Rules.dat.
struct TestRule {
    RuleFields texts;
    DWORD profiles = 1;
};

// What a test message holds.
struct TestMessage {
    TestMessage(std::u16string sender_, std::u16string subject_, DWORD flags_ = 0,
                std::vector<std::u16string> recipients_ = {}, std::u16string body_ = {})
        : sender(std::move(sender_)),
          subject(std::move(subject_)),
          flags(flags_),
          recipients(std::move(recipients_)),
          body(std::move(body_)) {}
    std::u16string sender;
    std::u16string subject;
    DWORD flags = 0;
    std::vector<std::u16string> recipients;
    std::u16string body;
};

using SubjectList = std::vector<std::u16string>;

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The host directory of the built programs.
    static std::filesystem::path ProgramDir() { return TestProgramDir(); }

    // Writes Settings\Rules.dat (the engine reads it at start and at
    // "CACHE_REFRESH").
    void WriteRules(const std::vector<TestRule>& rules);

    // Starts quillrun as a child of the test and waits for its window. Its
    // waits pass at once (QUILLMOOR_CLOCK_WAITS, platform/base/Clock.h); an engine
    // that a request starts through EnginePath waits for real.
    // `environment` entries ("NAME=value") are added for that process only;
    // `stderrFile`, when given, receives its standard error.
    ChildProcess& StartEngineProcess(const std::vector<std::string>& environment = {},
                                     const std::filesystem::path& stderrFile = {});
    static bool EngineWindowExists();

    // Sends the command word and returns the engine's answer.
    std::u16string Command(std::u16string_view word);
    // Sends a command that answers nothing.
    void Control(std::u16string_view word);
    // The rule rows of a match answer, each joined with RowConcat.
    std::vector<std::u16string> MatchRows(std::u16string_view sender, std::u16string_view text);

    // Creates a message in the folder path and returns its entry id.
    std::vector<BYTE> AddMessage(std::u16string_view path, const TestMessage& message);
    // Creates `count` messages in the folder path, the i-th as `messageAt(i)`
    // gives it, in one commit: a quick set-up for a store of many messages,
    // which other programs see only once it is whole.
    void AddMessages(std::u16string_view path, int count, const std::function<TestMessage(int)>& messageAt);
    // The subjects of the messages in the folder path, in table order.
    SubjectList SubjectsIn(std::u16string_view path);
    // Writes one property of a message (as the messaging application does).
    void SetMessageProps(std::span<const BYTE> id, std::vector<SPropValue> values);
    // Moves a message between folder paths (as the transport does).
    void MoveMessage(std::span<const BYTE> id, std::u16string_view from, std::u16string_view to);

    // Runs quillctl with the arguments; returns its exit code and output.
    using ToolResult = quilltest::ToolResult;
    ToolResult RunQuillctl(const std::vector<std::string>& arguments);
    // Three runs of `quillctl command WORD`, each against an engine started
    // for it: once `progress()` reaches 20, 50 and 80 % of `total` in turn,
    // the engine and the tool are killed. Returns how many runs were killed
    // part way (a run that ends first, or never gets that far in 30 s, is
    // not); every process is gone on return.
    int KillCommandPartWay(const std::string& word, std::size_t total, const std::function<std::size_t()>& progress);

    // Ends every engine of this device: WM_CLOSE first, then any that is
    // left is killed.
    void StopEngines();
    // The process ids of the engines running on this device, children of the
    // test or not.
    std::vector<pid_t> EnginePids() const;

    ScopedDevice device_;
    std::unique_ptr<xStore> store_;
    IMAPISession* session_ = nullptr;
    std::vector<std::unique_ptr<ChildProcess>> engines_;
};

// Waits long enough for any event to pass the engine's store watch (its
// 2 s wait before a move passes at once in an engine the test started).
inline constexpr std::chrono::seconds kWatchTimeout{15};

}  // namespace quilltest
