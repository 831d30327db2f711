/*
 * Keeps notifications as JSON lines in a journal and reads them back to press a button.
 * SHNotificationAdd stores the sink window's class and title instead of its handle, and
 * PressNotificationButton finds the window again by those two texts. FieldOf is no general JSON
 * reader: it relies on the exact spacing SHNotificationAdd writes, so the two must change
 * together.
 */
#include "platform/Notification.h"

#include <string>

#include "platform/DesktopIdentity.h"
#include "platform/DesktopNotifier.h"
#include "platform/FailureInjection.h"
#include "platform/Json.h"
#include "platform/ShellJournal.h"
#include "platform/Utf.h"

namespace {

constexpr const char* kJournal = "notifications.jsonl";

// The text of a string field of one journal line written by SHNotificationAdd.
std::u16string FieldOf(const std::string& line, const std::string& field) {
    // The key includes the colon, one space and the opening quote, so number fields such as id are
    // not found. A value that contains the same text cannot match, because JsonQuote puts
    // backslashes before its quotes.
    std::string key = "\"" + field + "\": \"";
    std::size_t start = line.find(key);
    if (start == std::string::npos) return u"";
    std::string value;
    for (std::size_t i = start + key.size(); i < line.size() && line[i] != '"'; ++i) {
        // Skips the backslash and keeps the character after it, so an escaped quote does not end
        // the value: a\"b reads as a"b.
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        value += line[i];
    }
    return platform::FromUtf8(value);
}

}  // namespace

HRESULT SHNotificationAdd(const SHNOTIFICATIONDATA* data) {
    if (platform::ShouldFail("SHNotificationAdd")) return E_FAIL;
    if (data == nullptr || data->pszHTML == nullptr) return E_INVALIDARG;
    // Without a sink both texts are empty, which PressNotificationButton takes to mean that there
    // is no window to notify.
    std::u16string sinkClass = data->hwndSink ? GetClassNameW(data->hwndSink) : u"";
    std::u16string sinkTitle = data->hwndSink ? GetWindowTextW(data->hwndSink) : u"";
    std::string line = "{\"id\": " + std::to_string(data->dwID) +
                       ", \"title\": " + platform::JsonQuote(std::u16string_view(data->pszTitle ? data->pszTitle : u"")) +
                       ", \"html\": " + platform::JsonQuote(std::u16string_view(data->pszHTML)) +
                       ", \"priority\": " + std::to_string(data->npPriority) +
                       ", \"duration\": " + std::to_string(data->csDuration) +
                       ", \"flags\": " + std::to_string(data->grfFlags) +
                       ", \"sinkClass\": " + platform::JsonQuote(sinkClass) +
                       ", \"sinkTitle\": " + platform::JsonQuote(sinkTitle) + "}";
    if (!platform::AppendJournalLine(kJournal, line)) return E_FAIL;
    // The journal comes first: the desktop's bubble only follows, queued, so
    // that a slow or missing notification server delays nothing.
    if (platform::DesktopNotificationsSwitchedOn()) {
        platform::DesktopBubble bubble;
        bubble.title = data->pszTitle ? data->pszTitle : u"";
        bubble.html = data->pszHTML;
        // The duration is taken as seconds, so 5 becomes a timeout of 5000 ms.
        bubble.timeoutMs = static_cast<std::int32_t>(data->csDuration * 1000);
        bubble.silent = (data->grfFlags & SHNF_SILENT) != 0;
        bubble.sink = data->hwndSink;
        platform::ShowOnDesktop(bubble);
    }
    return S_OK;
}

namespace platform {

bool PressNotificationButton(std::size_t index, WPARAM command) {
    std::vector<std::string> lines = ReadJournalLines(kJournal);
    if (index >= lines.size()) return false;
    std::u16string sinkClass = FieldOf(lines[index], "sinkClass");
    std::u16string sinkTitle = FieldOf(lines[index], "sinkTitle");
    // Either text alone is enough to search by; only a line with neither is turned away.
    if (sinkClass.empty() && sinkTitle.empty()) return false;
    HWND sink = FindWindowW(sinkClass.c_str(), sinkTitle.c_str());
    return sink != nullptr && SendNotifyMessageW(sink, WM_COMMAND, command, 0) != FALSE;
}

}  // namespace platform
