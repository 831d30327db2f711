#include "tests/PhoneFixture.h"

#include <fstream>
#include <sstream>

#include "platform/Window.h"

namespace quilltest {
namespace {

// The objects of a JSON document that is one object or an array of
// objects, as texts.
std::vector<std::string> TopObjects(const std::string& json) {
    std::vector<std::string> objects;
    std::string current;
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : json) {
        if (depth > 0) current += c;
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{') {
            if (depth++ == 0) current = "{";
        } else if (c == '}' && --depth == 0) {
            objects.push_back(current);
        }
    }
    return objects;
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
    EXPECT_TRUE(WaitUntil([] { return !MessagingWindowExists(); }));
    EngineTest::TearDown();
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
    std::vector<std::string> objects = TopObjects(result.out);
    EXPECT_EQ(objects.size(), 1u) << result.out;
    if (objects.empty()) return {};
    std::optional<JsonObject> parsed = phone::ParseJournalLine(objects[0]);
    EXPECT_TRUE(parsed) << objects[0];
    return parsed.value_or(JsonObject());
}

std::vector<JsonObject> PhoneTest::PhoneArray(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = arguments;
    all.push_back("--json");
    ToolResult result = RunQuillphone(all);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out.front(), '[') << result.out;
    std::vector<JsonObject> objects;
    for (const std::string& text : TopObjects(result.out)) {
        std::optional<JsonObject> parsed = phone::ParseJournalLine(text);
        EXPECT_TRUE(parsed) << text;
        if (parsed) objects.push_back(*parsed);
    }
    return objects;
}

JsonObject PhoneTest::Receive(const std::string& from, const std::string& text) {
    return PhoneObject({"receive", "--from", from, "--text", text});
}

std::vector<std::string> PhoneTest::TextsIn(const std::string& path) {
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
