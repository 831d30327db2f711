// The new-message alerts the engine showed, and what their buttons do.
//
// Each alert is about one message (the rule client names it after the
// alert's text in the mailbox slot, Mailbox.h) and gets an identifier of
// its own, which a pressed button brings back as the WM_COMMAND's lParam
// (platform/shell/Notification.h). Reply starts the messaging application's
// compose to the message's sender, Call hands the sender's number to the
// desktop's telephone handler (the button is left out of alerts where the
// desktop has none), Delete moves the message into Deleted Items, Close
// closes. The last kMostAlerts alerts are remembered.
//
// Used from the engine window's thread only.
#pragma once

#include <cstddef>
#include <deque>
#include <string_view>
#include <vector>

#include "platform/windows/Window.h"
#include "platform/base/WinTypes.h"

class AlertBubbles {
public:
    static constexpr std::size_t kMostAlerts = 256;

    // Shows the alert for `text` (ShowAlert) with `sink` as its window,
    // about the message whose entry id `aboutHex` gives in hexadecimal ("",
    // or text that is no entry id: about none). Returns ShowAlert's result.
    HRESULT Show(HWND sink, std::u16string_view text, std::u16string_view aboutHex);

    // The button `command` (ALERT_CMD_REPLY ... ALERT_CMD_CLOSE) of the
    // alert `id` was pressed: does its work. 0 when done (Close always), 1
    // when it could not be done: the alert is not known (any more), its
    // message is gone, or the program or the move failed. Other commands
    // give 1.
    LRESULT Press(WPARAM command, LPARAM id);

private:
    struct Shown {
        DWORD id = 0;
        std::vector<BYTE> entryId;
    };

    const Shown* Find(LPARAM id) const;

    std::deque<Shown> shown_;
    DWORD lastId_ = 0;
};
