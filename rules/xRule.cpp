/*
 * Holds the rules as parallel arrays, one for each field, and moves them between memory and
 * Rules.dat. kFields fixes the field order, and Load, FileText, the edits and the clearing all go
 * through it, so that order is also the file format. Entries below Count are in use and those from
 * Count on are kept empty. Saving runs in two steps: PrepareSave mends the table and makes the
 * text, then SaveFileText writes it and tells the engine. Positions shift on deletion, while Ids
 * come from NextId, which only grows.
 */
#include "rules/xRule.h"

#include <string>

#include "foundation/DataFiles.h"
#include "foundation/EngineProtocol.h"
#include "foundation/FatalError.h"
#include "foundation/LogFile.h"
#include "foundation/Mailbox.h"
#include "foundation/Settings.h"
#include "platform/base/Utf.h"
#include "rules/DataFile.h"
#include "rules/RuleFieldText.h"
#include "rules/RuleFileReader.h"

namespace {

using FieldArray = std::array<std::u16string, MAX_RULE>;

// The field arrays in file order.
constexpr std::array<FieldArray xRule::*, RULE_FIELDS> kFields = {
    &xRule::Action,   &xRule::Category, &xRule::Contact,  &xRule::Phone,
    &xRule::Operator, &xRule::Content,  &xRule::Details1, &xRule::Details2,
    &xRule::Details3, &xRule::Details4, &xRule::Details5, &xRule::Details6,
    &xRule::Details7, &xRule::Details8, &xRule::Details9, &xRule::Details10,
};

}  // namespace

xRule::xRule() { Load(); }

// kFields gives the array for the field number and `position` the rule in it: field 3 at position
// 0 is Phone[0]. Neither index is checked, so callers keep them below RULE_FIELDS and MAX_RULE.
const std::u16string& xRule::Field(DWORD position, std::size_t field) const {
    return (this->*kFields[field])[position];
}

std::u16string& xRule::MutableField(DWORD position, std::size_t field) {
    return (this->*kFields[field])[position];
}

// The result holds views, not copies. They stay usable only until the rule's fields are changed or
// moved, for example by DeleteRule.
RuleFields xRule::Texts(DWORD position) const {
    RuleFields texts;
    for (std::size_t field = 0; field < RULE_FIELDS; ++field) texts[field] = Field(position, field);
    return texts;
}

bool xRule::ReadField(std::FILE* file, std::u16string& text, char16_t delimiter, std::size_t capacity) {
    // The cast keeps a single byte, so the delimiter has to be an ASCII character such as "|" or a
    // line feed.
    return ReadDelimited(file, text, static_cast<char>(delimiter), capacity);
}

int xRule::Load() {
    OwnedFile file = MyCreateFile(OutputDir(), u"Settings", u"", u"Rules.dat", u"r");
    if (!file) return 0;
    RuleFileReader reader(file.get());
    while (!reader.AtEnd()) {
        // Checked before the record is read, so with fifty rules loaded even a cut-off remainder
        // of the file ends the program.
        if (Count == MAX_RULE) FatalError(u"MAX_RULE exeed!", u"xRule::Load");
        RuleFileRecord record = reader.Read();
        // A hand-written file fails quietly otherwise: say where and why.
        for (const std::u16string& said : {record.warning, record.problem}) {
            if (!said.empty()) LogText(u"Rules.dat line " + platform::DecimalText(record.line) + u": " + said);
        }
        // A record cut off by the end of the file is incomplete: it is dropped.
        if (!record.complete) break;
        // The record is certain to be kept from here on. A dropped record therefore uses up
        // neither a position nor an Id.
        DWORD position = Count;
        Id[position] = NextId++;
        for (std::size_t field = 0; field < RULE_FIELDS; ++field) {
            MutableField(position, field) = std::move(record.texts[field]);
        }
        Profiles[position] = record.profiles;
        ++Count;
    }
    return 0;
}

std::string xRule::FileText() const {
    std::string text;
    for (DWORD position = 0; position < Count; ++position) {
        for (std::size_t field = 0; field < RULE_FIELDS; ++field) {
            // Mending here as well keeps the text readable for Load when FileText is called
            // without PrepareSave; the table itself is not changed.
            text += platform::ToUtf8(MendRuleField(Field(position, field)));
            text += '|';
        }
        // The profile set closes the line without a "|" after it, so a record has seventeen values
        // but sixteen separators.
        text += std::to_string(Profiles[position]);
        text += '\n';
    }
    return text;
}

int xRule::Save() {
    SaveFileText(PrepareSave());
    return 0;
}

// The fields must be mended before the text is made, so that table and file agree. The returned
// string is independent of the table, which may change before SaveFileText writes it.
std::string xRule::PrepareSave() {
    MendFields();
    return FileText();
}

void xRule::SaveFileText(const std::string& text) {
    switch (ReplaceDataFile(u"Settings", u"Rules.dat", text)) {
        case ReplaceResult::Replaced:
            break;
        case ReplaceResult::CannotCreate:
            FatalError(u"MyCreateFile failed.", u"xRule::Save");
        case ReplaceResult::CannotWrite:
            FatalError(u"fwrite failed.", u"xRule::Save");
        case ReplaceResult::CannotReplace:
            FatalError(u"ReplaceFileAtomically failed.", u"xRule::Save");
    }
    // Sent only once the new file is in place, since each failure above ends in FatalError. An
    // engine that reads the file on this command then finds the new rules.
    SendMyMessage(ENGINE_MSG_COMMAND, ENGINE_CMD_CACHE_REFRESH);
}

void xRule::MendFields() {
    for (DWORD position = 0; position < Count; ++position) {
        for (std::size_t field = 0; field < RULE_FIELDS; ++field) {
            std::u16string& text = MutableField(position, field);
            // Fields without a "|" are skipped, so the log names only those that were changed, and
            // a second save logs nothing new for them.
            if (!HoldsFieldSeparator(text)) continue;
            text = MendRuleField(text);
            LogText(u"xRule::Save: rule " + platform::DecimalText(position) + u" field " +
                    platform::DecimalText(field) + u" held \"|\"; written as: " + text);
        }
    }
}

DWORD xRule::AddRule(const RuleFields& texts) {
    if (Count == MAX_RULE) FatalError(u"MAX_RULE exeed!", u"xRule::AddRule");
    DWORD position = Count;
    Id[position] = NextId++;
    for (std::size_t field = 0; field < RULE_FIELDS; ++field) {
        MutableField(position, field) = std::u16string(texts[field]);
    }
    // A new rule belongs to no profile until SetRuleProfile or SetRuleAllProfiles is called for
    // it.
    Profiles[position] = 0;
    ++Count;
    return position;
}

int xRule::UpdateRule(DWORD position, const RuleFields& texts) {
    if (position >= Count) return 0;
    // Callers pass the rule's own texts for the fields they keep, so every
    // copy is taken before any field is replaced.
    std::array<std::u16string, RULE_FIELDS> copies;
    for (std::size_t field = 0; field < RULE_FIELDS; ++field) copies[field] = std::u16string(texts[field]);
    for (std::size_t field = 0; field < RULE_FIELDS; ++field) {
        MutableField(position, field) = std::move(copies[field]);
    }
    return 0;
}

int xRule::DeleteRule(DWORD position) {
    if (position >= Count) return 0;
    // Each later rule moves up one place with its Id, texts and profiles together. Deleting
    // position 0 of three copies 1 to 0 and 2 to 1. For the last rule the loop does not run at
    // all.
    for (DWORD q = position; q + 1 < Count; ++q) {
        Id[q] = Id[q + 1];
        for (std::size_t field = 0; field < RULE_FIELDS; ++field) {
            MutableField(q, field) = std::move(MutableField(q + 1, field));
        }
        Profiles[q] = Profiles[q + 1];
    }
    // The last position still holds the old Id and profiles, and strings that were moved from and
    // may contain anything. It is cleared before Count drops, while Count - 1 still names it.
    ClearPosition(Count - 1);
    --Count;
    return 0;
}

// Searches from the start; an Id occurs once at most because NextId never hands one out again. An
// Id that is not in the table ends the program, so callers must not ask for a deleted rule.
DWORD xRule::GetRule(DWORD id) const {
    for (DWORD position = 0; position < Count; ++position) {
        if (Id[position] == id) return position;
    }
    FatalError(u"GetRule failed.", u"xRule::GetRule");
}

int xRule::SetRuleProfile(DWORD position, std::uint8_t profile, int mode) {
    // A DWORD has 32 bits, and shifting by 32 or more is undefined, so such a profile number is
    // ignored.
    if (position >= Count || profile >= 32) return 0;
    DWORD bit = DWORD{1} << profile;
    if (mode == 0) Profiles[position] &= ~bit;
    if (mode == 1) Profiles[position] |= bit;
    return 0;
}

int xRule::SetRuleAllProfiles(DWORD position, std::uint8_t n, int mode) {
    if (position >= Count) return 0;
    if (mode == 0) Profiles[position] = 0;
    // Sets the lowest n bits and drops whatever was set before: n = 16 gives 65536 - 1 = 65535,
    // and n = 0 gives 0. From 32 on the shift would be undefined, so all bits are set directly.
    if (mode == 1) Profiles[position] = n >= 32 ? ~DWORD{0} : (DWORD{1} << n) - 1;
    return 0;
}

void xRule::ClearPosition(DWORD position) {
    Id[position] = 0;
    for (std::size_t field = 0; field < RULE_FIELDS; ++field) {
        MutableField(position, field) = std::u16string();
    }
    Profiles[position] = 0;
}
