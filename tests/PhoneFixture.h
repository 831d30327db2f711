// End-to-end tests of the system in service: a device set up by
// "quillphone install", brought into service by "quillctl start" (engine
// started, rule client registered), driven by quillphone as the phone's SMS
// transport, messaging application and contacts application; "quillctl
// stop" and the engine fixture's clean-up end every process.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/EngineFixture.h"
#include "tools/phone/JournalReader.h"

namespace quilltest {

using JsonObject = phone::JournalFields;

class PhoneTest : public EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs quillphone with the arguments; `failures` (a QUILLMOOR_FAIL text)
    // makes platform calls of that process fail.
    ToolResult RunQuillphone(const std::vector<std::string>& arguments, const std::string& failures = {});
    // Runs a quillphone command with --json and reads its one object or its
    // array of flat objects (fields that are arrays or objects are left out).
    JsonObject PhoneObject(const std::vector<std::string>& arguments);
    std::vector<JsonObject> PhoneArray(const std::vector<std::string>& arguments);

    // "quillphone receive --json": {"entryid", "handled", "removed", ...}.
    JsonObject Receive(const std::string& from, const std::string& text);
    // The texts of the messages `list FOLDERPATH` shows; none for a folder
    // that does not exist.
    std::vector<std::string> TextsIn(const std::string& path);

    static bool MessagingWindowExists();
};

// The values of one field over an array of objects ("(null)" for null).
std::vector<std::string> Field(const std::vector<JsonObject>& objects, const std::string& name);

}  // namespace quilltest
