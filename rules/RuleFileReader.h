// Reading `Settings\Rules.dat` record by record, with what was wrong with a
// record that could not be read as written.
//
// A record is sixteen texts, each ended by "|", then the profile set up to
// the line feed. A text may hold line breaks (a multi-line reply), so a
// record can span lines; its line is the one it starts on. The reader keeps
// what it reads exactly as the table always has (a record that reads
// wrongly is still a rule) and says in `problem` why it is suspect, so that
// the loader can log it and `quillctl rules` can show it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <string>

#include "platform/base/WinTypes.h"
#include "rules/xRule.h"

struct RuleFileRecord {
    std::array<std::u16string, RULE_FIELDS> texts;
    // The leading decimal digits of the rest of the line (0 without any).
    DWORD profiles = 0;
    // The line (from 1) on which the record starts.
    DWORD line = 0;
    // False when the file ended before the sixteenth "|": the loader drops
    // such a record.
    bool complete = false;
    // Empty for a record that reads as written; otherwise the reason, such as
    // "17 \"|\" where 16 are expected".
    std::u16string problem;
    // Empty unless a text was longer than the reader keeps and was cut
    // ("the text of field 6 is cut to 16000 characters"); the rule still acts.
    std::u16string warning;
};

class RuleFileReader {
public:
    // Reads from `file` (open for reading, not owned), skipping a UTF-8
    // byte-order mark at its start.
    explicit RuleFileReader(std::FILE* file);

    // Whether the file has no further record.
    bool AtEnd() const;

    // Reads the next record; call only when AtEnd() is false. Each text keeps
    // at most `capacity` - 1 characters.
    RuleFileRecord Read(std::size_t capacity = LEN_FIELD);

private:
    std::FILE* file_;
    DWORD line_ = 1;
};
