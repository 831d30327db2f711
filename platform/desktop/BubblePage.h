// The text of a notification bubble's HTML page, for a desktop notification
// service that shows text and buttons rather than pages.
//
// The page's paragraphs ("<p>", "<br>") become lines, its buttons
// ("<input type=button name='cmd:11' value='Reply'>") become actions, every
// other tag is left out, and character references ("&lt;", "&amp;", "&#39;",
// "&nbsp;", ...) become the characters they stand for, so text that the page
// carried as text stays text. Blank lines and the spaces around each line are
// dropped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

namespace platform {

struct BubbleButton {
    std::u16string name;   // the button's name, "cmd:11"
    std::u16string label;  // the text it shows, "Reply"
};

struct BubbleText {
    std::u16string body;  // plain text, lines separated by "\n"
    std::vector<BubbleButton> buttons;
};

BubbleText ReadBubblePage(std::u16string_view html);

// `text` for a notification body that the server reads as markup: "&", "<"
// and ">" written as "&amp;", "&lt;" and "&gt;".
std::u16string EscapeBodyMarkup(std::u16string_view text);

// The command identifier of a button named "cmd:N" (N from 0 to 65535);
// -1 for any other name.
int BubbleButtonCommand(std::u16string_view name);

}  // namespace platform

#pragma GCC visibility pop
