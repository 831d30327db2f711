/*
 * Keeps the five forms in one constant table, built on first use and searched by action word.
 * Checks name their controls by position in the same form's list, so inserting or reordering
 * controls means renumbering the checks.
 */
#include "organizer/ActionForm.h"

#include <array>
#include <span>

#include "foundation/RuleVocabulary.h"

namespace {

// Copies only the views; the characters stay in the vocabulary's arrays.
std::vector<std::u16string_view> Entries(std::span<const std::u16string_view> methods) {
    return {methods.begin(), methods.end()};
}

const std::array<ActionForm, 5>& Forms() {
    // The order of checks decides which message the user sees. In the Forward form, with control 1
    // at FORWARD_CUSTOM_TEXT and both edits empty, the custom text is asked for first, then the
    // number. Methods boxes have a maxLength of 0, which is not applied to them.
    static const std::array<ActionForm, 5> forms = {{
        {ACTION_STORE,
         u"Store Messages",
         {{u"Folder:", ControlKind::Line, FIELD_DETAILS1, 99, {}, u"", u"", ControlPicker::Folder},
          {u"Methods:", ControlKind::Methods, FIELD_DETAILS2, 0, Entries(STORE_METHODS), STORE_IMMEDIATELY}},
         {{0, u"You must specify a Folder!"}}},
        {ACTION_REPLY,
         u"Reply Messages",
         {{u"Reply Text:", ControlKind::Text, FIELD_DETAILS1, 4999, {}, u""},
          {u"Reply after:", ControlKind::Line, FIELD_DETAILS2, 9, {}, u"0", u"sec"}},
         {{0, u"You must specify Reply Text!"}, {1, u"You must specify Delay!"}}},
        {ACTION_FORWARD,
         u"Forward Messages",
         {{u"Forward:", ControlKind::Line, FIELD_DETAILS1, 99, {}, u""},
          {u"Methods:", ControlKind::Methods, FIELD_DETAILS2, 0, Entries(FORWARD_METHODS), FORWARD_ORIGINAL},
          {u"Custom text:", ControlKind::Text, FIELD_DETAILS3, 4999, {}, u""}},
         {{2, u"You must specify Custom text!", 1, FORWARD_CUSTOM_TEXT}, {0, u"You must specify a Forward Number!"}}},
        {ACTION_TONE,
         u"Message Tone",
         {{u"Tone:", ControlKind::Line, FIELD_DETAILS1, 499, {}, u"", u"", ControlPicker::Tone},
          {u"Methods:", ControlKind::MethodList, FIELD_DETAILS2, 0, Entries(TONE_REPETITIONS), TONE_PLAY_ONCE}},
         {{0, u"You must specify a Tone!"}},
         true},
        {ACTION_ENCRYPT,
         u"Encrypt Message",
         {{u"Methods:", ControlKind::Methods, FIELD_DETAILS1, 0, Entries(ENCRYPT_METHODS), ENCRYPT_OTHER}},
         {}},
    }};
    return forms;
}

}  // namespace

// The comparison is exact, so letter case counts.
const ActionForm* ActionFormOf(std::u16string_view action) {
    for (const ActionForm& form : Forms()) {
        if (form.action == action) return &form;
    }
    return nullptr;
}
