#include "tests/PhoneFixture.h"

#include <optional>

#include "platform/base/Json.h"
#include "platform/windows/Window.h"
#include "testsupport/DeviceProcesses.h"
#include "tools/phone/NewMessageNotifier.h"

namespace quilltest {
namespace {

// The tool's output as JSON; fails the test when it is none.
std::optional<platform::Json> ToolJson(const std::string& out) {
    std::optional<platform::Json> parsed = platform::ParseJson(out);
    EXPECT_TRUE(parsed) << out;
    return parsed;
}

}  // namespace

void PhoneTest::SetUp() {
    EngineTest::SetUp();
    ToolResult installed = RunQuillphone({"install"});
    ASSERT_EQ(installed.exitCode, 0) << installed.err;
    ToolResult started = RunQuillctl({"start"});
    ASSERT_EQ(started.exitCode, 0) << started.err;
    ASSERT_TRUE(WaitUntil([] { return EngineWindowExists(); }));
    // The engine answers once its store watch is registered.
    MatchRows(u"0", u"");
}

void PhoneTest::TearDown() {
    RunQuillctl({"stop"});
    // The stop restarts the messaging application, which then runs on as
    // the phone's own does: the test ends it, and the successor that it may
    // have started as it was killed. A successor still on its way through
    // the shell's start is no messaging application yet when it is looked
    // for, so the ending goes on until no window is left.
    EXPECT_TRUE(WaitUntil([&] {
        EndDeviceProcesses(device_.Root(), "quilltmail", 0);
        return !MessagingWindowExists();
    }));
    EngineTest::TearDown();
    // The phone's notifier of new messages runs until it is closed; the
    // senders that submitted messages started end once the Outbox is empty.
    if (HWND notifier = FindWindowW(phone::kNotifierWindowClass, nullptr)) SendMessageW(notifier, WM_CLOSE, 0, 0);
    EndDeviceProcesses(device_.Root(), "quillphone", 5);
}

bool PhoneTest::MessagingWindowExists() { return FindWindowW(u"Inbox.MainWnd", nullptr) != nullptr; }

EngineTest::ToolResult PhoneTest::RunQuillphone(const std::vector<std::string>& arguments,
                                                const std::string& failures) {
    EnvironmentSettings environment;
    if (!failures.empty()) environment.push_back("QUILLMOOR_FAIL=" + failures);
    return RunTool(ProgramDir() / "quillphone", arguments, device_.Root(), environment);
}

JsonObject PhoneTest::PhoneObject(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = arguments;
    all.push_back("--json");
    ToolResult result = RunQuillphone(all);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::optional<platform::Json> parsed = ToolJson(result.out);
    if (!parsed) return {};
    EXPECT_TRUE(parsed->is_object()) << result.out;
    return phone::FlatFields(*parsed);
}

std::vector<JsonObject> PhoneTest::PhoneArray(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = arguments;
    all.push_back("--json");
    ToolResult result = RunQuillphone(all);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::optional<platform::Json> parsed = ToolJson(result.out);
    if (!parsed) return {};
    EXPECT_TRUE(parsed->is_array()) << result.out;
    std::vector<JsonObject> objects;
    for (const platform::Json& element : *parsed) {
        EXPECT_TRUE(element.is_object()) << element;
        objects.push_back(phone::FlatFields(element));
    }
    return objects;
}

JsonObject PhoneTest::Receive(const std::string& from, const std::string& text) {
    return PhoneObject({"receive", "--from", from, "--text", text});
}

std::vector<std::string> PhoneTest::TextsIn(const std::string& path) {
    // A folder that a rule makes is not there before its first message:
    // list refuses it, and it holds nothing.
    ToolResult listed = RunQuillphone({"list", path, "--json"});
    if (listed.exitCode == 2 && listed.err.find("no folder " + path + " ") != std::string::npos) return {};
    return Field(PhoneArray({"list", path}), "text");
}

std::vector<std::string> Field(const std::vector<JsonObject>& objects, const std::string& name) {
    std::vector<std::string> values;
    for (const JsonObject& object : objects) {
        auto found = object.find(name);
        values.push_back(found == object.end() ? "(missing)" : found->second.value_or("(null)"));
    }
    return values;
}

}  // namespace quilltest
