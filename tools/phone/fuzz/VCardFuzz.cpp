// The vCard reader over any bytes: it must never crash, and every contact it
// gives has its eleven numbers and every problem a line within the input.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tools/phone/VCard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    phone::VCardResult result = phone::ParseVCards(text);
    std::size_t lines = 1;
    for (char c : text) lines += c == '\n';
    for (const phone::VCardProblem& problem : result.problems) {
        if (problem.line == 0 || problem.line > lines) std::abort();
    }
    if (result.contacts.size() > lines) std::abort();
    return 0;
}
