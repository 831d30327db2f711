// The criteria dialog's rules: which messages a rule applies to (a category,
// a contact or a phone number, and a text the message must or must not
// contain). The Qt dialog shows an editor and hands its input to Ok.
//
// The rule is the organizer's EditedRuleIndex: NO_RULE creates a rule of
// EditedAction on OK; any other position edits that rule's criteria and
// keeps its action parameters and profiles.
#pragma once

#include <string>

#include "organizer/ChoiceBox.h"
#include "platform/base/WinTypes.h"
#include "rules/xRule.h"

// Longest texts taken from the controls on OK.
inline constexpr std::size_t LEN_CATEGORY = 99;
inline constexpr std::size_t LEN_CONTACT = 99;
inline constexpr std::size_t LEN_PHONE = 49;
inline constexpr std::size_t LEN_CONTENT = 499;

inline constexpr char16_t CRITERIA_MISSING[] = u"You must specify one of the following: Category, Contact or Number!";
inline constexpr char16_t CRITERIA_TOO_MANY[] =
    u"You can give value only one of the following: Category, Contact, Number!";

// Shown when a new rule would not fit into the rule table.
inline constexpr char16_t RULE_TABLE_FULL[] = u"Quillmoor holds at most 50 rules; delete one first.";

// What the dialog's controls hold.
struct CriteriaInput {
    std::u16string category;
    std::u16string contact;
    std::u16string phone;
    // "AND" or "NOT", the checked radio button; "" when neither is checked,
    // which keeps the rule's Operator (a stored rule whose Operator is
    // neither; a new rule gets "AND").
    std::u16string op;
    std::u16string content;

    bool operator==(const CriteriaInput&) const = default;
};

class CriteriaEditor {
public:
    // Opening: sets EditedRuleIndex to `position` (NO_RULE for a new rule)
    // and fills the Category and Contact choices from the phone's contacts
    // (SelectContact, which ends the program when the contacts cannot be
    // read). `rules` must outlive the editor.
    CriteriaEditor(xRule& rules, DWORD position);

    // "Hide Messages", "Black List", … by EditedAction; "" for another word.
    static std::u16string Heading(std::u16string_view action);
    std::u16string Heading() const;

    const ChoiceBox& Categories() const { return categories_; }
    const ChoiceBox& Contacts() const { return contacts_; }

    // The controls on opening: empty with "AND" for a new rule, the rule's
    // criteria otherwise.
    CriteriaInput Initial() const;

    // OK with the controls' input. Takes each text up to its limit
    // (LEN_CATEGORY, …), then refuses with CRITERIA_MISSING when none and
    // CRITERIA_TOO_MANY when more than one of category, contact and phone is
    // given, then checks the texts (CheckEditorTexts: "|" refused; line
    // breaks are kept). A refusal returns its message
    // and changes no rule; so does a new rule while the table holds MAX_RULE
    // rules (RULE_TABLE_FULL). Otherwise adds the new rule (EditedRuleIndex
    // its position) or updates the edited one, and returns "".
    std::u16string Ok(CriteriaInput& input);

private:
    xRule& rules_;
    ChoiceBox categories_;
    ChoiceBox contacts_;
};
