/*
 * Gives each engine test its own installed device, data files and store session, and drives a
 * separately running engine from outside. SetUp prepares settings, directories, files and session
 * in that order, and TearDown stops the engines before it gives the session and store back.
 * Requests reach the engine through mailbox slots: SendMyMessage returns the slot, and GetMyReply
 * collects the answer from it. The message helpers bypass the engine and work on the same store
 * through the test's own session_ and store_, so a test can arrange or inspect messages while an
 * engine runs.
 */
#include "tests/EngineFixture.h"

#include <signal.h>
#include <fcntl.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "foundation/DataFiles.h"
#include "foundation/EngineProtocol.h"
#include "foundation/Mailbox.h"
#include "foundation/Row.h"
#include "foundation/Settings.h"
#include "foundation/Startup.h"
#include "platform/base/Clock.h"
#include "platform/messaging/MapiWriteBatch.h"
#include "platform/base/Utf.h"
#include "platform/windows/Window.h"
#include "store/Session.h"
#include "testsupport/DeviceProcesses.h"
#include "tools/device/DeviceInstall.h"

extern char** environ;

namespace quilltest {
namespace {

// Replaces the whole content of a file in the Settings directory under OutputDir(). A failed
// ASSERT_TRUE leaves only this function: the test is marked failed, but the caller goes on.
void WriteDataFile(std::u16string_view name, const std::string& content) {
    OwnedFile file = MyCreateFile(OutputDir(), u"Settings", u"", name, u"w");
    ASSERT_TRUE(file);
    std::fwrite(content.data(), 1, content.size(), file.get());
}

}  // namespace

void EngineTest::SetUp() {
    devicetools::InstallPrograms(ProgramDir());
    WriteInstallationSettings();
    CreateDataDirectories();
    // Both data files exist, so that neither program waits for a missing one.
    WriteDataFile(u"Profiles.dat", "General\nHome\nMeeting\nOutdoor\nSleep\n");
    WriteRules({});
    // The store is made the program's store before the logon, and stays so until after the logoff
    // in TearDown.
    store_ = std::make_unique<xStore>();
    SetProgramStore(store_.get());
    session_ = SessionLogon();
}

void EngineTest::TearDown() {
    StopEngines();
    SessionLogoff(session_);
    // The program's pointer is cleared before store_ is destroyed, so it never refers to a dead
    // store.
    SetProgramStore(nullptr);
    store_.reset();
}

// An empty list leaves an empty Rules.dat. An engine that is already running has to be told of a
// change, as DesktopAlertTest does with CACHE_REFRESH.
void EngineTest::WriteRules(const std::vector<TestRule>& rules) {
    std::string content;
    for (const TestRule& rule : rules) {
        // Every text is followed by a bar, even an empty one, and the profile number ends the
        // line: texts a, empty and b with profiles 1 give a||b|1. Nothing is escaped, so a text
        // must hold neither a bar nor a line break.
        for (std::u16string_view field : rule.texts) content += platform::ToUtf8(field) + "|";
        content += std::to_string(rule.profiles) + "\n";
    }
    WriteDataFile(u"Rules.dat", content);
}

bool EngineTest::EngineWindowExists() { return FindWindowW(ENGINE_WINDOW_CLASS, ENGINE_WINDOW_TITLE) != nullptr; }

ChildProcess& EngineTest::StartEngineProcess(const std::vector<std::string>& extraEnvironment,
                                             const std::filesystem::path& stderrFile) {
    // The engine's own waits (the one before a move, a busy file's retries)
    // wait for nothing a test does: they pass at once (platform/base/Clock.h).
    std::vector<std::string> environment{std::string(platform::PASSING_WAITS_VARIABLE) + "=pass"};
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::filesystem::path engine = ProgramDir() / "quillrun";
    // Only a run with a stderr file goes through the shell. The two paths are passed as its
    // parameters $0 and $1, not pasted into the script, so spaces in them do no harm.
    if (stderrFile.empty()) {
        engines_.push_back(std::make_unique<ChildProcess>(engine, std::vector<std::string>{}, environment));
    } else {
        // The shell gives way to the engine (exec), so the pid is the engine's.
        engines_.push_back(std::make_unique<ChildProcess>(
            "/bin/sh", std::vector<std::string>{"-c", "exec \"$0\" 2>\"$1\"", engine.string(), stderrFile.string()},
            environment));
    }
    EXPECT_TRUE(WaitUntil([] { return EngineWindowExists(); }));
    // The window exists before BeginApp has registered the store watch; the
    // first answer comes from the message loop, after it.
    MatchRows(u"0", u"");
    // The reference stays good while more engines are started, because engines_ holds pointers,
    // but StopEngines ends its life.
    return *engines_.back();
}

std::u16string EngineTest::Command(std::u16string_view word) {
    DWORD slot = SendMyMessage(ENGINE_MSG_COMMAND, word);
    return GetMyReply(slot, word);
}

// Drops the slot and does not wait for an answer, unlike Command.
void EngineTest::Control(std::u16string_view word) { SendMyMessage(ENGINE_MSG_COMMAND, word); }

std::vector<std::u16string> EngineTest::MatchRows(std::u16string_view sender, std::u16string_view text) {
    xRow request;
    request.AddString(sender);
    request.AddString(text);
    // The joined text is kept because GetMyReply needs the same text that was sent, along with the
    // slot.
    std::u16string sent = RowConcat(request);
    DWORD slot = SendMyMessage(ENGINE_MSG_MATCH, sent);
    xRowList rows;
    ReadReplyRows(rows, GetMyReply(slot, sent));
    std::vector<std::u16string> joined;
    for (std::uint32_t i = 0; i < rows.Count(); ++i) joined.push_back(RowConcat(rows.Row(i)));
    return joined;
}

std::vector<BYTE> EngineTest::AddMessage(std::u16string_view path, const TestMessage& message) {
    qMsg copy(session_);
    copy.SetFolderPath(path);
    copy.CreateMessage();
    copy.SetSenderEmail(message.sender);
    copy.SetSubject(message.subject);
    copy.SetMessageFlags(message.flags);
    copy.SetMessageClass(u"IPM.SMStext");
    // The count comes first, then each recipient is filled in by index.
    copy.SetRecipientCount(static_cast<DWORD>(message.recipients.size()));
    for (DWORD i = 0; i < message.recipients.size(); ++i) {
        copy.SetRecipientType(i, MAPI_TO);
        copy.SetRecipientAddrType(i, u"SMS");
        copy.SetRecipientEmail(i, message.recipients[i]);
    }
    // The body is handed over as raw UTF-16 bytes without a terminator, so "hi" is 4 bytes. For an
    // empty body SetBody is not called at all.
    if (!message.body.empty()) {
        copy.SetBody(std::span<const BYTE>(reinterpret_cast<const BYTE*>(message.body.data()),
                                           message.body.size() * sizeof(char16_t)));
    }
    copy.SetMAPI();
    // Copies the id out, since the message object ends with this call.
    return std::vector<BYTE>(copy.EntryID().begin(), copy.EntryID().end());
}

// Writes all messages in one batch; messageAt is called with 0 to count - 1. The ids are dropped,
// so use AddMessage where one is needed.
void EngineTest::AddMessages(std::u16string_view path, int count, const std::function<TestMessage(int)>& messageAt) {
    platform::MessageWriteBatch batch(session_);
    for (int i = 0; i < count; ++i) AddMessage(path, messageAt(i));
    ASSERT_TRUE(batch.Commit());
}

SubjectList EngineTest::SubjectsIn(std::u16string_view path) {
    ComPtr<IMAPIFolder> folder = ComPtr<IMAPIFolder>::Adopt(store_->OpenFolder(session_, path));
    ComPtr<IMAPITable> table;
    EXPECT_EQ(folder->GetContentsTable(0, table.Put()), S_OK);
    const ULONG tags[] = {PR_ENTRYID, PR_SUBJECT};
    SPropTagArray columns{2, tags};
    EXPECT_EQ(table->SetColumns(&columns, 0), S_OK);
    std::vector<std::u16string> subjects;
    for (;;) {
        SRowSet* raw = nullptr;
        if (FAILED(table->QueryRows(1, 0, &raw))) break;
        RowSet rows(raw);
        if (!rows || rows->cRows == 0) break;
        const SPropValue& subject = rows->aRow[0].lpProps[1];
        // Properties come back in the order of the requested columns, so index 1 is the subject. A
        // message without one has another tag there and is listed as an empty string, which keeps
        // one entry per message.
        subjects.emplace_back(subject.ulPropTag == PR_SUBJECT ? subject.Value.lpszW : u"");
    }
    return subjects;
}

void EngineTest::SetMessageProps(std::span<const BYTE> id, std::vector<SPropValue> values) {
    ULONG type = 0;
    ComPtr<IUnknown> object;
    ASSERT_EQ(session_->OpenEntry(static_cast<ULONG>(id.size()), id.data(), nullptr, MAPI_MODIFY, &type,
                                  object.Put()),
              S_OK);
    ComPtr<IMessage> message = object.As<IMessage>();
    ASSERT_TRUE(message);
    ASSERT_EQ(message->SetProps(static_cast<ULONG>(values.size()), values.data(), nullptr), S_OK);
}

void EngineTest::MoveMessage(std::span<const BYTE> id, std::u16string_view from, std::u16string_view to) {
    ComPtr<IMAPIFolder> source = ComPtr<IMAPIFolder>::Adopt(store_->OpenFolder(session_, from));
    ComPtr<IMAPIFolder> target = ComPtr<IMAPIFolder>::Adopt(store_->OpenFolder(session_, to));
    SBinary entry{static_cast<ULONG>(id.size()), const_cast<BYTE*>(id.data())};
    ENTRYLIST list{1, &entry};
    // MESSAGE_MOVE turns the copy into a move, so the message leaves the source folder.
    ASSERT_EQ(source->CopyMessages(&list, nullptr, target.Get(), 0, nullptr, MESSAGE_MOVE), S_OK);
}

EngineTest::ToolResult EngineTest::RunQuillctl(const std::vector<std::string>& arguments) {
    return RunTool(ProgramDir() / "quillctl", arguments, device_.Root());
}

// Runs the command three times, each with a new engine that is killed once progress reaches 20, 50
// or 80 percent of total. Nothing is reset between rounds, so whatever progress still counts from
// an earlier one counts towards the next. Returns the number of rounds, 0 to 3, in which the
// engine was killed.
int EngineTest::KillCommandPartWay(const std::string& word, std::size_t total,
                                   const std::function<std::size_t()>& progress) {
    using namespace std::chrono_literals;
    int kills = 0;
    for (int percent : {20, 50, 80}) {
        SCOPED_TRACE(percent);
        ChildProcess& engine = StartEngineProcess();
        // exec makes the shell become quillctl, so the kill below hits the tool itself and not a
        // shell around it.
        ChildProcess tool("/bin/sh", {"-c", "exec \"$0\" command \"$1\" >/dev/null 2>&1",
                                      (ProgramDir() / "quillctl").string(), word});
        // Rounds down: a total of 150 gives 30, 75 and 120, but a total of 3 gives 0, 1 and 2, and
        // 0 is reached at once.
        std::size_t wanted = total * percent / 100;
        // What the progress counts (a folder's files, a store's rows) is dear
        // to ask: asked every few milliseconds it would take the processor
        // from the command it waits for.
        if (WaitUntil([&] { return progress() >= wanted; }, 30s, 20ms)) {
            ::kill(engine.Pid(), SIGKILL);
            // The tool would only wait out its answer's time-out: the engine
            // that was to answer is gone.
            ::kill(tool.Pid(), SIGKILL);
            ++kills;
        }
        // The engine has to be gone before the next round, whose start only waits until some
        // engine window exists.
        engine.WaitExit();
        tool.WaitExit();
    }
    return kills;
}

std::vector<pid_t> EngineTest::EnginePids() const { return DeviceProcesses(device_.Root(), "quillrun"); }

// Asks first and kills last: a running engine is told to stop, the test's own children get up to
// 10 seconds each, and other engines of this device get 5 more before SIGKILL.
void EngineTest::StopEngines() {
    if (EngineWindowExists()) StopEngine();
    for (auto& engine : engines_) engine->WaitExit(std::chrono::seconds(10));
    engines_.clear();
    // Engines that a request started through EnginePath are no children of
    // the test; they are found by their device.
    WaitUntil([&] { return DeviceProcesses(device_.Root(), "quillrun").empty(); }, std::chrono::seconds(5));
    for (pid_t pid : DeviceProcesses(device_.Root(), "quillrun")) ::kill(pid, SIGKILL);
}

}  // namespace quilltest
