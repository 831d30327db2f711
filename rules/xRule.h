// The rule table: the user's rules in position order, kept in the file
// `Settings\Rules.dat` under the output directory.
//
// A rule selects messages by a contact category, a contact or a phone number,
// optionally narrowed by a text condition, and has one action with up to
// three parameters. `Profiles` says to which profiles (positions of the
// profile list) it belongs.
//
// The fields live in parallel arrays indexed by rule position and are read
// directly by whoever holds the table (rule lists, editors, the engine's
// cache); positions 0 to Count - 1 hold rules, later positions are empty.
// One table per program, used from one thread; no lock.
//
// File format, one line per rule in position order, UTF-8:
//   Action|Category|Contact|Phone|Operator|Content|Details1|...|Details10|Profiles\n
// where each of the sixteen texts is followed by "|" and Profiles is a
// decimal number. A text may span lines (a multi-line reply): it ends at its
// "|". There is no escape for "|": the editors keep it out, and Save mends
// any field that holds one (RuleFieldText.h) rather than write a record that
// would not read back.
//
// Example:
//   xRule rules;                                   // loads Settings\Rules.dat
//   DWORD p = rules.AddRule({u"Hide", u"", u"", u"555 123", u"AND", u""});
//   rules.SetRuleProfile(p, 0, 1);
//   rules.Save();                                  // file, then "CACHE_REFRESH"
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "foundation/Row.h"
#include "platform/base/WinTypes.h"

// Capacity of the table. Each rule of a match reply takes one slot of the
// 51-slot mailbox ring, so 50 keeps the slots of one reply distinct.
inline constexpr DWORD MAX_RULE = 50;

// The result of a rule lookup that finds no rule; asks an editor for a new rule.
inline constexpr DWORD NO_RULE = 99999;

// Number of text fields of a rule.
inline constexpr std::size_t RULE_FIELDS = 16;

// Characters of the read buffer of one field, terminator included: a field
// read from the file keeps at most LEN_TEXT (16,000) characters, as many as
// the engine's match reply carries whole.
inline constexpr std::size_t LEN_FIELD = LEN_TEXT + 1;

// Field numbers, in file order.
enum RuleField : std::size_t {
    FIELD_ACTION = 0,
    FIELD_CATEGORY,
    FIELD_CONTACT,
    FIELD_PHONE,
    FIELD_OPERATOR,
    FIELD_CONTENT,
    FIELD_DETAILS1,
    FIELD_DETAILS2,
    FIELD_DETAILS3,
    FIELD_DETAILS4,
    FIELD_DETAILS5,
    FIELD_DETAILS6,
    FIELD_DETAILS7,
    FIELD_DETAILS8,
    FIELD_DETAILS9,
    FIELD_DETAILS10,
};

// The sixteen texts of a rule, field 0 first. Missing trailing fields are empty.
using RuleFields = std::array<std::u16string_view, RULE_FIELDS>;

class xRule {
public:
    // Empties the table, then Load.
    xRule();
    ~xRule() = default;
    xRule(const xRule&) = delete;
    xRule& operator=(const xRule&) = delete;

    // Appends the rules of `Settings\Rules.dat`; a missing or unreadable file
    // (after MyCreateFile's retries of about 3 seconds) leaves the table as it
    // is, without a message; a missing file is not waited for. A UTF-8
    // byte-order mark at the start is skipped. Every loaded rule gets the next
    // Id. A record cut off by the end of the file before its sixteenth "|" is
    // dropped; a last line without its line feed is kept. A record that does
    // not read as written (RuleFileReader) is kept as read and logged with its
    // line and the reason. A 51st rule ends the program with
    // "MAX_RULE exeed!" at "xRule::Load". Returns 0.
    int Load();

    // Writes the whole table to `Settings\Rules.dat`, replacing the file in one
    // step; a field holding "|" is first mended in the table
    // (MendRuleField) and the mend is logged, so the file loads back to the
    // rules in memory. Then sends "CACHE_REFRESH" to the engine (ENGINE_MSG_COMMAND)
    // without waiting for an answer. Fails with "MyCreateFile failed." at
    // "xRule::Save" when the file cannot be created, "fwrite failed." when it
    // cannot be written and "ReplaceFileAtomically failed." when it cannot be
    // put in place; the old file is then unchanged. Returns 0.
    int Save();

    // Save in two halves, for a program whose table lives on one thread
    // while its file is written on another (the organizer writes behind a
    // busy indicator while its window repaints). PrepareSave, on the
    // table's thread, mends the table as Save does and returns the text to
    // write; SaveFileText writes such a text and sends "CACHE_REFRESH" as
    // Save does, from any thread, touching no table. Failures as Save's.
    std::string PrepareSave();
    static void SaveFileText(const std::string& text);

    // The file content that Save writes (every field as MendRuleField gives it).
    std::string FileText() const;

    // Appends a rule with the next Id, copies of the texts and no profiles.
    // Returns its position. A full table ends the program with
    // "MAX_RULE exeed!" at "xRule::AddRule".
    DWORD AddRule(const RuleFields& texts);

    // UpdateRule, DeleteRule, SetRuleProfile and SetRuleAllProfiles ignore a
    // position that holds no rule.

    // Replaces the sixteen texts of the rule at `position`. The texts may be
    // views of the rule's own fields: they are copied before anything is
    // replaced. Id, Profiles and position stay. Returns 0.
    int UpdateRule(DWORD position, const RuleFields& texts);

    // Removes the rule at `position`; later rules move up one position with
    // their Ids and profiles. Returns 0.
    int DeleteRule(DWORD position);

    // The first position whose Id is `id`. An unknown Id ends the program with
    // "GetRule failed." at "xRule::GetRule".
    DWORD GetRule(DWORD id) const;

    // Mode 0 clears bit `profile` of the rule's Profiles, mode 1 sets it; other
    // modes, and profile numbers of 32 or more, change nothing. Returns 0.
    int SetRuleProfile(DWORD position, std::uint8_t profile, int mode);

    // Mode 0 sets Profiles to 0, mode 1 to bits 0 to n - 1 (all bits for n of
    // 32 or more); other modes change nothing. Returns 0.
    int SetRuleAllProfiles(DWORD position, std::uint8_t n, int mode);

    // The text of field `field` (RuleField) of the rule at `position`.
    const std::u16string& Field(DWORD position, std::size_t field) const;
    // Views of the sixteen texts of the rule at `position`.
    RuleFields Texts(DWORD position) const;

    // Reads characters up to and including `delimiter` (an ASCII character)
    // into `text`, without the delimiter. `capacity` is the size of the
    // original buffer, terminator included (LEN_FIELD for rules, 500 for
    // profile names): the text keeps at most capacity - 1 characters and the
    // rest of the field is skipped. Returns true when the delimiter was read,
    // false at the end of the file.
    static bool ReadField(std::FILE* file, std::u16string& text, char16_t delimiter,
                          std::size_t capacity = LEN_FIELD);

    DWORD NextId = 0;
    DWORD Count = 0;
    std::array<DWORD, MAX_RULE> Id{};
    std::array<std::u16string, MAX_RULE> Action;
    std::array<std::u16string, MAX_RULE> Category;
    std::array<std::u16string, MAX_RULE> Contact;
    std::array<std::u16string, MAX_RULE> Phone;
    std::array<std::u16string, MAX_RULE> Operator;
    std::array<std::u16string, MAX_RULE> Content;
    std::array<std::u16string, MAX_RULE> Details1;
    std::array<std::u16string, MAX_RULE> Details2;
    std::array<std::u16string, MAX_RULE> Details3;
    std::array<std::u16string, MAX_RULE> Details4;
    std::array<std::u16string, MAX_RULE> Details5;
    std::array<std::u16string, MAX_RULE> Details6;
    std::array<std::u16string, MAX_RULE> Details7;
    std::array<std::u16string, MAX_RULE> Details8;
    std::array<std::u16string, MAX_RULE> Details9;
    std::array<std::u16string, MAX_RULE> Details10;
    std::array<DWORD, MAX_RULE> Profiles{};

private:
    std::u16string& MutableField(DWORD position, std::size_t field);
    // Mends and logs every field that would break its line in the file.
    void MendFields();
    // Empties every entry of `position`.
    void ClearPosition(DWORD position);
};
