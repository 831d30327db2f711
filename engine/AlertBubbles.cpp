/*
 * Remembers which message each shown alert is about, so that a button pressed later can be carried
 * out on it. Show stores an identifier with the parsed entry id and passes the same identifier to
 * the shell; Press looks it up again and opens a session only when there is a message to act on.
 */
#include "engine/AlertBubbles.h"

#include <optional>
#include <string>

#include "engine/AlertPage.h"
#include "platform/base/Clock.h"
#include "platform/shell/MessageBubble.h"
#include "store/Session.h"

namespace {

constexpr char16_t kPressPlace[] = u"AlertBubbles::Press";

// The bytes of a hexadecimal entry id; empty for other text.
std::vector<BYTE> ParseHex(std::u16string_view hex) {
    std::vector<BYTE> bytes;
    // One bad digit or an odd length empties the whole result, so a partial entry id is never
    // returned.
    if (hex.size() % 2 != 0) return {};
    auto digit = [](char16_t c) {
        return c >= u'0' && c <= u'9' ? c - u'0' : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                               : c >= u'a' && c <= u'f' ? c - u'a' + 10 : -1;
    };
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int high = digit(hex[i]);
        int low = digit(hex[i + 1]);
        if (high < 0 || low < 0) return {};
        // Two digits make one byte: "4F" gives high 4 and low 15, and 4 << 4 | 15 is 0x4F.
        bytes.push_back(static_cast<BYTE>(high << 4 | low));
    }
    return bytes;
}

}  // namespace

HRESULT AlertBubbles::Show(HWND sink, std::u16string_view text, std::u16string_view aboutHex) {
    // The tick count, as the phone gives an alert, made unique: two alerts
    // within one tick are two bubbles whose buttons mean different messages.
    DWORD id = GetTickCount();
    // With lastId_ at 5000, a second alert in tick 5000 gets 5001 and a third gets 5002.
    if (id <= lastId_) id = lastId_ + 1;
    lastId_ = id;
    shown_.push_back({id, ParseHex(aboutHex)});
    while (shown_.size() > kMostAlerts) shown_.pop_front();
    return ShowAlert(sink, text, id, platform::CallsCanBeMade());
}

const AlertBubbles::Shown* AlertBubbles::Find(LPARAM id) const {
    for (auto shown = shown_.rbegin(); shown != shown_.rend(); ++shown) {
        if (static_cast<LPARAM>(shown->id) == id) return &*shown;
    }
    return nullptr;
}

LRESULT AlertBubbles::Press(WPARAM command, LPARAM id) {
    if (command == ALERT_CMD_CLOSE) return 0;
    if (command != ALERT_CMD_REPLY && command != ALERT_CMD_CALL && command != ALERT_CMD_DELETE) return 1;
    const Shown* shown = Find(id);
    // An alert whose text gave no entry id is still in the list, but with empty bytes, so it ends
    // here before a session is opened.
    if (shown == nullptr || shown->entryId.empty()) return 1;
    ScopedSession session(kPressPlace);
    bool done = false;
    if (command == ALERT_CMD_DELETE) {
        done = platform::MoveToDeletedItems(session.Get(), shown->entryId);
    } else if (std::optional<std::u16string> sender = platform::MessageSender(session.Get(), shown->entryId)) {
        std::u16string number = platform::SenderNumber(*sender);
        done = command == ALERT_CMD_REPLY ? platform::ComposeTo(number) : platform::CallNumber(number);
    }
    session.Logoff();
    return done ? 0 : 1;
}
