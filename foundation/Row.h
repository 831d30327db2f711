// A row: up to fourteen texts joined with "|" into one registry text
// (RowConcat) and split back (RowSplit); the unit of the mailbox requests and
// replies that carry several texts.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// Most texts a row holds.
inline constexpr std::uint32_t MAX_ROW = 14;

// Longest text that a rule field carries whole, from the rule file through
// the engine's match reply to the rule client; a longer one is cut with a
// warning in the log.
inline constexpr std::size_t LEN_TEXT = 16000;

// Texts in a rule row of a match reply: the action and Details1 to Details10.
inline constexpr std::size_t RULE_ROW_TEXTS = 11;

// Longest joined row, terminator included, and longest text that a split
// accepts: a rule row of eleven whole texts with their "|" fits, and so does
// a match request with the whole text of a long concatenated SMS.
inline constexpr std::size_t LEN_REGISTRY = RULE_ROW_TEXTS * (LEN_TEXT + 1) + 1;

class xRow {
public:
    xRow() = default;
    xRow(const xRow&) = delete;
    xRow& operator=(const xRow&) = delete;

    // Appends a copy of `text`. Returns 0, or 1 (row unchanged) when the row
    // already holds fourteen texts.
    int AddString(std::u16string_view text);

    // Same as AddString: rows always hold their own copies, so a row never
    // points into a caller's buffer.
    int AddPointer(std::u16string_view text) { return AddString(text); }

    // Removes every text.
    void Clear();

    std::uint32_t Count() const { return count_; }
    const std::u16string& Item(std::uint32_t index) const { return items_[index]; }

private:
    std::uint32_t count_ = 0;
    std::array<std::u16string, MAX_ROW> items_;
};

// Joins the row: each text with every "|" replaced by a space, then "|". A
// result that would reach LEN_REGISTRY characters ends the program with
// "LEN_REGISTRY exeed!" at "RowConcat".
std::u16string RowConcat(const xRow& row);

// Appends the "|"-terminated pieces of `text` to `row` until the row is full;
// characters after the last "|" are dropped. A text longer than LEN_REGISTRY
// characters ends the program with "LEN_REGISTRY exeed!" at "RowSplit".
void RowSplit(std::u16string_view text, xRow& row);
