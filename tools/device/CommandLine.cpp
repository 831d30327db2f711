/*
 * Turns the words after a command into flags, option values and positional words. Parse runs once,
 * in the constructor: it builds a getopt_long table from the known names, walks the words in their
 * order and stores each where Has, Value, Values and Positional look it up. It stops at the first
 * mistake and sets error_, which is what makes Valid() false; what was stored before then stays,
 * so callers check Valid() first.
 */
#include "tools/device/CommandLine.h"

#include <getopt.h>

#include <algorithm>
#include <cstring>

#include "platform/base/Utf.h"

namespace devicetools {
namespace {

// getopt_long gives an option's index back as its code above every
// character code, so that codes never meet 1 (a positional word), ':' or '?'.
constexpr int kFirstOptionCode = 256;

bool StartsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

}  // namespace

CommandLine::CommandLine(const Arguments& arguments, const std::vector<std::string>& valueOptions,
                         const std::vector<std::string>& flags, bool positionalBytes) {
    Parse(arguments, valueOptions, flags, positionalBytes);
}

void CommandLine::Parse(const Arguments& arguments, const std::vector<std::string>& valueOptions,
                        const std::vector<std::string>& givenFlags, bool positionalBytes) {
    struct Known {
        std::string name;  // with its "--"
        bool takesValue;
    };
    // The index in this list links getopt's codes to the names: with "--from" taking a value and
    // the flag "--json", the codes are 256, 257 and, for "--help", 258. The table keeps pointers
    // into these strings, past their "--", so the list must not change once the table is built.
    std::vector<Known> known;
    for (const std::string& name : valueOptions) known.push_back({name, true});
    for (const std::string& name : givenFlags) known.push_back({name, false});
    known.push_back({"--help", false});

    std::vector<option> table;
    for (std::size_t i = 0; i < known.size(); ++i) {
        table.push_back({known[i].name.c_str() + 2, known[i].takesValue ? required_argument : no_argument, nullptr,
                         kFirstOptionCode + static_cast<int>(i)});
    }
    table.push_back({nullptr, 0, nullptr, 0});

    // getopt_long starts reading at index 1, so a filler word takes index 0; an index in argv is
    // thereby also the argument's number counted from 1, as the errors give it. argv points into
    // these strings, which must stay put until parsing ends.
    std::vector<std::string> words{"quill"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    auto checkText = [&](const std::string& text, const std::string& what) {
        if (platform::IsValidUtf8(text)) return true;
        error_ = what + " is not valid UTF-8 text";
        return false;
    };
    // "-" first: words come back in their order (code 1), whatever
    // POSIXLY_CORRECT says; ":" next: no messages of getopt's own, ':' for
    // a missing value.
    optind = 0;  // glibc: start afresh, also after an earlier line
    opterr = 0;
    int code;
    while ((code = getopt_long(argc, argv.data(), "-:", table.data(), nullptr)) != -1) {
        const std::string word = argv[optind - 1];
        if (code == 1) {
            if (!positionalBytes && !checkText(optarg, "argument " + std::to_string(optind - 1))) return;
            positional_.emplace_back(optarg);
            continue;
        }
        if (code == ':') {
            error_ = known[static_cast<std::size_t>(optopt - kFirstOptionCode)].name + " needs a value";
            return;
        }
        if (code == '?') {
            // optopt holds a known option's code when a flag was given a value ("--json=1"), and a
            // short option's character or 0 for an unknown name.
            if (optopt >= kFirstOptionCode) {
                error_ = known[static_cast<std::size_t>(optopt - kFirstOptionCode)].name + " takes no value";
            } else {
                error_ = "unknown option " + (StartsWith(word, "--") ? word.substr(0, word.find('='))
                                                                    : "-" + std::string(1, static_cast<char>(optopt)));
            }
            return;
        }
        const Known& option = known[static_cast<std::size_t>(code - kFirstOptionCode)];
        // The value came in the word of the option ("--text=x") or as the next word.
        bool joined = optarg != nullptr && optarg > argv[optind - 1] &&
                      optarg <= argv[optind - 1] + std::strlen(argv[optind - 1]);
        const std::string optionWord = option.takesValue && !joined ? argv[optind - 2] : word;
        // getopt_long takes any unambiguous beginning of a name; a script
        // that wrote one would change meaning when a longer option came.
        if (optionWord != option.name && !StartsWith(optionWord, option.name + "=")) {
            error_ = "unknown option " + optionWord.substr(0, optionWord.find('='));
            return;
        }
        if (!checkText(optionWord, "argument " + std::to_string(optind - (option.takesValue && !joined ? 2 : 1)))) {
            return;
        }
        if (!option.takesValue) {
            flags_.push_back(option.name);
            continue;
        }
        std::string value = optarg;
        // getopt_long takes the next word as the value whatever it looks like, so a forgotten
        // value would swallow the following option. A value with a single dash ("-5") is accepted.
        if (!joined && StartsWith(value, "--")) {
            error_ = option.name + " needs a value, and " + value + " is an option (for that text write " +
                     option.name + "=" + value + ")";
            return;
        }
        if (!checkText(value, "the value of " + option.name)) return;
        values_[option.name].push_back(value);
    }
    // After "--" every word is positional.
    for (int i = optind; i < argc; ++i) {
        if (!positionalBytes && !checkText(argv[i], "argument " + std::to_string(i))) return;
        positional_.emplace_back(argv[i]);
    }
}

bool CommandLine::Has(const std::string& flag) const {
    return std::find(flags_.begin(), flags_.end(), flag) != flags_.end();
}

std::optional<std::string> CommandLine::Value(const std::string& option) const {
    auto found = values_.find(option);
    if (found == values_.end()) return std::nullopt;
    // A name enters the map together with its first value, so back() has one to return.
    return found->second.back();
}

std::vector<std::string> CommandLine::Values(const std::string& option) const {
    auto found = values_.find(option);
    return found == values_.end() ? std::vector<std::string>{} : found->second;
}

// Knows no option names, so "--help" counts even where it stands as the value of one.
bool AsksForHelp(const Arguments& arguments) {
    for (const std::string& argument : arguments) {
        if (argument == "--") return false;
        if (argument == "--help") return true;
    }
    return false;
}

}  // namespace devicetools
