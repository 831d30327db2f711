// The command line of the device's tools (quillctl, quillphone, quillmodem):
// options with a value ("--from ADDRESS", "--from=ADDRESS"), flags
// ("--json"), positional words, and "--" after which every word is
// positional. Parsed with getopt_long, so the tools read their lines the way
// other GNU/Linux programs do: options and words in any order.
//
// Refused, with Error() saying why (the tools print it and exit with 2):
// an option the command does not know (abbreviations are not taken, so a new
// option can never change what an old script meant); an option with a value
// given none; a value given as a separate word that is an option itself
// ("--text --json" is refused: "--text=--json" is the way to send that
// text), or that begins with "--"; a value for a flag ("--json=1"); and
// text that is not valid UTF-8 (positional words may be raw bytes where the
// command takes file names).
//
// "--help" is a flag of every command line: Help() says it was given, and
// the tool prints its usage on standard output and exits with 0.
//
// Not thread-safe: getopt_long keeps its state in globals. Parse on one
// thread, before others start.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace devicetools {

using Arguments = std::vector<std::string>;

class CommandLine {
public:
    // Splits `arguments` (those after the command word) by the option names
    // that take a value (`valueOptions`, such as "--from") and those that do
    // not (`flags`, such as "--json"; "--help" is always one). With
    // `positionalBytes`, positional words are taken as they are (file names,
    // which need not be UTF-8); options and their values are checked.
    CommandLine(const Arguments& arguments, const std::vector<std::string>& valueOptions,
                const std::vector<std::string>& flags = {}, bool positionalBytes = false);

    bool Valid() const { return error_.empty(); }
    // Why the line is refused ("unknown option --nope"); "" when it is valid.
    const std::string& Error() const { return error_; }

    bool Help() const { return Has("--help"); }
    bool Has(const std::string& flag) const;
    // The value of an option (the last one when given twice), or nothing
    // when it was not given.
    std::optional<std::string> Value(const std::string& option) const;
    // Every value of an option that may be given more than once, in their
    // order; none when it was not given.
    std::vector<std::string> Values(const std::string& option) const;
    // The words that are no option or value, in their order.
    const std::vector<std::string>& Positional() const { return positional_; }

private:
    void Parse(const Arguments& arguments, const std::vector<std::string>& valueOptions,
               const std::vector<std::string>& flags, bool positionalBytes);

    std::map<std::string, std::vector<std::string>> values_;
    std::vector<std::string> flags_;
    std::vector<std::string> positional_;
    std::string error_;
};

// Whether a tool's whole command line (the command word and what follows)
// asks for the usage: "--help" among the words before "--". Read before the
// command word is looked up, so that "quillctl --help" and "quillctl start
// --help" both show it.
bool AsksForHelp(const Arguments& arguments);

}  // namespace devicetools
