#include "engine/MatchRequest.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <vector>

#include "foundation/LogFile.h"
#include "foundation/Mailbox.h"
#include "platform/base/Utf.h"

namespace {

constexpr std::size_t kRowTexts = RULE_ROW_TEXTS;

// Cuts the longest texts to one common length so that their sum is at most
// `budget`. Returns true when a text was cut.
bool CutToFit(std::array<std::u16string, kRowTexts>& texts, std::size_t budget) {
    std::size_t total = 0;
    for (const std::u16string& text : texts) total += text.size();
    if (total <= budget) return false;

    // The largest common length whose cut texts fit the budget.
    auto cutTotal = [&](std::size_t limit) {
        std::size_t sum = 0;
        for (const std::u16string& text : texts) sum += std::min(text.size(), limit);
        return sum;
    };
    std::size_t low = 0;
    std::size_t high = budget;
    while (low < high) {
        std::size_t middle = (low + high + 1) / 2;
        if (cutTotal(middle) <= budget) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    for (std::u16string& text : texts) {
        text.resize(platform::CutLength(text, low));
    }
    return true;
}

}  // namespace

bool MakeRuleRow(const xRule& rules, DWORD position, xRow& row) {
    std::array<std::u16string, kRowTexts> texts;
    texts[0] = rules.Action[position];
    for (std::size_t i = 1; i < kRowTexts; ++i) texts[i] = rules.Field(position, FIELD_DETAILS1 + i - 1);
    // Each text is followed by "|", and the joined row stays below LEN_REGISTRY.
    bool cut = CutToFit(texts, LEN_REGISTRY - 1 - kRowTexts);
    row.Clear();
    for (const std::u16string& text : texts) row.AddString(text);
    return cut;
}

std::u16string AnswerMatchRequest(xCache& cache, DWORD slot) {
    const xRule& rules = cache.Rules();
    xRow request;
    RowSplit(ReadSlot(slot), request);
    if (request.Count() >= 2) {
        cache.Match(request.Item(0), request.Item(1));
    } else {
        cache.Match(std::nullopt, std::nullopt);
    }

    std::vector<std::u16string> rows;
    xRow row;
    // A reader takes the first MAX_ROW rows of an answer, and the senders
    // leave that many slots free for them (foundation/MailboxSlots.h).
    for (DWORD position = 0; position < rules.Count && rows.size() < MAX_ROW; ++position) {
        if (cache.MatchFlag(position) != 1) continue;
        if (MakeRuleRow(rules, position, row)) {
            LogText(u"The texts of rule " + platform::DecimalText(position) +
                    u" are cut to fit the match reply.");
        }
        rows.push_back(RowConcat(row));
    }
    // The rows and the answer that names them go into the mailbox in one
    // commit: a match is one step however many rules it meets.
    return AnswerWithReplyRows(slot, rows);
}
