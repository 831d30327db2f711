// The arguments of one quillphone command: "--json", options with a value
// ("--from ADDRESS") and positional words, checked at the phone's edge so
// that no command sees a text it cannot hold.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace phone {

using Arguments = std::vector<std::string>;

class CommandLine {
public:
    // Splits `arguments` by the option names that take a value
    // (`valueOptions`, such as "--from") and those that do not (`flags`,
    // "--json" is always one). An unknown option, a missing value or a
    // value that is not valid UTF-8 makes the line invalid; Error() says why.
    // With `positionalBytes`, positional words are taken as they are (file
    // names, which need not be UTF-8); options and their values are checked.
    CommandLine(const Arguments& arguments, const std::vector<std::string>& valueOptions,
                const std::vector<std::string>& flags = {}, bool positionalBytes = false);

    bool Valid() const { return error_.empty(); }
    const std::string& Error() const { return error_; }

    bool Json() const { return Has("--json"); }
    bool Has(const std::string& flag) const;
    // The value of an option, or nothing when it was not given.
    std::optional<std::string> Value(const std::string& option) const;
    const std::vector<std::string>& Positional() const { return positional_; }

private:
    std::map<std::string, std::string> values_;
    std::vector<std::string> flags_;
    std::vector<std::string> positional_;
    std::string error_;
};

// Prints "quillphone: <message>" on standard error and returns exit code 2.
int UsageError(const std::string& message);

}  // namespace phone
