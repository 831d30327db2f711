/*
 * Edits the criteria part of a rule, with EditedRuleIndex as the state shared with ActionEditor.
 * The constructor sets it, Initial and Ok take NO_RULE to mean a rule still to be made, and Ok
 * stores the new rule's position in it. Input is cut to length and checked before the rule table
 * is changed.
 */
#include "organizer/CriteriaEditor.h"

#include <array>
#include <utility>

#include "foundation/RuleVocabulary.h"
#include "organizer/ContactChoices.h"
#include "organizer/EditorInput.h"
#include "organizer/OrganizerState.h"

namespace {

void Limit(std::u16string& text, std::size_t length) {
    if (text.size() > length) text.resize(length);
}

}  // namespace

// Building an editor walks all contacts, so both boxes are complete before the dialog is run.
CriteriaEditor::CriteriaEditor(xRule& rules, DWORD position) : rules_(rules) {
    EditedRuleIndex = position;
    SelectContact(categories_, contacts_);
}

std::u16string CriteriaEditor::Heading(std::u16string_view action) {
    static constexpr std::array<std::pair<std::u16string_view, std::u16string_view>, 10> kHeadings = {{
        {ACTION_BACKUP, u"Backup Messages"},
        {ACTION_BLACKLIST, u"Black List"},
        {ACTION_ENCRYPT, u"Encrypt Messages"},
        {ACTION_EXPORT, u"Export Messages"},
        {ACTION_FORWARD, u"Forward Messages"},
        {ACTION_HIDE, u"Hide Messages"},
        {ACTION_REPLY, u"Reply Messages"},
        {ACTION_STORE, u"Store Messages"},
        {ACTION_TONE, u"Message Tone"},
        {ACTION_WHITELIST, u"White List"},
    }};
    for (const auto& [word, heading] : kHeadings) {
        if (word == action) return std::u16string(heading);
    }
    return u"";
}

std::u16string CriteriaEditor::Heading() const { return Heading(EditedAction); }

CriteriaInput CriteriaEditor::Initial() const {
    if (EditedRuleIndex == NO_RULE) return CriteriaInput{u"", u"", u"", u"AND", u""};
    DWORD p = EditedRuleIndex;
    const std::u16string& op = rules_.Operator[p];
    // An operator other than "AND" or "NOT" is shown as no choice; Ok then keeps the stored one
    // unless the user picks another.
    return CriteriaInput{rules_.Category[p], rules_.Contact[p], rules_.Phone[p],
                         op == u"AND" || op == u"NOT" ? op : u"", rules_.Content[p]};
}

std::u16string CriteriaEditor::Ok(CriteriaInput& input) {
    // Cutting comes first, so that the checks see exactly the texts that will be stored.
    Limit(input.category, LEN_CATEGORY);
    Limit(input.contact, LEN_CONTACT);
    Limit(input.phone, LEN_PHONE);
    Limit(input.content, LEN_CONTENT);
    // Counts the filled fields among category, contact and phone, of which exactly one is
    // required. Category and phone together give 2 and are refused; content is not counted, so
    // content alone gives 0 and is refused as well.
    int given = !input.category.empty() + !input.contact.empty() + !input.phone.empty();
    if (given == 0) return CRITERIA_MISSING;
    if (given > 1) return CRITERIA_TOO_MANY;
    std::u16string problem = CheckEditorTexts({&input.category, &input.contact, &input.phone, &input.content});
    if (!problem.empty()) return problem;

    const bool isNew = EditedRuleIndex == NO_RULE;
    // The table's capacity would end the program and lose every change made
    // in the rule organizer since it opened: the user is told instead.
    if (isNew && rules_.Count >= MAX_RULE) return RULE_TABLE_FULL;
    std::u16string op = input.op;
    if (op.empty()) op = isNew ? u"AND" : rules_.Operator[EditedRuleIndex];
    if (isNew) {
        // From here on the editor holds a position, so another Ok would update this rule rather
        // than add a second one.
        EditedRuleIndex = rules_.AddRule({EditedAction, input.category, input.contact, input.phone, op, input.content});
        return u"";
    }
    // Starting from the stored texts carries the Details fields, which this dialog does not edit,
    // through the update unchanged.
    RuleFields texts = rules_.Texts(EditedRuleIndex);
    texts[FIELD_ACTION] = EditedAction;
    texts[FIELD_CATEGORY] = input.category;
    texts[FIELD_CONTACT] = input.contact;
    texts[FIELD_PHONE] = input.phone;
    texts[FIELD_OPERATOR] = op;
    texts[FIELD_CONTENT] = input.content;
    rules_.UpdateRule(EditedRuleIndex, texts);
    return u"";
}
