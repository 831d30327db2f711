// End-to-end tests of quillmodem: the system in service (PhoneTest), with
// quillmodem run as a stack runs it, and a scratch directory for the
// stack's own files (spools, configurations, the fake modem's bus).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/PhoneFixture.h"

namespace quilltest {

class ModemTest : public PhoneTest {
protected:
    void SetUp() override;

    // Runs quillmodem to its end with `arguments` and `environment` added.
    ToolResult RunQuillmodem(const std::vector<std::string>& arguments, const EnvironmentSettings& environment = {});

    // Starts quillmodem to run until stopped; its output goes to
    // Scratch()/quillmodem.out and .err (appended, so restarts add to it).
    ChildProcess& StartQuillmodem(const std::vector<std::string>& arguments,
                                  const EnvironmentSettings& environment = {});
    // Stops it with SIGTERM and returns its exit code (-1 when it did not end).
    int StopQuillmodem(ChildProcess& process);
    // What the started quillmodem programs logged so far.
    std::string ModemLog() const;

    const std::filesystem::path& Scratch() const { return scratch_; }
    static std::filesystem::path QuillmodemPath() { return ProgramDir() / "quillmodem"; }

    std::filesystem::path scratch_;
    std::vector<std::unique_ptr<ChildProcess>> modems_;
};

// The whole content of a file ("" when it cannot be read).
std::string FileText(const std::filesystem::path& path);
// Writes `content` as the whole file.
void WriteFile(const std::filesystem::path& path, const std::string& content);
// The regular files of a directory, sorted by name.
std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& directory);
// `command` with its words quoted for /bin/sh.
std::string ShellWords(const std::vector<std::string>& command);

}  // namespace quilltest
