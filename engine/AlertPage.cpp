/*
 * Builds the alert's HTML page around text cut to a fixed room and hands it to the notification
 * service. ShowAlert calls BuildAlertPage, which calls CutAlertText, so the text is shortened
 * before the fixed tail with the buttons is added.
 */
#include "engine/AlertPage.h"

#include "platform/base/Clock.h"
#include "platform/shell/Notification.h"
#include "platform/base/Utf.h"

namespace {

constexpr char16_t kAlertTitle[] = u"New Text Message";
constexpr DWORD kAlertSeconds = 15;
// The longest character entity the rule client writes ("&quot;", "&#39;").
constexpr std::size_t kLongestEntity = 8;

}  // namespace

std::u16string CutAlertText(std::u16string_view text) {
    if (text.size() <= MAX_ALERT_TEXT) return std::u16string(text);
    std::size_t end = platform::CutLength(text, MAX_ALERT_TEXT);
    // An "&" close before the cut without its ";" would start half an entity.
    std::size_t from = end > kLongestEntity ? end - kLongestEntity : 0;
    std::size_t amp = text.substr(from, end - from).rfind(u'&');
    if (amp != std::u16string_view::npos) {
        std::size_t at = from + amp;
        // With the cut at 713 and "&lt;" starting at 711, the search finds the "&" at 711 and no
        // ";" before 713, so the text ends at 711.
        if (text.substr(at, end - at).find(u';') == std::u16string_view::npos) end = at;
    }
    return std::u16string(text.substr(0, end));
}

std::u16string BuildAlertPage(std::u16string_view text, bool withCall) {
    std::u16string page(ALERT_PAGE_HEAD);
    page += CutAlertText(text);
    // The limit is reckoned with the longer tail, so the page fits with either one.
    page += withCall ? ALERT_PAGE_TAIL : ALERT_PAGE_TAIL_WITHOUT_CALL;
    return page;
}

HRESULT ShowAlert(HWND sink, std::u16string_view text, DWORD id, bool withCall) {
    std::u16string page = BuildAlertPage(text, withCall);
    SHNOTIFICATIONDATA data;
    data.dwID = id;
    data.npPriority = SHNP_INFORM;
    data.csDuration = kAlertSeconds;
    data.hicon = LoadIconImage(ENGINE_ICON, 16, 16);
    data.grfFlags = SHNF_FORCEMESSAGE | SHNF_SILENT;
    data.hwndSink = sink;
    // The structure only points into the page, which must live until SHNotificationAdd returns.
    data.pszHTML = page.c_str();
    data.pszTitle = kAlertTitle;
    data.lParam = 0;
    return SHNotificationAdd(&data);
}
