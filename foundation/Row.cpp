/*
 * Packs a row's texts into one string, each ended by "|", and unpacks it again; a full row refuses
 * more texts, while an over-long string ends the program.
 */
#include "foundation/Row.h"

#include "foundation/FatalError.h"

int xRow::AddString(std::u16string_view text) {
    if (count_ >= MAX_ROW) return 1;
    items_[count_++] = std::u16string(text);
    return 0;
}

void xRow::Clear() {
    for (std::uint32_t i = 0; i < count_; ++i) items_[i].clear();
    count_ = 0;
}

std::u16string RowConcat(const xRow& row) {
    std::u16string joined;
    for (std::uint32_t i = 0; i < row.Count(); ++i) {
        const std::u16string& item = row.Item(i);
        // Counts the item and its "|" before adding them, so the joined text stays at least one
        // character below LEN_REGISTRY.
        if (joined.size() + item.size() + 1 >= LEN_REGISTRY) FatalError(u"LEN_REGISTRY exeed!", u"RowConcat");
        for (char16_t c : item) joined += c == u'|' ? u' ' : c;
        joined += u'|';
    }
    return joined;
}

void RowSplit(std::u16string_view text, xRow& row) {
    if (text.size() > LEN_REGISTRY) FatalError(u"LEN_REGISTRY exeed!", u"RowSplit");
    std::size_t start = 0;
    for (std::size_t bar = text.find(u'|'); bar != std::u16string_view::npos; bar = text.find(u'|', start)) {
        // A full row ends the split quietly, and the pieces already added stay.
        if (row.AddString(text.substr(start, bar - start)) != 0) return;
        start = bar + 1;
    }
}
