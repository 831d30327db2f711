/*
 * Records notifications in a journal, one JSON object to a line, and shows them on the desktop
 * when that is switched on. A button press works from the journal alone: it reads the line back,
 * finds the sink window by the recorded class and title, and sends it the command. The commands a
 * notification offers are read from the input tags of its HTML, so the numbers NotificationButtons
 * returns are what PressNotificationButton takes.
 */
#include "platform/shell/Notification.h"

#include <optional>
#include <string>

#include "platform/desktop/DesktopIdentity.h"
#include "platform/desktop/DesktopNotifier.h"
#include "platform/base/FailureInjection.h"
#include "platform/base/Json.h"
#include "platform/device/ShellJournal.h"
#include "platform/base/Utf.h"

namespace {

// The position of a line in this journal is the index PressNotificationButton expects.
constexpr const char* kJournal = "notifications.jsonl";

// The text of a string field of a journal line written by SHNotificationAdd;
// "" when the line or the field is not there.
std::u16string FieldOf(const platform::Json& line, const char* field) {
    auto found = line.find(field);
    if (found == line.end() || !found->is_string()) return u"";
    return platform::FromUtf8(found->get_ref<const std::string&>());
}

}  // namespace

HRESULT SHNotificationAdd(const SHNOTIFICATIONDATA* data) {
    // Tested before the arguments, so an injected failure wins over E_INVALIDARG.
    if (platform::ShouldFail("SHNotificationAdd")) return E_FAIL;
    if (data == nullptr || data->pszHTML == nullptr) return E_INVALIDARG;
    // The sink is recorded by class and title, not by handle, because PressNotificationButton
    // looks the window up by these two. Without a sink both stay empty.
    std::u16string sinkClass = data->hwndSink ? GetClassNameW(data->hwndSink) : u"";
    std::u16string sinkTitle = data->hwndSink ? GetWindowTextW(data->hwndSink) : u"";
    platform::Json line = {
        {"id", data->dwID},
        {"title", platform::ToUtf8(data->pszTitle ? data->pszTitle : u"")},
        {"html", platform::ToUtf8(data->pszHTML)},
        {"priority", data->npPriority},
        {"duration", data->csDuration},
        {"flags", data->grfFlags},
        {"sinkClass", platform::ToUtf8(sinkClass)},
        {"sinkTitle", platform::ToUtf8(sinkTitle)},
        {"icon", data->hicon ? platform::Json(platform::ToUtf8(data->hicon->name)) : platform::Json()},
    };
    // A notification that cannot be journaled fails as a whole, and no bubble is shown for it.
    if (!platform::AppendJournalLine(kJournal, platform::JsonLine(line))) return E_FAIL;
    // The journal comes first: the desktop's bubble only follows, queued, so
    // that a slow or missing notification server delays nothing.
    if (platform::DesktopNotificationsSwitchedOn()) {
        platform::DesktopBubble bubble;
        bubble.title = data->pszTitle ? data->pszTitle : u"";
        bubble.html = data->pszHTML;
        // The bubble counts in milliseconds: a csDuration of 5 becomes 5000, while the journal
        // keeps the 5.
        bubble.timeoutMs = static_cast<std::int32_t>(data->csDuration * 1000);
        bubble.silent = (data->grfFlags & SHNF_SILENT) != 0;
        bubble.sink = data->hwndSink;
        bubble.id = data->dwID;
        platform::ShowOnDesktop(bubble);
    }
    return S_OK;
}

namespace platform {

// True means that the window was found and the command sent, whatever the window answered. On
// false, *answer is left untouched.
bool PressNotificationButton(std::size_t index, WPARAM command, LRESULT* answer) {
    std::vector<std::string> lines = ReadJournalLines(kJournal);
    if (index >= lines.size()) return false;
    std::optional<Json> line = ParseJson(lines[index]);
    if (!line || !line->is_object()) return false;
    std::u16string sinkClass = FieldOf(*line, "sinkClass");
    std::u16string sinkTitle = FieldOf(*line, "sinkTitle");
    // Both are empty when the notification had no sink, so there is no window to look for.
    if (sinkClass.empty() && sinkTitle.empty()) return false;
    HWND sink = FindWindowW(sinkClass.c_str(), sinkTitle.c_str());
    if (sink == nullptr) return false;
    auto found = line->find("id");
    // An id that is absent or not an unsigned number is sent as 0.
    LPARAM id = found != line->end() && found->is_number_unsigned() ? found->get<LPARAM>() : 0;
    LRESULT result = SendMessageW(sink, WM_COMMAND, command, id);
    if (answer != nullptr) *answer = result;
    return true;
}

namespace {

// The value of attribute `name` in the tag text `tag` (quoted with ' or ",
// or bare up to a blank or ">"); nothing when the tag has no such attribute.
std::optional<std::u16string> Attribute(std::u16string_view tag, std::u16string_view name) {
    for (std::size_t at = tag.find(name); at != std::u16string_view::npos; at = tag.find(name, at + 1)) {
        // A hit counts only after a blank, tab or newline and directly before "=". Looking for
        // "name" in "<input nickname=a name=b", the hit inside "nickname" follows a "k" and is
        // passed over, and the next one gives "b".
        bool startsWord = at > 0 && (tag[at - 1] == u' ' || tag[at - 1] == u'\t' || tag[at - 1] == u'\n');
        std::size_t equals = at + name.size();
        if (!startsWord || equals >= tag.size() || tag[equals] != u'=') continue;
        std::size_t start = equals + 1;
        if (start < tag.size() && (tag[start] == u'\'' || tag[start] == u'"')) {
            std::size_t end = tag.find(tag[start], start + 1);
            if (end == std::u16string_view::npos) return std::nullopt;
            return std::u16string(tag.substr(start + 1, end - start - 1));
        }
        std::size_t end = tag.find_first_of(u" \t\n>", start);
        // An unfinished search leaves npos, which as a length takes the rest of the tag.
        return std::u16string(tag.substr(start, end == std::u16string_view::npos ? end : end - start));
    }
    return std::nullopt;
}

}  // namespace

std::vector<NotificationButton> NotificationButtons(std::u16string_view html) {
    std::vector<NotificationButton> buttons;
    constexpr std::u16string_view kInput = u"<input";
    for (std::size_t at = html.find(kInput); at != std::u16string_view::npos; at = html.find(kInput, at + 1)) {
        std::size_t end = html.find(u'>', at);
        if (end == std::u16string_view::npos) break;
        std::u16string_view tag = html.substr(at, end - at);
        std::optional<std::u16string> name = Attribute(tag, u"name");
        // rfind from position 0 is a prefix test. The size check drops a bare "cmd:", which would
        // otherwise pass as command 0.
        if (!name || name->rfind(u"cmd:", 0) != 0 || name->size() == 4) continue;
        WPARAM command = 0;
        bool digits = true;
        for (char16_t c : name->substr(4)) {
            // The limit is tested before a further digit is added, which keeps the value within 32
            // bits. "1000000009" is accepted, since 100000000 is not above the limit when the last
            // digit comes; "1000000010" has reached 100000001 by then and is refused.
            if (c < u'0' || c > u'9' || command > 100000000) {
                digits = false;
                break;
            }
            command = command * 10 + static_cast<WPARAM>(c - u'0');
        }
        if (!digits) continue;
        // The buttons keep their order in the HTML, and one without a value gets an empty text.
        buttons.push_back({command, Attribute(tag, u"value").value_or(u"")});
    }
    return buttons;
}

}  // namespace platform
