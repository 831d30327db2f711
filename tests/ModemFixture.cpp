/*
 * Runs quillmodem for the tests in two ways: to its end, with the output handed back, or in the
 * background, with the output appended to one log in the scratch directory. Background programs
 * are started through a shell line built by ShellWords, and ModemLog reads their log back through
 * FileText. SetUp must have run first, as it sets the directory that both ways use.
 */
#include "tests/ModemFixture.h"

#include <signal.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace quilltest {

std::string FileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& directory) {
    std::vector<std::filesystem::path> files;
    std::error_code ignored;
    // A directory that cannot be opened gives an empty list, not an exception.
    for (const auto& entry : std::filesystem::directory_iterator(directory, ignored)) {
        if (entry.is_regular_file(ignored)) files.push_back(entry.path());
    }
    // Directory order is unspecified; sorting makes results comparable.
    std::sort(files.begin(), files.end());
    return files;
}

std::string ShellWords(const std::vector<std::string>& command) {
    std::string line;
    for (const std::string& word : command) {
        if (!line.empty()) line += ' ';
        line += '\'';
        // A quote inside a word closes the quoting, adds an escaped quote and opens it again: it's
        // becomes 'it'\''s'.
        for (char c : word) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
        line += '\'';
    }
    return line;
}

void ModemTest::SetUp() {
    PhoneTest::SetUp();
    scratch_ = device_.Root() / "stack";
    std::filesystem::create_directories(scratch_);
}

EngineTest::ToolResult ModemTest::RunQuillmodem(const std::vector<std::string>& arguments,
                                                const EnvironmentSettings& environment) {
    return RunTool(QuillmodemPath(), arguments, scratch_, environment);
}

ChildProcess& ModemTest::StartQuillmodem(const std::vector<std::string>& arguments,
                                         const EnvironmentSettings& environment) {
    // env takes the NAME=value words before the program. It and the shell are each replaced by
    // what they start, so Pid() is quillmodem's own.
    std::vector<std::string> command{"env"};
    command.insert(command.end(), environment.begin(), environment.end());
    command.push_back(QuillmodemPath().string());
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::string log = (scratch_ / "quillmodem.log").string();
    // Held by pointer, so references returned earlier stay valid when the vector grows.
    modems_.push_back(std::make_unique<ChildProcess>(
        "/bin/sh", std::vector<std::string>{"-c", "exec " + ShellWords(command) + " >>'" + log + "' 2>&1"}));
    return *modems_.back();
}

int ModemTest::StopQuillmodem(ChildProcess& process) {
    ::kill(process.Pid(), SIGTERM);
    return process.WaitExit(std::chrono::seconds(10)).value_or(-1);
}

std::string ModemTest::ModemLog() const { return FileText(scratch_ / "quillmodem.log"); }

}  // namespace quilltest
