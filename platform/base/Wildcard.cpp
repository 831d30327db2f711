/*
 * Matches a text against a pattern in one loop, without recursion, by remembering only the latest
 * star.
 */
#include "platform/base/Wildcard.h"

namespace platform {

bool WildcardMatch(std::u16string_view pattern, std::u16string_view text) {
    std::size_t p = 0, t = 0, starP = std::u16string_view::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starT = t;
        } else if (starP != std::u16string_view::npos) {
            // The latest star takes one unit more: "*ab" on "aab" breaks at index 1 and matches
            // from there.
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    return p == pattern.size();
}

}  // namespace platform
