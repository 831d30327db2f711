/*
 * Escapes text in a single pass, copying each character that has no reference. Inserted references
 * are not scanned again, but an ampersand already in the text is escaped even where it begins a
 * reference.
 */
#include "platform/base/HtmlText.h"

namespace platform {

std::u16string_view HtmlReference(char16_t c) {
    switch (c) {
        case u'&': return u"&amp;";
        case u'<': return u"&lt;";
        case u'>': return u"&gt;";
        case u'"': return u"&quot;";
        case u'\'': return u"&#39;";
        default: return {};
    }
}

std::u16string EscapeHtml(std::u16string_view text) {
    std::u16string escaped;
    escaped.reserve(text.size());
    for (char16_t c : text) {
        std::u16string_view reference = HtmlReference(c);
        if (reference.empty()) {
            escaped += c;
        } else {
            escaped += reference;
        }
    }
    return escaped;
}

}  // namespace platform
