// Driving the rule organizer's dialogs in tests: answering the editors that
// a command opens, and clicking a row's check box.
#pragma once

#include <QPushButton>
#include <QTreeView>
#include <functional>
#include <memory>

#include "organizer/ui/ActionDialog.h"
#include "organizer/ui/CriteriaDialog.h"
#include "organizer/ui/RuleRowDelegate.h"
#include "organizer/ui/tests/support/OrganizerTestDevice.h"

namespace quilltest {

// Catches the next dialog of type `Dialog`, lets `answer` fill and close it.
template <typename Dialog>
std::unique_ptr<ModalCatcher> Answer(std::function<void(Dialog&)> answer) {
    return std::make_unique<ModalCatcher>([answer](QDialog& shown) {
        auto* dialog = qobject_cast<Dialog*>(&shown);
        if (dialog == nullptr) return false;
        answer(*dialog);
        return true;
    });
}

// Presses the dialog's button named `name` ("ok", "cancel", "details", …).
inline void Press(QDialog& dialog, const char* name) {
    QPushButton* button = dialog.findChild<QPushButton*>(QString::fromLatin1(name));
    if (button != nullptr) button->click();
}

// The middle of the check box of `row` in `view`, in viewport coordinates.
inline QPoint CheckBoxPoint(QTreeView& view, int row) {
    return RuleRowDelegate::CheckRect(&view, view.visualRect(view.model()->index(row, 0))).center();
}

// The middle of the cell (`row`, `column`).
inline QPoint CellPoint(QTreeView& view, int row, int column) {
    return view.visualRect(view.model()->index(row, column)).center();
}

}  // namespace quilltest
