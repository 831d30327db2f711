/*
 * Moves one rule's parameters between the rule table and a dialog laid out from an ActionForm.
 * Open has to run first and return true: it settles EditedRuleIndex, by which Description,
 * Initial, Ok and Details find the rule. Initial and Ok share one convention, that element i of
 * the vector belongs to control i of the form. Ok touches the table only after its checks have
 * passed.
 */
#include "organizer/ActionEditor.h"

#include "organizer/CriteriaEditor.h"
#include "organizer/EditorInput.h"
#include "organizer/OrganizerState.h"
#include "organizer/RuleDescription.h"
#include "organizer/RuleEditing.h"
#include "platform/shell/Sound.h"
#include "platform/base/Utf.h"

namespace {

constexpr std::size_t kTonePathLength = 499;

bool IsMethods(const ActionControl& control) {
    return control.kind == ControlKind::Methods || control.kind == ControlKind::MethodList;
}

// The stored text is the prefix, so a shortened method still finds its entry, while one with extra
// characters selects nothing. The empty case has to be handled first, because every entry begins
// with an empty string.
std::u16string SelectedMethod(const ActionControl& control, const std::u16string& stored) {
    if (stored.empty()) return std::u16string(control.defaultValue);
    const std::u16string folded = platform::FoldCase(stored);
    for (std::u16string_view entry : control.methods) {
        if (platform::FoldCase(entry).starts_with(folded)) return std::u16string(entry);
    }
    return u"";
}

}  // namespace

// The form is looked up once, here, so a later change of EditedAction does not change the
// controls.
ActionEditor::ActionEditor(xRule& rules, RuleEditorViews& views, DWORD position)
    : rules_(rules), views_(views), position_(position), form_(ActionFormOf(EditedAction)) {}

bool ActionEditor::Open() {
    EditedRuleIndex = position_;
    if (position_ != NO_RULE) {
        RuleIsNew = false;
        return true;
    }
    RuleIsNew = true;
    // This constructor sets EditedRuleIndex to NO_RULE and only a successful CriteriaEditor::Ok
    // gives it a position, so after the dialog the index itself tells whether a rule was made.
    CriteriaEditor criteria(rules_, NO_RULE);
    views_.RunCriteria(criteria);
    return EditedRuleIndex != NO_RULE;
}

std::u16string ActionEditor::Description() const { return DescribeRule(rules_, EditedRuleIndex, true); }

std::vector<std::u16string> ActionEditor::Initial() const {
    std::vector<std::u16string> values;
    for (const ActionControl& control : form_->controls) {
        const std::u16string& stored = rules_.Field(EditedRuleIndex, control.field);
        if (IsMethods(control)) {
            // An existing rule shows its stored text even when that is empty; the default must not
            // replace it.
            values.push_back(SelectedMethod(control, stored));
        } else if (RuleIsNew && !control.defaultValue.empty()) {
            values.emplace_back(control.defaultValue);
        } else {
            values.push_back(stored);
        }
    }
    return values;
}

std::u16string ActionEditor::Ok(std::vector<std::u16string>& values) {
    const std::vector<ActionControl>& controls = form_->controls;
    // Pads a short vector with empty strings, so that the control numbers in the checks stay in
    // range.
    values.resize(controls.size());
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (!IsMethods(controls[i]) && values[i].size() > controls[i].maxLength) values[i].resize(controls[i].maxLength);
    }
    for (const ActionCheck& check : form_->checks) {
        // A whenControl of -1 makes the check unconditional. The comparison is exact, so the value
        // must be the list entry itself.
        if (check.whenControl >= 0 && values[static_cast<std::size_t>(check.whenControl)] != check.whenValue) continue;
        if (values[check.control].empty()) return std::u16string(check.message);
    }
    // Only typed texts can hold what breaks the file; method entries are fixed.
    std::vector<const std::u16string*> typed;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (!IsMethods(controls[i])) typed.push_back(&values[i]);
    }
    std::u16string problem = CheckEditorTexts(typed);
    if (!problem.empty()) return problem;

    // Copies the action and the criteria, which relies on their enumerators standing before
    // FIELD_DETAILS1. The Details fields start empty, so parameters left from another action do
    // not survive.
    std::array<std::u16string, RULE_FIELDS> fields;
    for (std::size_t field = FIELD_ACTION; field < FIELD_DETAILS1; ++field) {
        fields[field] = rules_.Field(EditedRuleIndex, field);
    }
    fields[FIELD_ACTION] = EditedAction;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        // An empty methods box means "nothing selected" and keeps the stored method, whereas an
        // empty edit is written as empty.
        const bool noSelection = IsMethods(controls[i]) && values[i].empty();
        fields[controls[i].field] = noSelection ? rules_.Field(EditedRuleIndex, controls[i].field) : values[i];
    }
    RuleFields texts;
    for (std::size_t field = 0; field < RULE_FIELDS; ++field) texts[field] = fields[field];
    rules_.UpdateRule(EditedRuleIndex, texts);
    return u"";
}

void ActionEditor::Cancel() {
    if (!RuleIsNew) return;
    rules_.DeleteRule(EditedRuleIndex);
    EditedRuleIndex = NO_RULE;
}

void ActionEditor::Details() {
    // Passing the current index leaves EditedRuleIndex as it was, and makes the criteria dialog's
    // Ok update this rule instead of adding one.
    CriteriaEditor criteria(rules_, EditedRuleIndex);
    views_.RunCriteria(criteria);
}

void ActionEditor::Play(std::u16string_view path) {
    // The copy also supplies the terminating null, which a view need not have.
    std::u16string file(path.substr(0, kTonePathLength));
    PlaySoundW(file.c_str(), nullptr, SND_FILENAME | SND_ASYNC);
}

void ActionEditor::Stop() { PlaySoundW(nullptr, nullptr, 0); }
