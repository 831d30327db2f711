// The parameter controls of the five action dialogs (Store, Reply, Forward,
// Tone, Encrypt) as data: what each control edits, how much of it is taken,
// its default, its method list, and the checks OK makes in their order. The
// Qt action dialog lays out whatever form it is given; ActionEditor applies
// the rules.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "rules/xRule.h"

enum class ControlKind {
    Line,        // a one-line edit
    Text,        // a multi-line edit
    Methods,     // an editable drop-down box; only the selected entry counts
    MethodList,  // a list-only drop-down box
};

// What a control's button next to it opens.
enum class ControlPicker { None, Folder, Tone };

struct ActionControl {
    std::u16string_view label;  // "Folder:"
    ControlKind kind;
    RuleField field;            // the Details field it edits
    std::size_t maxLength;      // characters taken on OK (edits only)
    // Methods boxes: the entries, in alphabetical order, and the entry taken
    // when the stored method is empty. Edits: the text shown for a new rule.
    std::vector<std::u16string_view> methods;
    std::u16string_view defaultValue;
    std::u16string_view unit = u"";            // shown after the edit ("sec")
    ControlPicker picker = ControlPicker::None;
};

// One check of OK: control `control` must not be empty, when `whenControl`
// is set only while that control's value is `whenValue`.
struct ActionCheck {
    std::size_t control;
    std::u16string_view message;
    int whenControl = -1;
    std::u16string_view whenValue = u"";
};

struct ActionForm {
    std::u16string_view action;   // "Store"
    std::u16string_view heading;  // "Store Messages"
    std::vector<ActionControl> controls;
    std::vector<ActionCheck> checks;
    bool playsTone = false;       // "Play" and "Stop" under the controls
};

// The form of `action`, or nullptr for an action without parameters or an
// unknown word. The forms live for the program's life.
const ActionForm* ActionFormOf(std::u16string_view action);
