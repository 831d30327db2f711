/*
 * Recognises counts by their shape alone; what stands between the brackets is not looked at.
 */
#include "organizer/CountSuffix.h"

std::u16string StripCountSuffix(std::u16string_view label) {
    if (label.find(u" (") == std::u16string_view::npos) return std::u16string(label);
    bool bracketSeen = false;
    // The label holds " (" here, so it has at least two characters and size() - 1 cannot wrap.
    for (std::size_t i = label.size() - 1; i >= 1; --i) {
        if (label[i] == u'(') {
            bracketSeen = true;
        } else if (bracketSeen && label[i] == u' ') {
            return std::u16string(label.substr(0, i));
        }
    }
    return std::u16string(label);
}

std::u16string StripCountSuffixes(std::u16string_view path) {
    std::u16string stripped;
    stripped.reserve(path.size());
    std::size_t i = 0;
    while (i < path.size()) {
        if (path.substr(i, 2) == u" (") {
            // Without a closing bracket the space is copied like any other character, so "New (3"
            // stays whole.
            std::size_t close = path.find(u')', i + 2);
            if (close != std::u16string_view::npos) {
                i = close + 1;
                continue;
            }
        }
        stripped += path[i];
        ++i;
    }
    return stripped;
}
