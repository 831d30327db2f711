/*
 * Searches from the back, so a "<" inside the name does no harm.
 */
#include "platform/messaging/SenderAddress.h"

namespace platform {

std::u16string SenderNumber(std::u16string_view sender) {
    if (!sender.empty() && sender.back() == u'>') {
        std::size_t open = sender.rfind(u'<');
        if (open != std::u16string_view::npos) {
            // "Anna <+3630111>": 15 - 5 - 2 leaves 8 characters.
            return std::u16string(sender.substr(open + 1, sender.size() - open - 2));
        }
    }
    return std::u16string(sender);
}

}  // namespace platform
