/*
 * Turns the device's line-by-line shell journals into command output and presses buttons of
 * journalled notifications. The plain reports share one routine and differ in the journal they
 * name and the fields they show; a leading "press" sends the notifications command down the button
 * path instead. That path searches the journal backwards, finds the button in the entry's html and
 * presses it by the entry's position in the journal. Failed lookups and failed presses give exit
 * code 1, while wrong arguments go through UsageError.
 */
#include "tools/phone/ShellReports.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Json.h"
#include "platform/shell/Notification.h"
#include "platform/device/ShellJournal.h"
#include "platform/base/Utf.h"
#include "tools/phone/JournalReader.h"

namespace phone {
namespace {

// Prints a journal: its lines as one JSON array, or for people the named
// fields of each line. Lines that are not flat objects are left out of both.
int Report(const Arguments& arguments, const char* journal, std::initializer_list<const char*> fields) {
    CommandLine line(arguments, {});
    if (!line.Valid()) return UsageError(line.Error());
    if (!line.Positional().empty()) return UsageError("this command takes no arguments but --json");
    platform::Json json = platform::Json::array();
    for (const std::string& entry : platform::ReadJournalLines(journal)) {
        std::optional<platform::Json> parsed = platform::ParseJson(entry);
        if (!parsed || !IsFlatObject(*parsed)) continue;
        if (line.Json()) {
            json.push_back(std::move(*parsed));
            continue;
        }
        JournalFields values = FlatFields(*parsed);
        std::string text;
        // A field that is absent gives an empty text and one present without a value gives
        // "(none)". The separator depends on the text gathered so far: with no title and html "Hi"
        // the line is "Hi", without leading blanks.
        for (const char* field : fields) {
            auto found = values.find(field);
            std::string value = found == values.end() ? "" : found->second.value_or("(none)");
            text += (text.empty() ? "" : "  ") + value;
        }
        std::printf("%s\n", text.c_str());
    }
    // Printed even when no line qualified, so a caller asking for JSON still gets an array to
    // parse.
    if (line.Json()) std::printf("%s\n", platform::JsonLine(json).c_str());
    return 0;
}

// Both sides are folded as UTF-16, so "reply" from the command line matches the label "Reply".
bool SameLabel(std::u16string_view label, std::string_view asked) {
    return platform::FoldCase(label) == platform::FoldCase(platform::FromUtf8(asked));
}

int PressButton(const Arguments& arguments) {
    CommandLine line(arguments, {});
    if (!line.Valid()) return UsageError(line.Error());
    if (line.Positional().size() != 2) return UsageError("usage: quillphone notifications press ID BUTTON [--json]");
    const std::string& id = line.Positional()[0];
    const std::string& asked = line.Positional()[1];
    // Positions in this list are passed on to PressNotificationButton, so unusable lines may be
    // skipped in the loop but must not be removed from the list.
    std::vector<std::string> entries = platform::ReadJournalLines("notifications.jsonl");
    // The latest notification with the id, as a shell shows the newest one.
    for (std::size_t index = entries.size(); index-- > 0;) {
        std::optional<platform::Json> parsed = platform::ParseJson(entries[index]);
        if (!parsed || !IsFlatObject(*parsed)) continue;
        JournalFields values = FlatFields(*parsed);
        // The lookup adds an empty value when the line has no id; that equals no string, so the
        // line is passed over.
        if (values["id"] != id) continue;
        std::u16string html = platform::FromUtf8(values["html"].value_or(""));
        for (const platform::NotificationButton& button : platform::NotificationButtons(html)) {
            // Label and command number are tried on each button in turn, and the first button that
            // matches either one is pressed. Asking for "11" therefore finds command 11 unless an
            // earlier button is labelled "11".
            if (!SameLabel(button.label, asked) && std::to_string(button.command) != asked) continue;
            LRESULT answer = 0;
            if (!platform::PressNotificationButton(index, button.command, &answer)) {
                std::fprintf(stderr, "quillphone: the window of notification %s is gone\n", id.c_str());
                return 1;
            }
            std::string label = platform::ToUtf8(button.label);
            // A button that could not do its work is no press to report as done.
            if (answer != 0) {
                std::fprintf(stderr, "quillphone: %s of notification %s could not be done\n", label.c_str(),
                             id.c_str());
                return 1;
            }
            if (line.Json()) {
                // The id is taken from the journal entry, which keeps its JSON form, not from the
                // argument's text.
                platform::Json pressed = {{"id", (*parsed)["id"]}, {"button", label}, {"command", button.command}};
                std::printf("%s\n", platform::JsonLine(pressed).c_str());
            } else {
                std::printf("pressed %s (%lu) of notification %s\n", label.c_str(),
                            static_cast<unsigned long>(button.command), id.c_str());
            }
            return 0;
        }
        // The search ends at the newest entry with this id; an older one that does have the button
        // is not tried.
        std::fprintf(stderr, "quillphone: notification %s has no button %s\n", id.c_str(), asked.c_str());
        return 1;
    }
    std::fprintf(stderr, "quillphone: no notification %s\n", id.c_str());
    return 1;
}

}  // namespace

int Notifications(const Arguments& arguments) {
    if (!arguments.empty() && arguments[0] == "press") {
        // "press" is dropped, so ID and BUTTON become positions 0 and 1.
        return PressButton(Arguments(arguments.begin() + 1, arguments.end()));
    }
    return Report(arguments, "notifications.jsonl", {"title", "html"});
}

int Sounds(const Arguments& arguments) { return Report(arguments, "sounds.jsonl", {"file"}); }

int Sent(const Arguments& arguments) { return Report(arguments, "sent.jsonl", {"to", "text"}); }

}  // namespace phone
