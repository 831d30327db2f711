#include "organizer/EditorInput.h"

#include "rules/RuleFieldText.h"

std::u16string CheckEditorTexts(const std::vector<std::u16string*>& texts) {
    for (const std::u16string* text : texts) {
        if (HoldsFieldSeparator(*text)) return FIELD_SEPARATOR_REFUSED;
    }
    bool mended = false;
    for (std::u16string* text : texts) {
        if (!HoldsLineBreak(*text)) continue;
        *text = LineBreaksToSpaces(*text);
        mended = true;
    }
    return mended ? LINE_BREAKS_TURNED_INTO_SPACES : u"";
}
