#include "tools/phone/ShellReports.h"

#include <cstdio>

#include "platform/ShellJournal.h"
#include "tools/phone/JournalReader.h"

namespace phone {
namespace {

// Prints a journal: its lines as one JSON array, or for people the named
// fields of each line. Lines that are not flat objects are left out of both.
int Report(const Arguments& arguments, const char* journal, std::initializer_list<const char*> fields) {
    CommandLine line(arguments, {});
    if (!line.Valid()) return UsageError(line.Error());
    if (!line.Positional().empty()) return UsageError("this command takes no arguments but --json");
    std::string json = "[";
    for (const std::string& entry : platform::ReadJournalLines(journal)) {
        std::optional<JournalFields> parsed = ParseJournalLine(entry);
        if (!parsed) continue;
        if (line.Json()) {
            json += (json.size() > 1 ? ", " : "") + entry;
            continue;
        }
        std::string text;
        for (const char* field : fields) {
            auto found = parsed->find(field);
            std::string value = found == parsed->end() ? "" : found->second.value_or("(none)");
            text += (text.empty() ? "" : "  ") + value;
        }
        std::printf("%s\n", text.c_str());
    }
    if (line.Json()) std::printf("%s]\n", json.c_str());
    return 0;
}

}  // namespace

int Notifications(const Arguments& arguments) { return Report(arguments, "notifications.jsonl", {"title", "html"}); }

int Sounds(const Arguments& arguments) { return Report(arguments, "sounds.jsonl", {"file"}); }

int Sent(const Arguments& arguments) { return Report(arguments, "sent.jsonl", {"to", "text"}); }

}  // namespace phone
