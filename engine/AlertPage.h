// The new-message alert: the rule client's alert text (the message text and
// its sender, already written as HTML text) wrapped in a small page with the
// buttons Reply, Call, Delete and Close, handed to the shell's notification
// service with the title "New Text Message".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/windows/Window.h"
#include "platform/base/WinTypes.h"

// Room of the page, terminator included.
inline constexpr std::size_t LEN_ALERT_PAGE = 1000;

// The page's fixed parts before and after the alert text.
inline constexpr char16_t ALERT_PAGE_HEAD[] = u"<html><body><form method=\"POST\" action=><p>";
inline constexpr char16_t ALERT_PAGE_TAIL[] =
    u"</p><p align=right><input type=button name='cmd:11' value='Reply'>&nbsp;"
    u"<input type=button name='cmd:12' value='Call'>&nbsp;"
    u"<input type=button name='cmd:13' value='Delete'>&nbsp;"
    u"<input type=button name='cmd:14' value='Close'></p></body></html>";

// The tail of a page without the Call button, for a desktop that has no
// handler for calls: a button that can only fail is left out.
inline constexpr char16_t ALERT_PAGE_TAIL_WITHOUT_CALL[] =
    u"</p><p align=right><input type=button name='cmd:11' value='Reply'>&nbsp;"
    u"<input type=button name='cmd:13' value='Delete'>&nbsp;"
    u"<input type=button name='cmd:14' value='Close'></p></body></html>";

// The most characters of alert text that fit the page: 1000 - 1 - 43 - 243.
inline constexpr std::size_t MAX_ALERT_TEXT =
    LEN_ALERT_PAGE - 1 - (std::size(ALERT_PAGE_HEAD) - 1) - (std::size(ALERT_PAGE_TAIL) - 1);

// The engine's icon, whose 16 x 16 image the bubble shows.
inline constexpr UINT ENGINE_ICON = 119;

// The button identifiers the bubble sends back to its sink window as WM_COMMAND.
inline constexpr WPARAM ALERT_CMD_REPLY = 11;
inline constexpr WPARAM ALERT_CMD_CALL = 12;
inline constexpr WPARAM ALERT_CMD_DELETE = 13;
inline constexpr WPARAM ALERT_CMD_CLOSE = 14;

// The alert text cut to at most MAX_ALERT_TEXT characters. The cut never
// splits a surrogate pair or a character entity ("&lt;"), so the page never
// shows half a character or a stray "&".
std::u16string CutAlertText(std::u16string_view text);

// The page for `text`: head, the (cut) text unchanged, tail (without the
// Call button unless `withCall`); always shorter than LEN_ALERT_PAGE.
std::u16string BuildAlertPage(std::u16string_view text, bool withCall = true);

// Adds the notification: the page, the title "New Text Message", `id` as
// its identifier, priority SHNP_INFORM, 15 seconds, the 16 x 16 image of
// ENGINE_ICON, flags SHNF_FORCEMESSAGE | SHNF_SILENT and `sink` as the
// window that receives the buttons' commands. Returns SHNotificationAdd's
// result; the alert has no failure report of its own.
HRESULT ShowAlert(HWND sink, std::u16string_view text, DWORD id, bool withCall = true);
