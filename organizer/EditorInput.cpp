/*
 * Refuses a whole set of rule texts at the first one holding a separator.
 */
#include "organizer/EditorInput.h"

#include "rules/RuleFieldText.h"

std::u16string CheckEditorTexts(const std::vector<const std::u16string*>& texts) {
    for (const std::u16string* text : texts) {
        if (HoldsFieldSeparator(*text)) return FIELD_SEPARATOR_REFUSED;
    }
    return u"";
}
